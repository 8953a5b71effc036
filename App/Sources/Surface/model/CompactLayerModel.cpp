/*
 * Turns the panel model's state into one flat snapshot of strings, numbers, colours and maps that
 * QML can bind to. Construction and refresh() both go through valuesOf, which samples the panel
 * model and hands identity and music to file-local helpers. refresh() swaps the new snapshot in
 * and signals only when it differs from the held one, so readers see one consistent set between
 * two refreshes. The compact facts are the exception in form: they are kept as typed values and
 * become QML maps each time notchFacts() is read.
 */
#include "Surface/model/CompactLayerModel.hpp"

#include "Surface/contour/SurfaceMorphShellLayout.hpp"
#include "Surface/shell/CodexPlanInk.hpp"
#include "Surface/shell/CompactAvatarMotion.hpp"
#include "Surface/shell/CompactLayerRules.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"
#include "Surface/shell/SurfaceMotionPhases.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"
#include "TessoryProductModel/preferences/ProductBuildInfo.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "UserAccounts/page/UserAccountPage.hpp"

#include <QVariantMap>

namespace tessory::app {

// The first snapshot is taken without an avatar, because no source can be set yet; a picture can
// appear from the first refresh() after setAvatarSource. valuesOf is static, so calling it while
// values_ is still being built touches no unfinished member.
CompactLayerModel::CompactLayerModel(const PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), values_(valuesOf(model)) {}

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString faceName(CompactAvatarFace face) {
    switch (face) {
    case CompactAvatarFace::portrait: return QStringLiteral("portrait");
    case CompactAvatarFace::picture: return QStringLiteral("picture");
    case CompactAvatarFace::initials: return QStringLiteral("initials");
    case CompactAvatarFace::icon: return QStringLiteral("icon");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can point out a newly added face that has no name here.
    return QStringLiteral("portrait");
}

// Builds the map behind the `identity` property. The avatar passed in is a candidate: the user
// presentation and the chosen face decide whether it gets into the map.
QVariantMap identityOf(const PreviewSurfaceModel& model, bool reducedMotion, const QImage& avatar) {
    const auto presentation = model.workspaceUserPresentation();
    const auto budget = model.compactBudget();
    const auto light = CompactAvatarMotion::lightMode({.notchVisible = model.productNotchVisible(),
                                                       .surfaceVisible = model.productSurfaceVisible(),
                                                       .reducedMotion = reducedMotion,
                                                       .isAuthenticated = presentation.isAuthenticated},
                                                      model.renderedMotion().value());
    const auto [nameWidth, statusWidth] = model.compactIdentityTextWidths();
    const bool showsStatus = CompactLayerRules::showsStatus({.isAuthenticated = presentation.isAuthenticated,
                                                             .identityWidth = budget.identityWidth,
                                                             .nameWidth = nameWidth,
                                                             .statusWidth = statusWidth});
    // Dropping the picture here, before the face is chosen, keeps a source that still returns an
    // image from showing it when the presentation wants none; the face is then chosen as if no
    // picture existed.
    const QImage picture = presentation.showsAvatar ? avatar : QImage();
    // The initials come from the fallback name, not from the displayed name, and an empty result
    // tells the face choice that there are none to draw.
    const auto initials = useraccounts::AccountPage::initials(presentation.fallbackName);
    const auto face = CompactAvatarMotion::face(presentation.isGuest, presentation.isAuthenticated, !picture.isNull(),
                                                !initials.empty());
    // "avatar" and "avatarKey" are filled together, and only for the picture face; otherwise they
    // are an invalid variant and an empty string. The key is QImage's cacheKey, which copies of
    // one image share but a fresh decode does not. It takes part in the snapshot comparison, so a
    // source that decodes the same file anew at each call makes every refresh count as a change.
    return {
        {"width", budget.identityWidth},
        {"name", qs(presentation.name)},
        {"status", qs(presentation.status)},
        {"showsStatus", showsStatus},
        {"help", qs(CompactLayerRules::identityHelp(presentation.isAuthenticated, presentation.name,
                                                    presentation.status))},
        {"face", faceName(face)},
        {"initials", qs(initials)},
        {"avatar", face == CompactAvatarFace::picture ? QVariant(picture) : QVariant()},
        {"avatarKey", face == CompactAvatarFace::picture ? QString::number(picture.cacheKey()) : QString()},
        {"light", light == CompactAvatarLightMode::animated        ? QStringLiteral("animated")
                  : light == CompactAvatarLightMode::staticContour ? QStringLiteral("staticContour")
                                                                   : QStringLiteral("none")},
    };
}

QVariantMap musicOf(const PreviewSurfaceModel& model, bool reducedMotion, product::ProductLanguage language) {
    const auto& title = model.observedMusicTitle();
    const auto budget = model.compactBudget();
    const bool shown = CompactLayerRules::showsMusic(
        model.workspaceFacts().enabledModules.contains(WorkspaceModule::music), model.productSurfaceVisible(),
        title.has_value(), budget.trailingWidth);
    // A hidden row carries no other key, so readers must test "shown" first. The dereferences of
    // the title below rely on showsMusic refusing when has_value() is false.
    if (!shown) return {{"shown", false}};
    const auto playing = product::ProductStrings::text("音乐播放器正在播放", language).str();
    return {
        {"shown", true},
        {"title", qs(*title)},
        {"width", budget.trailingWidth},
        {"label", qs(CompactLayerRules::musicLabel(playing, *title))},
        {"equaliserRuns",
         CompactAvatarMotion::equaliserRuns(reducedMotion, model.state().stage, model.productSurfaceVisible())},
    };
}

} // namespace

// Samples everything in one pass and keeps nothing between calls except the build channel. The
// order matters in places: reducedMotion has to be set before the identity and music maps, which
// read it from the snapshot.
CompactLayerModel::Values CompactLayerModel::valuesOf(const PreviewSurfaceModel& model, const QImage& avatar) {
    const auto& rendered = model.renderedMotion().value();
    // The raw name is converted with its explicit length, since a string view does not promise a
    // terminating null. This stage comes from the model's state, while targetStage further down
    // comes from the rendered motion, so the two are separate readings.
    const auto raw = platform::toRaw(model.state().stage);
    Values values;
    values.stage = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    // The frame's own size wins while the motion supplies one; otherwise the presentation's bounds
    // stand in. With a rendered width of 640 and bounds of 200 the result is 640, and without a
    // rendered size it is 200. The corner radius falls back in the same way.
    values.surfaceWidth = rendered.size ? rendered.size->width : model.presentation().bounds.width;
    values.surfaceHeight = rendered.size ? rendered.size->height : model.presentation().bounds.height;
    values.cornerRadius = rendered.cornerRadius.value_or(model.presentation().cornerRadius);
    values.launcherHeight = rendered.launcherHeight;
    // A launcher of zero height also gets zero width, whatever the dock would measure, so a view
    // can treat width 0 as no tab.
    values.launcherWidth = rendered.launcherHeight > 0 ? model.workspaceLauncherDock(true).size.width : 0;
    values.centerOffsetX = rendered.centerOffsetX;
    const auto compactPhase = SurfaceMotionPhases::compactLayer(rendered);
    const auto expandedPhase = SurfaceMotionPhases::expandedLayer(rendered);
    values.compactOpacity = compactPhase.opacity;
    values.expandedOpacity = expandedPhase.opacity;
    values.compactInteractive = compactPhase.interactive;
    values.compactAccessible = !compactPhase.accessibilityHidden;
    values.expandedInteractive = expandedPhase.interactive;
    values.expansion = rendered.expansion;
    values.motionVisible = rendered.isVisible;
    const auto target = platform::toRaw(rendered.targetStage);
    values.targetStage = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
    const auto expanded = model.productExpandedSurfaceSize();
    values.expandedWidth = expanded.width();
    values.expandedHeight = expanded.height();
    values.maximumSurfaceWidth = model.maximumSurfaceWidth();
    values.screenEdgeInset = model.screenEdgeContentInset();
    values.shellOpacity = model.presentation().shellOpacity;
    const auto language = model.resolvedLanguage();
    values.language = language == product::ProductLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
    const auto policy = boundary::SurfaceInteractionCatalog::policy(model.state());
    values.accessibilityLabel = QString::fromStdString(product::ProductStrings::text(policy.accessibility.label, language).str());
    values.accessibilityHint = QString::fromStdString(
        product::ProductStrings::text(SurfaceMorphShellRules::stageHint(model.state().stage), language).str());
    values.accessibilityVisible = model.productNotchVisible() && model.presentation().isAccessibilityVisible;
    // The running build's channel, read once: it never changes while the process runs.
    static const std::string buildChannel =
        product::ProductBuildInfo(
            product::mainProductBundle(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier))
            .channelLabel;
    // The channel is cached but its text is looked up on each call, so it follows a change of
    // language.
    values.accessibilityValue = QString::fromStdString(
        product::ProductStrings::text(SurfaceMorphShellRules::channelText(buildChannel), language).str());
    values.reducedMotion = model.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;
    values.hitTestEnabled = model.productNotchVisible() && model.presentation().isHitTestEnabled;
    values.waitingText = QString::fromStdString(product::ProductStrings::text("等待更新", language).str());
    const auto chrome = model.renderedMotion().chrome().value();
    values.interactionAdmitted = chrome.interactionAdmitted;
    values.workspaceFullyExpanded = chrome.workspaceFullyExpanded;
    values.workspacePromotionVisible = chrome.workspacePromotionVisible;
    values.hoverEffectActive = model.hoverEffectActive();
    // fromRgba keeps the alpha of the packed colour; constructing a QColor directly from the same
    // value would make it opaque.
    values.fillColor = QColor::fromRgba(SurfaceMorphShellLayout::fillColor(chrome));
    values.notchFacts = model.visibleCompactFacts();
    // Widths are appended in the order of notchFacts, one for each. notchFacts() indexes both
    // lists with the same index, so they must always be filled together.
    for (const auto& fact : values.notchFacts) values.notchFactWidths.push_back(model.compactFactMeasuredWidth(fact));
    values.identity = identityOf(model, values.reducedMotion, avatar);
    values.budgetSurfaceWidth = model.compactBudget().surfaceWidth;
    values.music = musicOf(model, values.reducedMotion, language);
    // The details page takes the full list of facts, unlike the strip above, which takes the
    // visible ones.
    for (const auto& fact : model.compactFacts()) {
        values.factDetails.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(fact.id)},
                                                 {QStringLiteral("title"), QString::fromStdString(fact.title)},
                                                 {QStringLiteral("detail"), QString::fromStdString(fact.detail)}});
    }
    // When the name fits, the notice keeps its default empty string, which is how a view knows to
    // show no warning.
    if (!model.compactBudget().nameFits) {
        values.nameOverflowNotice = QString::fromStdString(
            product::ProductStrings::text("名称本身超出可用宽度；本场景未满足完整显示。", language).str());
    }
    return values;
}

namespace {
// The value's colour: the plan's ink, the metric's own colour, or white.
QColor inkOf(const boundary::CompactAccountFact& fact) {
    // The colouring is a variant, and get_if yields null for an alternative it does not hold, so
    // each test falls through to the next. Plan and metric colours come out opaque; the white
    // default has an alpha of 0.95.
    const auto& colouring = fact.ink.colouring;
    if (const auto* plan = std::get_if<boundary::CodexPlanStyle>(&colouring)) {
        const auto ink = CodexPlanInk::colour(*plan);
        return QColor::fromRgbF(float(ink.red), float(ink.green), float(ink.blue));
    }
    if (const auto* metric = std::get_if<boundary::CodexAccountMetricColor>(&colouring))
        return QColor::fromRgbF(float(metric->red), float(metric->green), float(metric->blue));
    return QColor::fromRgbF(1, 1, 1, 0.95f);
}
} // namespace

// Reads the stored snapshot and not the panel model, so the list matches the last `changed` even
// if the model has moved on. The list is rebuilt on every read.
QVariantList CompactLayerModel::notchFacts() const {
    QVariantList list;
    for (std::size_t index = 0; index < values_.notchFacts.size(); ++index) {
        const auto& fact = values_.notchFacts[index];
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), QString::fromStdString(fact.id));
        entry.insert(QStringLiteral("width"), values_.notchFactWidths[index]);
        entry.insert(QStringLiteral("title"), QString::fromStdString(fact.title));
        entry.insert(QStringLiteral("value"), QString::fromStdString(fact.notchValue));
        entry.insert(QStringLiteral("available"), fact.isAvailable);
        // The waiting text is stored in the snapshot for this call; a language change therefore
        // alters the snapshot and makes QML read the list again.
        const auto detail = CompactLayerRules::factDetail(fact.id, fact.detail, fact.notchValue,
                                                          values_.waitingText.toStdString());
        entry.insert(QStringLiteral("label"), QString::fromStdString(CompactLayerRules::factLabel(fact.title, detail)));
        entry.insert(QStringLiteral("ink"), inkOf(fact));
        list.push_back(entry);
    }
    return list;
}

void CompactLayerModel::refresh() {
    // The source is optional, and calling an empty std::function would throw, so a null image
    // takes its place.
    auto values = valuesOf(model_, avatarSource_ ? avatarSource_() : QImage());
    // The comparison covers every field, with doubles compared exactly, so even a tiny step of an
    // animated width is passed on.
    if (values == values_) return;
    // The snapshot is replaced before the signal goes out, because directly connected slots and
    // bindings read the getters during the emit.
    values_ = std::move(values);
    emit changed();
}

} // namespace tessory::app
