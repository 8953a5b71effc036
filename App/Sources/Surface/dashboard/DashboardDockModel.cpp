/*
 * Builds one map, values_, that describes the whole dock, and emits changed() when it differs from
 * the last one. A new size, a refresh, a pointer change or a removal leads to rebuild, which takes
 * a snapshot of the facts, lays out the icons, gives the hover tracker their new frames, and then
 * writes each icon's look from the resulting hover. origin and pick read the stored map back, so
 * their answers depend on the last rebuild. Artwork addresses are cached between rebuilds until
 * the scan generation changes.
 */
#include "Surface/dashboard/DashboardDockModel.hpp"
#include "Surface/dashboard/DashboardDockSuggestionCount.hpp"
#include "Surface/base/QtText.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Surface/shell/FeedbackMotion.hpp"

#include "Dashboard/dock/WorkspaceDockArtworkFiles.hpp"
#include "Dashboard/dock/WorkspaceDockPlacement.hpp"
#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"
#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessory::app {
namespace {


// The press's spring runs until its swing is under a thousandth of the change.
double pressSpringSeconds() {
    // The swing decays as exp(-damping * 2π / response * t); setting that to 1/1000 and solving
    // for t gives this quotient. As an example, a damping of 0.6 and a response of 0.3 s decay at
    // about 12.6 per second, so 6.91 / 12.6 is roughly 0.55 s.
    return std::log(1000.0) / (kWorkspaceDockPressDamping * 2 * std::numbers::pi / kWorkspaceDockPressResponse);
}

QVariantMap rectMap(const foundation::WorkspaceRect& rect) {
    return {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

} // namespace

DashboardDockModel::DashboardDockModel(std::function<DashboardDockFacts()> facts, QObject* parent)
    : QObject(parent), facts_(std::move(facts)) {}

void DashboardDockModel::layout(double width, double availableHeight) {
    // An unchanged size does no work, so changed facts don't reach the dock through here; they
    // need refresh().
    if (width == width_ && availableHeight == availableHeight_) return;
    width_ = width;
    availableHeight_ = availableHeight;
    refresh();
}

QVariantMap DashboardDockModel::origin(const QRectF& container, double sceneWidth, double surfaceHeight,
                                       double tabWidth, double tabHeight) const {
    // The dock's size is the one last published. Before the first rebuild the map has no such keys
    // and both read as 0.
    const auto at = workspaceDockOrigin({container.x(), container.y(), container.width(), container.height()},
                                        {values_.value("width").toDouble(), values_.value("height").toDouble()},
                                        {sceneWidth, surfaceHeight, tabWidth, tabHeight});
    return {{"x", at.x}, {"y", at.y}};
}

double DashboardDockModel::pressProgress(double elapsed) const {
    return FeedbackMotion::spring(elapsed, kWorkspaceDockPressResponse, kWorkspaceDockPressDamping);
}

void DashboardDockModel::refresh() {
    if (!facts_) return;
    rebuild(facts_());
}

void DashboardDockModel::pointerMoved(double x, double y, double scrollOffset) {
    if (!facts_) return;
    const auto facts = facts_();
    // A dock that is hidden or doesn't follow the pointer treats a move as a departure, which
    // drops a hover left from before.
    if (!facts.servicesVisible || !facts.followsPointer) {
        pointerLeft();
        return;
    }
    // The scroll comes first: rebuild gives pointer_ the icon frames for the new offset, and the
    // point must be tested against those, not against where the icons were before scrolling.
    if (scrollOffset != scrollOffset_) {
        scrollOffset_ = scrollOffset;
        rebuild(facts);
    }
    if (pointer_.update(foundation::WorkspacePoint{x, y})) rebuild(facts);
}

void DashboardDockModel::pointerLeft() {
    // update stands first in the condition so that the hover is cleared even without a facts
    // source; the rebuild follows only if the hover changed.
    if (pointer_.update(std::nullopt) && facts_) rebuild(facts_());
}

bool DashboardDockModel::discContains(double width, double height, double x, double y) const {
    return workspaceInscribedDiscContains({0, 0, width, height}, {x, y});
}

WorkspaceAppPick DashboardDockModel::pick() const {
    if (!facts_) return {};
    const auto facts = facts_();
    // Whether the add button shows comes from the last rebuild, while the other inputs are read
    // fresh.
    return workspacePickApplication({.showsAddButton = values_.value("showsAddButton").toBool(),
                                     .canAddSuggestedApp = facts.canAddSuggestedApp,
                                     .pinnedCount = facts.pinned.size(),
                                     .configurationNeedsRecovery = facts.configurationNeedsRecovery});
}

QVariantMap DashboardDockModel::pickApplication() const {
    const auto chosen = pick();
    return {{"opensPicker", chosen.opensPicker}, {"rescans", chosen.rescans}};
}

bool DashboardDockModel::removeFromDock(const QString& id) {
    if (!facts_) return false;
    const auto facts = facts_();
    const auto uuid = platform::Uuid::parse(id.toStdString());
    // Nothing is removed unless the id parses, the dock may change, its configuration is sound and
    // a remove callback exists. The id must also belong to a pinned app, so a suggestion's path is
    // refused.
    if (!uuid || !facts.canAddSuggestedApp || facts.configurationNeedsRecovery || !facts.remove) return false;
    const bool pinned = std::any_of(facts.pinned.begin(), facts.pinned.end(),
                                    [&](const WorkspacePinnedApp& app) { return app.id == *uuid; });
    if (!pinned) return false;
    facts.remove(*uuid);
    // The facts above were gathered before the removal; refresh asks for new ones, so the icon
    // goes at once if the source has dropped it.
    refresh();
    return true;
}

QString DashboardDockModel::imageOf(const DashboardDockFacts& facts, const std::string& key,
                                    const std::function<std::optional<std::filesystem::path>()>& find) {
    // A lookup that found no file is cached too, as an empty string, so a missing icon isn't
    // searched for again at each pointer move. It is retried when the cache is cleared or the key
    // changes.
    if (const auto found = images_.find(key); found != images_.end()) return found->second;
    const auto file = find();
    auto url = file && facts.iconURL ? facts.iconURL(*file) : QString();
    images_.emplace(key, url);
    return url;
}

int dashboardDockSuggestionCount(const DashboardDockFacts& facts) noexcept {
    // While the configuration needs recovery the dock is laid out as if there were no suggestions,
    // though the facts may still list some.
    return facts.configurationNeedsRecovery ? 0 : static_cast<int>(facts.suggestions.size());
}

void DashboardDockModel::rebuild(const DashboardDockFacts& facts) {
    // Must precede the imageOf calls below, or icons from the former scan would be served once
    // more.
    if (facts.scanGeneration != imagesGeneration_) {
        images_.clear();
        imagesGeneration_ = facts.scanGeneration;
    }
    const auto text = [&](const char* source) { return facts.text ? facts.text(source) : QString::fromUtf8(source); };
    const int pinnedCount = static_cast<int>(facts.pinned.size());
    // A positive height from the facts wins over the one given to layout, which is the fallback.
    const double room = facts.roomHeight > 0 ? facts.roomHeight : availableHeight_;
    const foundation::WorkspaceLauncherDock dock(width_ + 40, room, pinnedCount, facts.appsEnabled,
                                                 dashboardDockSuggestionCount(facts), true);
    const int iconCount = pinnedCount + dock.visibleSuggestionCount;
    const auto geometry = workspaceDockGeometry(dock, iconCount, scrollOffset_);

    // Pinned apps come first, then the visible suggestions, and the code below relies on that
    // order. With 3 pinned and 2 suggestions, index 2 is the last pinned app and index 4 is
    // suggestion 4 - 3 = 1. The loop over suggestions needs visibleSuggestionCount to stay within
    // the count given to the dock.
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(iconCount));
    for (const auto& app : facts.pinned) ids.push_back(app.id.uuidString());
    for (int index = 0; index < dock.visibleSuggestionCount; ++index) {
        ids.push_back(facts.suggestions[static_cast<std::size_t>(index)].path);
    }
    std::vector<WorkspaceDockFrame> frames;
    // Stops at the shorter list, so an id without a place in the geometry gets no frame and can't
    // be hovered.
    for (std::size_t index = 0; index < ids.size() && index < geometry.icons.size(); ++index) {
        frames.push_back({ids[index], geometry.icons[index]});
    }
    pointer_.setFrames(std::move(frames));
    pointer_.setViewport(geometry.viewport);
    // A layout change under a resting pointer can leave it over nothing.
    if (pointer_.hoveredID() &&
        std::find(ids.begin(), ids.end(), *pointer_.hoveredID()) == ids.end()) {
        // Calls pointer_ directly: pointerLeft would start another rebuild from inside this one.
        pointer_.update(std::nullopt);
    }
    if (!facts.servicesVisible || !facts.followsPointer) pointer_.update(std::nullopt);

    static const WorkspaceApplicationScan noScan;
    static const WorkspaceDesktopEnvironment noEnvironment;
    static const WorkspaceIconFolders noIcons;
    const WorkspaceDockArtworkSources sources{facts.scan ? *facts.scan : noScan,
                                              facts.environment ? *facts.environment : noEnvironment,
                                              facts.icons ? *facts.icons : noIcons};
    // Read after both clearings above, so the icons' looks and the published hoveredID agree.
    const auto hovered = pointer_.hoveredID();
    QVariantList icons;
    for (std::size_t index = 0; index < ids.size() && index < geometry.icons.size(); ++index) {
        const bool pinned = index < facts.pinned.size();
        const auto& frame = geometry.icons[index];
        QVariantMap icon{{"iconID", QString::fromStdString(ids[index])},
                         {"kind", pinned ? "pinned" : "suggested"},
                         {"x", frame.x},
                         {"y", frame.y},
                         {"size", frame.width}};
        bool running = false;
        bool enabled = facts.enabled;
        if (pinned) {
            const auto& app = facts.pinned[index];
            running = facts.running.contains(ids[index]);
            // A pinned app that is already being opened, or whose bundle identifier the usage
            // rules don't allow, is shown but can't be pressed.
            enabled = enabled && !facts.opening.contains(app.id) &&
                      WorkspaceAppUsageRules::allowedIdentifier(app.bundleIdentifier);
            const auto runningText = text("运行中");
            icon.insert("objectName", "tessory.workspace.apps.pinned." + qtText(app.bundleIdentifier));
            icon.insert("id", ids[index].c_str());
            icon.insert("name", qtText(app.name));
            // The bookmark's bytes are part of the key, so a pin that keeps its id but gets
            // another bookmark is looked up anew without waiting for a scan. The "pin:" and
            // "suggestion:" prefixes keep the two kinds apart in the one cache.
            icon.insert("image", imageOf(facts, "pin:" + ids[index] + ":" + std::string(app.bookmark.begin(), app.bookmark.end()),
                                         [&] { return workspacePinnedAppIconFile(app, sources); }));
            icon.insert("accessibleName", qtText(app.name));
            icon.insert("accessibleValue", running ? runningText : text("未运行"));
            icon.insert("help", running ? qtText(app.name) + " · " + runningText : qtText(app.name));
            icon.insert("removeEnabled", !facts.configurationNeedsRecovery && !facts.opening.contains(app.id));
        } else {
            const auto& candidate = facts.suggestions[index - facts.pinned.size()];
            enabled = enabled && !facts.configurationNeedsRecovery;
            const auto label = text("添加 App") + " · " + qtText(candidate.name);
            icon.insert("objectName", "tessory.workspace.apps.suggestion." + qtText(candidate.identifier));
            icon.insert("path", QString::fromStdString(candidate.path));
            icon.insert("name", qtText(candidate.name));
            icon.insert("image", imageOf(facts, "suggestion:" + candidate.path,
                                         [&] { return workspaceSuggestedAppIconFile(candidate, sources); }));
            icon.insert("accessibleName", label);
            icon.insert("accessibleValue", QString());
            icon.insert("help", label);
        }
        // An empty hovered equals no id, so without a hover no icon is raised; a disabled dock
        // raises none even with the pointer over it.
        const auto look = workspaceDockArtworkLook(
            {facts.enabled && hovered == ids[index], !pinned, running, facts.reduced});
        icon.insert("running", running);
        icon.insert("enabled", enabled);
        icon.insert("scale", look.scale);
        icon.insert("lift", look.lift);
        icon.insert("opacity", look.opacity);
        icon.insert("glossOpacity", look.glossOpacity);
        icon.insert("glossDiagonal", look.glossDiagonal);
        icon.insert("showsBadge", look.showsBadge);
        icon.insert("badgeSymbol", QString::fromLatin1(WorkspaceDockArtworkLook::kBadgeSymbol));
        icon.insert("badgeSymbolSize", WorkspaceDockArtworkLook::kBadgeSymbolSize);
        icon.insert("runningOpacity", look.runningOpacity);
        icon.insert("runningScale", look.runningScale);
        icon.insert("animationMs", static_cast<int>(look.animationSeconds * 1000));
        icons.push_back(icon);
    }
    // The applications detail's rows of the pinned list: the same artwork as
    // their dock icons, and open refused on the dock's own conditions (not on
    // the dock's being shown: the detail has its own list).
    QVariantList rows;
    // Covers each pinned app, even one the geometry gave no frame. The key is spelled as in the
    // icon loop, so artwork found there is reused; a different spelling would search for the file
    // twice.
    for (const auto& app : facts.pinned) {
        const auto id = app.id.uuidString();
        rows.push_back(QVariantMap{
            {"id", QString::fromStdString(id)},
            {"image", imageOf(facts, "pin:" + id + ":" + std::string(app.bookmark.begin(), app.bookmark.end()),
                              [&] { return workspacePinnedAppIconFile(app, sources); })},
            {"opening", facts.opening.contains(app.id)},
            {"openEnabled", !facts.opening.contains(app.id) &&
                                WorkspaceAppUsageRules::allowedIdentifier(app.bundleIdentifier)}});
    }
    // What a reader of the dock should be told about has to be in this map, since the comparison
    // below looks at nothing else. A change in the facts that alters no entry emits no signal.
    QVariantMap next{{"width", dock.size.width},
                     {"height", dock.size.height},
                     {"scrolls", dock.scrolls},
                     {"showsAddButton", dock.showsAddButton},
                     {"stripClips", workspaceDockStripClips(dock.scrolls, dock.showsAddButton)},
                     {"stripX", foundation::WorkspaceLauncherDock::sideInset},
                     {"stripWidth", geometry.stripWidth},
                     {"contentWidth", geometry.contentWidth},
                     {"viewport", rectMap(geometry.viewport)},
                     {"enabled", facts.enabled},
                     {"reduced", facts.reduced},
                     {"label", text("常用 App")},
                     // The picker's title is the panel's headline.
                     {"headlinePixelSize", AccountInteractionChoice::kHeadlinePixelSize},
                     {"removeLabel", text("从常用 App 移除")},
                     {"pressedScale", workspaceDockPressLook(true, facts.reduced).scale},
                     {"pressedBrightness", workspaceDockPressLook(true, facts.reduced).brightness},
                     {"pressSeconds", facts.reduced ? 0.0 : pressSpringSeconds()},
                     {"imageFill", kWorkspaceDockImageFill},
                     {"addLabel", text("添加 App")},
                     {"addEnabled", facts.canAddSuggestedApp && !facts.expansionAccepted},
                     // The picker stands over the dock while the dock has its add
                     // button and the dashboard lets the dock change.
                     {"pickerAllowed", dock.showsAddButton && facts.canAddSuggestedApp},
                     {"pickerOpen", facts.pickerOpen},
                     {"pickerShown", dashboardDockPickerShown(facts.pickerOpen, dock.showsAddButton,
                                                              facts.canAddSuggestedApp)},
                     // The entry row is held only by an installing update or a
                     // note's edit; its button opens the picker or the module.
                     {"entryAddEnabled", !facts.utilityActionsDisabled && !facts.departureBlocked},
                     {"addButton", geometry.addButton ? QVariant(rectMap(*geometry.addButton)) : QVariant()},
                     {"hoveredID", hovered ? QString::fromStdString(*hovered) : QString()},
                     {"icons", icons},
                     {"pinnedRows", rows}};
    if (next == values_) return;
    // Stored before the signal, so a slot that calls origin or pickApplication already gets
    // answers for the new dock.
    values_ = std::move(next);
    emit changed();
}

} // namespace tessory::app
