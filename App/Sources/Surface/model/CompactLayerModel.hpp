#pragma once
// What the shell and the compact strip draw: the stage, the rendered size,
// corner, launcher band and centre offset of the current frame, the layers'
// opacities, the material, whether the surface takes input, and the account
// facts beside the camera housing. `changed` is
// emitted only when one of these values changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace tessory::app {

class CompactLayerModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(double surfaceWidth READ surfaceWidth NOTIFY changed)
    Q_PROPERTY(double surfaceHeight READ surfaceHeight NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(double launcherHeight READ launcherHeight NOTIFY changed)
    // The launcher tab's width under the expanded workspace (0: no tab).
    Q_PROPERTY(double launcherWidth READ launcherWidth NOTIFY changed)
    Q_PROPERTY(double centerOffsetX READ centerOffsetX NOTIFY changed)
    Q_PROPERTY(double compactOpacity READ compactOpacity NOTIFY changed)
    Q_PROPERTY(double expandedOpacity READ expandedOpacity NOTIFY changed)
    Q_PROPERTY(bool interactionAdmitted READ interactionAdmitted NOTIFY changed)
    // The workspace is wholly open (the guest portrait may move).
    Q_PROPERTY(bool workspaceFullyExpanded READ workspaceFullyExpanded NOTIFY changed)
    // The promotion slot draws and takes taps only once the workspace is
    // fully open and its contour has settled.
    Q_PROPERTY(bool workspacePromotionVisible READ workspacePromotionVisible NOTIFY changed)
    Q_PROPERTY(bool hoverEffectActive READ hoverEffectActive NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QVariantList notchFacts READ notchFacts NOTIFY changed)
    // The shell's views: the rendered motion they fade by, the final frame the
    // content keeps, the language and the surface's accessible texts.
    Q_PROPERTY(double expansion READ expansion NOTIFY changed)
    Q_PROPERTY(bool motionVisible READ motionVisible NOTIFY changed)
    Q_PROPERTY(QString targetStage READ targetStage NOTIFY changed)
    Q_PROPERTY(bool compactInteractive READ compactInteractive NOTIFY changed)
    Q_PROPERTY(bool compactAccessible READ compactAccessible NOTIFY changed)
    Q_PROPERTY(bool expandedInteractive READ expandedInteractive NOTIFY changed)
    Q_PROPERTY(double expandedWidth READ expandedWidth NOTIFY changed)
    Q_PROPERTY(double expandedHeight READ expandedHeight NOTIFY changed)
    Q_PROPERTY(double maximumSurfaceWidth READ maximumSurfaceWidth NOTIFY changed)
    Q_PROPERTY(double screenEdgeInset READ screenEdgeInset NOTIFY changed)
    Q_PROPERTY(double shellOpacity READ shellOpacity NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY changed)
    Q_PROPERTY(QString accessibilityHint READ accessibilityHint NOTIFY changed)
    Q_PROPERTY(bool accessibilityVisible READ accessibilityVisible NOTIFY changed)
    // The surface's accessible value: the build channel's text.
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY changed)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY changed)
    // The surface takes presses only while the notch shows and the stage allows it.
    Q_PROPERTY(bool hitTestEnabled READ hitTestEnabled NOTIFY changed)
    // The user's identity at the strip's leading end: its width from the
    // budget, the name, the status where it fits (never for a signed-in
    // user), the help text, the face ("portrait" for the guest portrait,
    // "picture" for the user's decoded avatar in "avatar", "initials" of the
    // fallback name, "icon" for the person icon) and the light around a
    // signed-in user's avatar ("none", "staticContour", "animated").
    Q_PROPERTY(QVariantMap identity READ identity NOTIFY changed)
    // The strip's own surface width, which it keeps while the contour morphs.
    Q_PROPERTY(double budgetSurfaceWidth READ budgetSurfaceWidth NOTIFY changed)
    // The music row at the strip's trailing end while a title plays:
    // "shown", "title", "width", "label" (what it is announced as) and
    // "equaliserRuns" (whether its bars move).
    Q_PROPERTY(QVariantMap music READ music NOTIFY changed)
    // The compact bar's details page: every fact of the strip ("id",
    // "title", "detail"), and the warning shown while the user's name does
    // not fit the strip (empty while it fits).
    Q_PROPERTY(QVariantList factDetails READ factDetails NOTIFY changed)
    Q_PROPERTY(QString nameOverflowNotice READ nameOverflowNotice NOTIFY changed)

public:
    struct Values {
        QString stage;
        double surfaceWidth = 0;
        double surfaceHeight = 0;
        double cornerRadius = 0;
        double launcherHeight = 0;
        double launcherWidth = 0;
        double centerOffsetX = 0;
        double compactOpacity = 0;
        double expandedOpacity = 0;
        bool interactionAdmitted = false;
        bool workspaceFullyExpanded = false;
        bool workspacePromotionVisible = false;
        bool hoverEffectActive = false;
        QColor fillColor;
        std::vector<boundary::CompactAccountFact> notchFacts;
        std::vector<double> notchFactWidths; // each fact's measured width, in order
        double expansion = 0;
        bool motionVisible = false;
        QString targetStage;
        bool compactInteractive = false;
        bool compactAccessible = false;
        bool expandedInteractive = false;
        double expandedWidth = 0;
        double expandedHeight = 0;
        double maximumSurfaceWidth = 0;
        double screenEdgeInset = 0;
        double shellOpacity = 0;
        QString language; // "zh-Hans" or "en", resolved
        QString accessibilityLabel;
        QString accessibilityHint;
        bool accessibilityVisible = false;
        QString accessibilityValue;
        bool reducedMotion = false;
        bool hitTestEnabled = false;
        QString waitingText;
        QVariantMap identity;
        double budgetSurfaceWidth = 0;
        QVariantMap music;
        QVariantList factDetails;
        QString nameOverflowNotice;

        friend bool operator==(const Values&, const Values&) = default;
    };

    explicit CompactLayerModel(const PreviewSurfaceModel& model, QObject* parent = nullptr);

    // Reads the model again; emits `changed` when something differs.
    void refresh();
    // The signed-in user's decoded avatar (null: none), read at each refresh.
    void setAvatarSource(std::function<QImage()> source) { avatarSource_ = std::move(source); }

    // What the model shows now, with that avatar.
    static Values valuesOf(const PreviewSurfaceModel& model, const QImage& avatar = {});

    QString stage() const { return values_.stage; }
    double surfaceWidth() const { return values_.surfaceWidth; }
    double surfaceHeight() const { return values_.surfaceHeight; }
    double cornerRadius() const { return values_.cornerRadius; }
    double launcherHeight() const { return values_.launcherHeight; }
    double launcherWidth() const { return values_.launcherWidth; }
    double centerOffsetX() const { return values_.centerOffsetX; }
    double compactOpacity() const { return values_.compactOpacity; }
    double expandedOpacity() const { return values_.expandedOpacity; }
    bool interactionAdmitted() const { return values_.interactionAdmitted; }
    bool workspaceFullyExpanded() const { return values_.workspaceFullyExpanded; }
    bool workspacePromotionVisible() const { return values_.workspacePromotionVisible; }
    bool hoverEffectActive() const { return values_.hoverEffectActive; }
    QColor fillColor() const { return values_.fillColor; }
    QString productName() const { return QStringLiteral("Tessory"); }
    double expansion() const { return values_.expansion; }
    bool motionVisible() const { return values_.motionVisible; }
    QString targetStage() const { return values_.targetStage; }
    bool compactInteractive() const { return values_.compactInteractive; }
    bool compactAccessible() const { return values_.compactAccessible; }
    bool expandedInteractive() const { return values_.expandedInteractive; }
    double expandedWidth() const { return values_.expandedWidth; }
    double expandedHeight() const { return values_.expandedHeight; }
    double maximumSurfaceWidth() const { return values_.maximumSurfaceWidth; }
    double screenEdgeInset() const { return values_.screenEdgeInset; }
    double shellOpacity() const { return values_.shellOpacity; }
    QString language() const { return values_.language; }
    QString accessibilityLabel() const { return values_.accessibilityLabel; }
    QString accessibilityHint() const { return values_.accessibilityHint; }
    bool accessibilityVisible() const { return values_.accessibilityVisible; }
    QString accessibilityValue() const { return values_.accessibilityValue; }
    bool reducedMotion() const { return values_.reducedMotion; }
    bool hitTestEnabled() const { return values_.hitTestEnabled; }
    // Each fact of the strip: id, title, the value it shows, its detail text
    // (help and accessible label), its colour, whether it is available.
    QVariantList factDetails() const { return values_.factDetails; }
    QString nameOverflowNotice() const { return values_.nameOverflowNotice; }
    QVariantList notchFacts() const;
    QVariantMap identity() const { return values_.identity; }
    double budgetSurfaceWidth() const { return values_.budgetSurfaceWidth; }
    QVariantMap music() const { return values_.music; }

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    std::function<QImage()> avatarSource_;
    Values values_;
};

} // namespace tessory::app
