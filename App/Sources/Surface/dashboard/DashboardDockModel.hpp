#pragma once
// What the launcher dock's view draws (`panelModel.dashboard.dock`): the
// dock's size from the launcher-dock rules, one entry per icon (pinned
// applications, then the visible suggestions) with its place, image, labels
// and its look for the pointer's hover, and the add button's place.
//
// The pointer is followed only while the dashboard's services are visible
// (the panel shown in the control centre) and the panel lets the dock react
// to it: a movement while hidden, or while the panel refuses, clears
// the hover and does nothing more, and the view sends movements only as the
// pointer moves over the dock, so a hidden panel costs nothing. The values
// are published again only when the hovered icon changes or the dock's facts
// do. Icon images are resolved once per icon and kept until the next scan.
//
// GUI thread only.

#include "Dashboard/catalogue/WorkspaceApplicationCatalogue.hpp"
#include "Dashboard/catalogue/WorkspaceApplicationIcon.hpp"
#include "Dashboard/dock/WorkspaceAppPick.hpp"
#include "Dashboard/dock/WorkspaceDockPointer.hpp"
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <QObject>
#include <QRectF>
#include <QVariantMap>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

// Whether the dock's icons and the pinned list's open buttons may be used
// now: never while the modules are being rearranged, an update installs or
// a note's edit holds the workspace. The press of a screen reader is
// refused on the same rule as the pointer's.
struct DashboardDockUseFacts {
    bool arrangementUnlocked = false;
    bool updateInstallationLocked = false;
    bool departureBlocked = false;
};
constexpr bool dashboardDockUsable(const DashboardDockUseFacts& facts) noexcept {
    return !facts.arrangementUnlocked && !facts.updateInstallationLocked && !facts.departureBlocked;
}

// An open picker stands over the dock while the dock has its add button and
// the dashboard lets the dock change; a moment that holds the dock only hides
// it, and it shows again once the dock may change (what closes it is the
// dashboard's to decide).
constexpr bool dashboardDockPickerShown(bool open, bool showsAddButton, bool canAddSuggestedApp) noexcept {
    return open && showsAddButton && canAddSuggestedApp;
}

// The dashboard's facts the dock is drawn from.
struct DashboardDockFacts {
    std::vector<WorkspacePinnedApp> pinned;
    std::set<platform::Uuid> opening;
    std::set<std::string> running;          // pinned ids (UUID text) that run
    std::vector<WorkspaceAppCandidate> suggestions;
    const WorkspaceApplicationScan* scan = nullptr;
    std::uint64_t scanGeneration = 0;
    const WorkspaceDesktopEnvironment* environment = nullptr;
    const WorkspaceIconFolders* icons = nullptr;
    bool appsEnabled = false;
    // The height the display offers the panel (the surface's dock is sized
    // by it); 0: not known, the dashboard's own height stands in.
    double roomHeight = 0;
    bool configurationNeedsRecovery = false;
    bool servicesVisible = false;
    // The panel lets the dock react to the pointer (the wholly open home,
    // nothing holding the user).
    bool followsPointer = true;
    // Arrangement locked, no update installing, no note edit holding the workspace.
    bool enabled = true;
    bool reduced = false;
    bool canAddSuggestedApp = true;
    bool expansionAccepted = false;
    // The picker is open (the panel's state, kept while it is hidden).
    bool pickerOpen = false;
    // What holds the applications module's entry row: an update installing
    // (utility actions off) or a note's edit that keeps the workspace.
    bool utilityActionsDisabled = false;
    bool departureBlocked = false;
    std::function<QString(const char*)> text;
    // The URL the views load an icon file from.
    std::function<QString(const std::filesystem::path&)> iconURL;
    // Unpins an application (the controller's remove).
    std::function<void(const platform::Uuid&)> remove;
};

class DashboardDockModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)

public:
    explicit DashboardDockModel(std::function<DashboardDockFacts()> facts, QObject* parent = nullptr);

    // "width", "height", "scrolls", "showsAddButton", "stripClips", "stripWidth",
    // "pressedScale", "pressedBrightness", "pressSeconds", "imageFill",
    // "contentWidth", "enabled", "reduced", "label", "addLabel", "addEnabled",
    // "pickerAllowed" (the picker may stand over the dock), "pickerOpen",
    // "pickerShown" (open and allowed: what the view draws), "entryAddEnabled",
    // "addButton" ({x, y, size}), "hoveredID", "icons": one per icon {iconID,
    // kind ("pinned"|"suggested"), objectName, id (the pin's UUID text),
    // path (a suggestion's entry), name, image (file URL or empty), running,
    // enabled, x, y, size, scale, lift, opacity, glossOpacity, glossDiagonal,
    // showsBadge, runningOpacity, runningScale, animationMs, accessibleName,
    // accessibleValue, help}.
    QVariantMap values() const { return values_; }

    // The width the dock may take and the height the dashboard has.
    Q_INVOKABLE void layout(double width, double availableHeight);
    // The dock's top-left corner, {x, y}, in a container at `container` in
    // the window of `sceneWidth`, under a contour of `surfaceHeight` whose tab
    // is `tabWidth` by `tabHeight` (0: no tab).
    Q_INVOKABLE QVariantMap origin(const QRectF& container, double sceneWidth, double surfaceHeight, double tabWidth,
                                   double tabHeight) const;
    // The pointer at (x, y) in the dock's coordinates, with the icon strip
    // scrolled by `scrollOffset`; and its leaving.
    Q_INVOKABLE void pointerMoved(double x, double y, double scrollOffset);
    Q_INVOKABLE void pointerLeft();
    // The remove item of a pinned icon's menu: does nothing while the dock
    // may not change, the pinned list needs recovery or the application is
    // no longer pinned. True when it was removed.
    Q_INVOKABLE bool removeFromDock(const QString& id);
    // What a press of an add button does now: {opensPicker, rescans} for
    // the dock and the list as they are.
    Q_INVOKABLE QVariantMap pickApplication() const;
    WorkspaceAppPick pick() const;
    // Whether (x, y) lies on the disc inscribed in a round button of
    // `width` by `height`: the entry row's add button takes the pointer
    // there alone.
    Q_INVOKABLE bool discContains(double width, double height, double x, double y) const;
    // Reads the dashboard's facts again.
    Q_INVOKABLE void refresh();
    // How far a change of an icon's press has come `elapsed` seconds in (0
    // at its start, 1 at rest; the spring may pass 1 on its way); it runs
    // for the values' "pressSeconds".
    Q_INVOKABLE double pressProgress(double elapsed) const;

    const WorkspaceDockPointer& pointer() const noexcept { return pointer_; }

signals:
    void changed();

private:
    void rebuild(const DashboardDockFacts& facts);
    QString imageOf(const DashboardDockFacts& facts, const std::string& key,
                    const std::function<std::optional<std::filesystem::path>()>& find);

    std::function<DashboardDockFacts()> facts_;
    double width_ = 0;
    double availableHeight_ = 0;
    double scrollOffset_ = 0;
    WorkspaceDockPointer pointer_;
    std::map<std::string, QString> images_;
    std::uint64_t imagesGeneration_ = 0;
    QVariantMap values_;
};

} // namespace tessory::app
