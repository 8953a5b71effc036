#pragma once
// The icon environment every view of the panel draws its icons through
// (`panelModel.icons`): the user's icon colour and symbol appearance, read
// once from the model and the settings and handed to each icon, and the
// gated feedback of icon buttons (the plate, brightness and scale of the
// standard look, the pointer glyph of the workspace look) and of the symbol
// effect an icon plays when the pointer reaches it. A view never picks its
// icon's colour or decides a look itself: it asks here with what it sees
// (hover, press, whether its window and surface are visible).
//
// GUI thread only; the panel model and the settings must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"
#include "TessoryProductModel/icons/ProductSymbolAppearance.hpp"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessory::app {

// The stroke width on the icons' 24-point grid that draws a symbol at `weight`.
double symbolStrokeWidth(product::ProductSymbolWeight weight) noexcept;

// The values of the environment, compared to publish only on a change.
struct IconEnvironment {
    std::optional<product::ProductIconSRGB> customColor;
    product::ProductSymbolAppearance appearance;
    bool reducedMotion = false;
    // The expanded surface heads for, and shows, the control centre.
    bool expandedVisible = false;
    // The panel's window is on screen.
    bool windowVisible = false;
    friend bool operator==(const IconEnvironment&, const IconEnvironment&) = default;

    // The colour an icon paints with: the user's colour when one is chosen
    // and the icon does not keep its surroundings' colour, else `fallback`
    // (the role's colour, or the colour its view gives).
    QColor paint(const QColor& fallback, bool preserveForeground) const;
    // The stroke width on the icons' 24-point grid for the chosen weight.
    double strokeWidth() const noexcept;
    // The stroke width for a symbol drawn at a weight of its own (a raw
    // weight, "medium"); the chosen weight's for none or an unknown name.
    double strokeWidthFor(const QString& weight) const;
    // The opacity of an icon's secondary layer: the palette's second level
    // for the palette rendering, and for the hierarchical one (its layers
    // are one colour at falling opacities); the multicolour and monochrome
    // renderings draw every layer in the one paint colour.
    double secondaryLayerOpacity() const noexcept;
    // The effect a symbol plays when the pointer reaches it ("bounce",
    // "pulse", "wiggle", "rotate", "breathe"), or empty while motion is not
    // permitted.
    QString symbolEffect(const QString& role, bool interactive, bool enabled, bool rootVisible, bool contentVisible,
                         bool windowVisible) const;
};

class IconEnvironmentModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qulonglong revision READ revision NOTIFY changed)
    Q_PROPERTY(bool hasCustomColor READ hasCustomColor NOTIFY changed)
    Q_PROPERTY(bool filled READ filled NOTIFY changed)
    Q_PROPERTY(double strokeWidth READ strokeWidth NOTIFY changed)
    Q_PROPERTY(double secondaryLayerOpacity READ secondaryLayerOpacity NOTIFY changed)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY changed)
    // Icons inside the expanded surface show feedback only while this holds.
    Q_PROPERTY(bool expandedVisible READ expandedVisible NOTIFY changed)
    Q_PROPERTY(bool windowVisible READ windowVisible NOTIFY changed)

public:
    // `appearance`: the user's symbol appearance now (null: the defaults).
    IconEnvironmentModel(const PreviewSurfaceModel& model, std::function<product::ProductSymbolAppearance()> appearance,
                         QObject* parent = nullptr);

    void refresh();
    const IconEnvironment& environment() const noexcept { return environment_; }
    static IconEnvironment environmentOf(const PreviewSurfaceModel& model, const product::ProductSymbolAppearance& appearance);

    qulonglong revision() const { return revision_; }
    bool hasCustomColor() const { return environment_.customColor.has_value(); }
    bool filled() const { return environment_.appearance.fill == product::ProductSymbolFill::filled; }
    double strokeWidth() const { return environment_.strokeWidth(); }
    Q_INVOKABLE double strokeWidthFor(const QString& weight) const { return environment_.strokeWidthFor(weight); }
    double secondaryLayerOpacity() const { return environment_.secondaryLayerOpacity(); }
    bool reducedMotion() const { return environment_.reducedMotion; }
    bool expandedVisible() const { return environment_.expandedVisible; }
    bool windowVisible() const { return environment_.windowVisible; }

    // The icon's paint colour; `fallback` when the user chose none.
    Q_INVOKABLE QColor paint(const QColor& fallback, bool preserveForeground = false) const;
    // The opacity a control that is off is drawn at: `opacity`, raised so
    // that its `ink` keeps 3:1 against `ground`.
    Q_INVOKABLE double legibleOpacity(const QColor& ink, const QColor& ground, double opacity) const;
    // The colour a symbol in `ink` is drawn in on `ground` so that it keeps
    // 3:1 (a translucent ground taken over the panel's); the alpha kept.
    Q_INVOKABLE QColor legibleInk(const QColor& ink, const QColor& ground) const;
    // The role's own colour (the platform's named colour), for an icon named by role.
    Q_INVOKABLE QColor roleColor(const QString& role) const;
    Q_INVOKABLE QString symbolEffect(const QString& role, bool interactive, bool enabled, bool rootVisible,
                                     bool contentVisible, bool windowVisible) const;
    // hoverActive, pressActive, opacity, plateOpacity, borderOpacity,
    // brightness, scale, offsetY, discOpacity, animates. `workspace`: the
    // button sits in the expanded surface; a `feedbackDiameter` above 0 draws
    // the pointer glyph with a disc of that size.
    Q_INVOKABLE QVariantMap buttonLook(bool enabled, bool contentVisible, bool rootVisible, bool windowVisible,
                                       bool hovered, bool pressed, bool workspace, double baseOpacity,
                                       double feedbackDiameter) const;
    // The workspace profile button's motion (no plate, no disc): scale,
    // offsetY, brightness, animates. `avatar` buttons move more; `active`
    // switches the feedback on for the button.
    Q_INVOKABLE QVariantMap profileLook(bool avatar, bool active, bool enabled, bool rootVisible, bool contentVisible,
                                        bool windowVisible, bool hovered, bool pressed) const;
    // The pointer glyph's spring, for views drawn outside the shell's own
    // folder: the change a new look makes ({key, duration} in seconds) and
    // how far a change keyed `key` has come after `elapsedSeconds`.
    Q_INVOKABLE QVariantMap glyphFeedbackChange(bool hoverBefore, bool pressBefore, bool hoverAfter,
                                                bool pressAfter) const;
    Q_INVOKABLE double glyphFeedbackProgress(const QString& key, double elapsedSeconds) const;

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    std::function<product::ProductSymbolAppearance()> appearance_;
    IconEnvironment environment_;
    qulonglong revision_ = 0;
};

} // namespace tessory::app
