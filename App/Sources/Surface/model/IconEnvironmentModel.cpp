/*
 * Gathers the model's icon colour, motion preference and visibility, plus the symbol appearance
 * from a callback, into one IconEnvironment value. refresh() rebuilds that value and, on a
 * difference, replaces it, raises the revision and emits changed; until then answers come from the
 * previous snapshot. The look and effect methods combine the snapshot with the hover, press and
 * visibility flags a view passes in. The legibility, role colour and spring methods depend on
 * their arguments alone.
 */
#include "Surface/model/IconEnvironmentModel.hpp"
#include "Surface/shell/LegibleInk.hpp"

#include "Surface/shell/IconButtonFeedback.hpp"
#include "Surface/shell/FeedbackMotion.hpp"
#include "TessoryProductModel/icons/TessoryIconSymbols.hpp"

#include <algorithm>
#include <array>

namespace tessory::app {

namespace {

using product::ProductNamedColor;
using product::ProductSymbolWeight;

// The platform's named colours in the dark appearance the panel always uses.
QColor namedColor(ProductNamedColor color) {
    // There is no default label, so a compiler can warn when a new colour lacks a case; a value
    // outside the enumeration ends up white.
    switch (color) {
    case ProductNamedColor::blue: return QColor(10, 132, 255);
    case ProductNamedColor::red: return QColor(255, 69, 58);
    case ProductNamedColor::orange: return QColor(255, 159, 10);
    case ProductNamedColor::green: return QColor(48, 209, 88);
    case ProductNamedColor::indigo: return QColor(94, 92, 230);
    case ProductNamedColor::purple: return QColor(191, 90, 242);
    case ProductNamedColor::cyan: return QColor(100, 210, 255);
    case ProductNamedColor::yellow: return QColor(255, 214, 10);
    }
    return QColor(Qt::white);
}

QString effectName(product::TessorySymbolEffect effect) {
    switch (effect) {
    case product::TessorySymbolEffect::bounce: return QStringLiteral("bounce");
    case product::TessorySymbolEffect::pulse: return QStringLiteral("pulse");
    case product::TessorySymbolEffect::wiggle: return QStringLiteral("wiggle");
    case product::TessorySymbolEffect::rotate: return QStringLiteral("rotate");
    case product::TessorySymbolEffect::breathe: return QStringLiteral("breathe");
    }
    return {};
}

// Empty for a name that is no known role. Each caller picks its own fallback: roleColor() answers
// white, symbolEffect() goes on with the bounce animation.
std::optional<boundary::TessoryIconRole> roleOf(const QString& role) {
    return platform::fromRaw<boundary::TessoryIconRole>(role.toStdString());
}

} // namespace

QColor IconEnvironment::paint(const QColor& fallback, bool preserveForeground) const {
    // preserveForeground wins over the user's colour. The chosen colour is painted opaque, so the
    // alpha of a translucent fallback is not carried over to it.
    if (preserveForeground || !customColor) return fallback;
    return QColor(customColor->red, customColor->green, customColor->blue);
}

double symbolStrokeWidth(ProductSymbolWeight weight) noexcept {
    // The icons are strokes on a 24-point grid: the weight thickens the line,
    // "regular" being the catalogue's own 2 points.
    static constexpr std::array<std::pair<ProductSymbolWeight, double>, 9> kWidths{{
        {ProductSymbolWeight::ultralight, 1.0},
        {ProductSymbolWeight::thin, 1.25},
        {ProductSymbolWeight::light, 1.5},
        {ProductSymbolWeight::regular, 2.0},
        {ProductSymbolWeight::medium, 2.25},
        {ProductSymbolWeight::semibold, 2.5},
        {ProductSymbolWeight::bold, 2.75},
        {ProductSymbolWeight::heavy, 3.0},
        {ProductSymbolWeight::black, 3.25},
    }};
    for (const auto& [known, width] : kWidths)
        if (known == weight) return width;
    return 2.0;
}

double IconEnvironment::strokeWidth() const noexcept { return symbolStrokeWidth(appearance.weight); }

double IconEnvironment::strokeWidthFor(const QString& weight) const {
    if (weight.isEmpty()) return strokeWidth();
    // With light as the chosen weight, "medium" gives 2.25 points, while an empty or unknown name
    // gives light's 1.5.
    const auto fixed = platform::fromRaw<ProductSymbolWeight>(weight.toStdString());
    return fixed ? symbolStrokeWidth(*fixed) : strokeWidth();
}

double IconEnvironment::secondaryLayerOpacity() const noexcept {
    switch (appearance.rendering) {
    case product::ProductSymbolRendering::palette:
    case product::ProductSymbolRendering::hierarchical: return product::kSymbolPaletteOpacities[1];
    case product::ProductSymbolRendering::multicolor:
    case product::ProductSymbolRendering::monochrome: break;
    }
    return product::kSymbolPaletteOpacities[0];
}

QString IconEnvironment::symbolEffect(const QString& role, bool interactive, bool enabled, bool rootVisible,
                                      bool contentVisible, bool windowVisible) const {
    const auto parsed = roleOf(role);
    // An unknown role does not suppress the effect; it is treated as one whose automatic animation
    // is bounce.
    const auto automatic =
        parsed ? product::automaticAnimation(*parsed) : product::ProductSymbolAnimation::bounce;
    // The system setting is passed as false because reducedMotion already covers it:
    // environmentOf() derives that flag from the model's motion preference.
    const bool permitted = product::permitsMotion({.interactive = interactive,
                                                   .enabled = enabled,
                                                   .rootVisible = rootVisible,
                                                   .contentVisible = contentVisible,
                                                   .windowVisible = windowVisible,
                                                   .systemReduceMotion = false,
                                                   .productReduceMotion = reducedMotion,
                                                   .chosenAnimation = appearance.animation,
                                                   .automaticAnimation = automatic});
    if (!permitted) return {};
    // The effect is selected from the same chosen and automatic animations that the permission was
    // decided on. A permitted animation may still map to no effect, which gives an empty name.
    const auto effect = product::symbolEffect(product::effectiveSymbolAnimation(appearance.animation, automatic));
    return effect ? effectName(*effect) : QString();
}

// The environment is built from the member appearance_, not from the parameter, which has already
// been moved from. This relies on appearance_ being declared before environment_, since members
// are initialised in declaration order. A null callback gives a default appearance.
IconEnvironmentModel::IconEnvironmentModel(const PreviewSurfaceModel& model,
                                           std::function<product::ProductSymbolAppearance()> appearance,
                                           QObject* parent)
    : QObject(parent), model_(model), appearance_(std::move(appearance)),
      environment_(environmentOf(model, appearance_ ? appearance_() : product::ProductSymbolAppearance{})) {}

IconEnvironment IconEnvironmentModel::environmentOf(const PreviewSurfaceModel& model,
                                                    const product::ProductSymbolAppearance& appearance) {
    IconEnvironment environment;
    environment.customColor = model.productIconColor();
    environment.appearance = appearance;
    // The system's own setting reaches the model as its motion preference.
    environment.reducedMotion = model.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;
    const auto& chrome = model.renderedMotion().chrome().value();
    // The target stage counts, not the one being left: the flag turns off as soon as the surface
    // heads elsewhere, even while it is still visible.
    environment.expandedVisible = chrome.isVisible && chrome.targetStage == boundary::SurfaceStage::controlCenter;
    environment.windowVisible = model.productSurfaceVisible();
    return environment;
}

void IconEnvironmentModel::refresh() {
    auto environment = environmentOf(model_, appearance_ ? appearance_() : product::ProductSymbolAppearance{});
    if (environment == environment_) return;
    environment_ = std::move(environment);
    // Value and revision are both updated before the signal. Invokable methods have no notify
    // signal of their own, so a binding that calls one can also read the revision to be evaluated
    // again.
    ++revision_;
    emit changed();
}

QColor IconEnvironmentModel::paint(const QColor& fallback, bool preserveForeground) const {
    return environment_.paint(fallback, preserveForeground);
}

namespace {
// A hair above the least contrast: the ground a view names is the one it
// stands on most of the time, a shade off where a gradient or a plate lifts it.
constexpr double kLegibleTarget = LegibleInk::kMinimumContrast + 0.25;
} // namespace

QColor IconEnvironmentModel::legibleInk(const QColor& ink, const QColor& ground) const {
    if (!ink.isValid() || !ground.isValid()) return ink;
    const auto colour = [](const QColor& c) { return LegibleInk::Colour{c.redF(), c.greenF(), c.blueF()}; };
    const LegibleInk::Colour panel{28 / 255.0, 28 / 255.0, 30 / 255.0};
    // A translucent ground lets the panel show through, so it is first laid over the panel's
    // colour; contrast is then measured against what really lies behind the ink.
    const LegibleInk::Colour under = LegibleInk::over(colour(ground), ground.alphaF(), panel);
    // A translucent ink is judged as it is drawn, over the ground.
    const LegibleInk::Colour drawn = LegibleInk::over(colour(ink), ink.alphaF(), under);
    if (LegibleInk::contrast(drawn, under) >= kLegibleTarget) return ink;
    // The search gets the ink's colour without its alpha, so its answer holds for an opaque colour
    // and is returned at full alpha.
    const auto shown = LegibleInk::legible(colour(ink), under, kLegibleTarget);
    return QColor::fromRgbF(static_cast<float>(shown.red), static_cast<float>(shown.green), static_cast<float>(shown.blue),
                            ink.alphaF() < 1 ? 1.0f : ink.alphaF());
}

double IconEnvironmentModel::legibleOpacity(const QColor& ink, const QColor& ground, double opacity) const {
    const auto colour = [](const QColor& c) { return LegibleInk::Colour{c.redF(), c.greenF(), c.blueF()}; };
    // A translucent ink is as faint as its alpha makes it.
    const double alpha = ink.isValid() ? ink.alphaF() : 1;
    // A fully transparent ink would divide by zero below, and without a valid ground there is no
    // contrast to compute; both keep the requested opacity. An invalid ink counts as opaque.
    if (alpha <= 0 || !ground.isValid()) return opacity;
    // The search works on the strength the eye sees, and the division turns its answer back into a
    // control opacity. An ink of alpha 0.5 at opacity 0.6 shows at 0.3; an answer of 0.45 becomes
    // 0.9, while 0.6 would become 1.2 and is held at 1.
    return std::min(1.0, LegibleInk::opacity(colour(ink), colour(ground), opacity * alpha, kLegibleTarget) / alpha);
}

QColor IconEnvironmentModel::roleColor(const QString& role) const {
    const auto parsed = roleOf(role);
    return parsed ? namedColor(product::roleColor(*parsed)) : QColor(Qt::white);
}

QString IconEnvironmentModel::symbolEffect(const QString& role, bool interactive, bool enabled, bool rootVisible,
                                           bool contentVisible, bool windowVisible) const {
    return environment_.symbolEffect(role, interactive, enabled, rootVisible, contentVisible, windowVisible);
}

QVariantMap IconEnvironmentModel::buttonLook(bool enabled, bool contentVisible, bool rootVisible, bool windowVisible,
                                             bool hovered, bool pressed, bool workspace, double baseOpacity,
                                             double feedbackDiameter) const {
    // Only whether the diameter is above 0 matters here; the size is not in the returned map, so
    // the view applies it itself. A glyph button also counts as a workspace button, whatever the
    // caller passed for that.
    const bool glyph = feedbackDiameter > 0;
    const auto look = IconButtonFeedback::look({.enabled = enabled,
                                                .contentVisible = contentVisible,
                                                .rootVisible = rootVisible,
                                                .windowVisible = windowVisible,
                                                .hovered = hovered,
                                                .pressed = pressed,
                                                .workspace = workspace || glyph,
                                                .reducedMotion = environment_.reducedMotion},
                                               baseOpacity);
    QVariantMap map{{QStringLiteral("hoverActive"), look.hoverActive},
                    {QStringLiteral("pressActive"), look.pressActive},
                    {QStringLiteral("opacity"), look.opacity},
                    {QStringLiteral("plateOpacity"), look.plateOpacity},
                    {QStringLiteral("borderOpacity"), look.borderOpacity},
                    {QStringLiteral("brightness"), look.brightness},
                    {QStringLiteral("scale"), look.scale},
                    {QStringLiteral("offsetY"), 0.0},
                    {QStringLiteral("discOpacity"), 0.0},
                    {QStringLiteral("animates"), look.animates}};
    // The pointer glyph starts from the hover and press states the look worked out, not from the
    // raw flags. It replaces the motion and hides the plate, while opacity, borderOpacity,
    // hoverActive and pressActive stay as the look gave them.
    if (glyph) {
        const auto pointer =
            IconButtonFeedback::pointerGlyph(look.hoverActive, look.pressActive, false, environment_.reducedMotion);
        map[QStringLiteral("plateOpacity")] = 0.0;
        map[QStringLiteral("brightness")] = pointer.brightness;
        map[QStringLiteral("scale")] = pointer.scale;
        map[QStringLiteral("offsetY")] = pointer.offsetY;
        map[QStringLiteral("discOpacity")] = pointer.discOpacity;
        map[QStringLiteral("animates")] = pointer.animates;
    }
    return map;
}

QVariantMap IconEnvironmentModel::profileLook(bool avatar, bool active, bool enabled, bool rootVisible,
                                              bool contentVisible, bool windowVisible, bool hovered,
                                              bool pressed) const {
    const auto feedback = IconButtonFeedback::profileFeedback(avatar, active, enabled, rootVisible, contentVisible,
                                                              windowVisible, hovered, pressed);
    // Takes the hover and press states that the profile rules let through, not the raw flags.
    // Those rules also decide compactMotion, for which buttonLook() passes a fixed false.
    const auto glyph = IconButtonFeedback::pointerGlyph(feedback.hovered, feedback.pressed, feedback.compactMotion,
                                                        environment_.reducedMotion);
    return {{QStringLiteral("hoverActive"), feedback.hovered},
            {QStringLiteral("pressActive"), feedback.pressed},
            {QStringLiteral("scale"), glyph.scale},
            {QStringLiteral("offsetY"), glyph.offsetY},
            {QStringLiteral("brightness"), glyph.brightness},
            {QStringLiteral("animates"), glyph.animates}};
}

QVariantMap IconEnvironmentModel::glyphFeedbackChange(bool hoverBefore, bool pressBefore, bool hoverAfter,
                                                      bool pressAfter) const {
    // The key tells which state the change is timed by and sets its duration. A view keeps the
    // name and passes it to glyphFeedbackProgress() with the elapsed seconds.
    const auto key = FeedbackMotion::key(hoverBefore, pressBefore, hoverAfter, pressAfter);
    const char* name = key == FeedbackMotion::Key::press ? "press" : key == FeedbackMotion::Key::hover ? "hover" : "none";
    return {{QStringLiteral("key"), QString::fromLatin1(name)},
            {QStringLiteral("duration"), FeedbackMotion::duration(FeedbackMotion::Curve::glyph, key)}};
}

double IconEnvironmentModel::glyphFeedbackProgress(const QString& key, double elapsedSeconds) const {
    // These names must match the ones glyphFeedbackChange() returns; any other string is taken as
    // none. Both methods use the glyph curve, so a duration and its progress belong to the same
    // spring.
    const auto keyed = key == QStringLiteral("press")   ? FeedbackMotion::Key::press
                       : key == QStringLiteral("hover") ? FeedbackMotion::Key::hover
                                                        : FeedbackMotion::Key::none;
    return FeedbackMotion::progress(FeedbackMotion::Curve::glyph, keyed, elapsedSeconds);
}

} // namespace tessory::app
