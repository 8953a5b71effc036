#pragma once
// The order of the dashboard's module cards: kept in the user's defaults under
// "dev2.workspace.moduleOrder.v1", changed only by a card drag, and guarded
// against values another process or window wrote meanwhile.
//
// Guarantees:
// - Compare, then write, then verify: a save happens only while the stored
//   value still equals the one this model adopted, and counts only when
//   reading it back gives exactly what was written. Otherwise the model
//   reloads and publishes a notice; it never overwrites another writer.
// - A stored value it cannot read (not a list of texts, more than 64 entries,
//   an entry over 64 bytes) is never overwritten automatically: changes are
//   refused until a reload reads a readable value.
// - A drag never leaves the order half changed: every end but an accepted
//   drop restores the order the drag began with. Calls carrying a stale token
//   do nothing. The model keeps itself alive until its drag has ended.
// - The drag works on measured card geometry only when it equals the model's
//   own projection of the layout (within 0.001 point, so a view's own
//   rounding of its offsets passes and a fraction of a point does not), and
//   then on the projection itself, so previews need not wait for the view.
// Notices are stored as their Chinese source text.
// Main thread only; not synchronised. Create it with create(): the drag holds
// it through shared and weak references.

#include "Workspace/arrangement/WorkspaceModuleGeometry.hpp"
#include "Workspace/arrangement/WorkspacePointerWindow.hpp"
#include "Workspace/arrangement/WorkspacePreferenceStore.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <array>
#include <functional>
#include <memory>

namespace tessory::app {

// The drag of one card; its token identifies every call that belongs to it.
class WorkspaceModulePointerSession {
public:
    using Token = std::array<std::uint8_t, 16>;
    WorkspaceModulePointerSession(foundation::WorkspaceModule module, Token token) : module(module), token(token) {}
    const foundation::WorkspaceModule module;
    const Token token;
};

class WorkspaceModuleArrangement : public std::enable_shared_from_this<WorkspaceModuleArrangement> {
public:
    using Token = WorkspaceModulePointerSession::Token;

    static constexpr std::string_view preferenceKey = "dev2.workspace.moduleOrder.v1";
    static constexpr std::size_t maximumStoredEntries = 64;
    static constexpr std::size_t maximumEntryBytes = 64;
    static constexpr std::string_view unreadableNotice = "排列配置无法读取，原记录已保留。";
    static constexpr std::string_view changedElsewhereNotice = "排列已在别处改变，请核对后重试。";
    static constexpr std::string_view unconfirmedNotice = "排列保存结果尚未确认，请重新读取。";
    // A press must move this far (points, in the window) before a drag starts.
    static constexpr double dragThreshold = 3;
    // Measured and projected card frames count as equal within this many
    // points (the planners' own tolerance).
    static constexpr double geometryTolerance = 0.001;

    // Reads the stored order at once.
    static std::shared_ptr<WorkspaceModuleArrangement> create(WorkspacePreferenceStore& preferences,
                                                             std::function<void(bool)> onDragPresenceChanged);

    // Called after any of order, notice, pointerSource, pointerTarget or
    // pointerTranslation changed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const foundation::WorkspaceModuleOrder& order() const noexcept { return order_; }
    const std::optional<std::string>& notice() const noexcept { return notice_; }
    std::optional<foundation::WorkspaceModule> pointerSource() const noexcept { return pointerSource_; }
    std::optional<foundation::WorkspaceModule> pointerTarget() const noexcept { return pointerTarget_; }
    foundation::WorkspaceSize pointerTranslation() const noexcept { return pointerTranslation_; }
    std::optional<foundation::WorkspaceRect> pointerOriginalFrame() const noexcept { return pointerOriginalFrame_; }
    // A drag session exists: card actions, the card light and details are off.
    bool hasSession() const noexcept { return source_ != nullptr; }
    bool needsRecovery() const noexcept { return needsRecovery_; }
    const foundation::WorkspaceModuleMap<foundation::WorkspaceRect>& moduleFrames() const noexcept { return moduleFrames_; }

    // Re-reads the stored order unless a drag session exists.
    void reloadIfIdle();

    // Geometry and hit testing.
    void setGeometry(const WorkspaceModuleGeometry& measured);
    std::optional<foundation::WorkspaceModule> hitTarget(foundation::WorkspacePoint point) const;
    std::optional<std::vector<foundation::WorkspaceModule>> pointerInsertionOrder(foundation::WorkspaceModule module) const;

    // The drag. beginPointerDrag is called by the drag handle once the press
    // moved past the threshold; it answers the drag's token or nothing.
    std::optional<Token> beginPointerDrag(foundation::WorkspaceModule module, const WorkspacePointerEvent& event,
                                          foundation::WorkspacePoint pressedAt,
                                          const std::shared_ptr<WorkspacePointerWindow>& window);
    // True: the event passes on to the views; false: consumed.
    bool handlePointer(const WorkspacePointerEvent& event, const Token& token);
    std::optional<Token> begin(foundation::WorkspaceModule module);
    void preview(foundation::WorkspaceModule target, const Token& token);
    void ended(const Token& token, WorkspaceDragOperation operation);

private:
    struct Snapshot {
        std::optional<std::vector<std::string>> identifiers; // absent: nothing stored
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    struct Published {
        foundation::WorkspaceModuleOrder order;
        std::optional<std::string> notice;
        std::optional<foundation::WorkspaceModule> source, target;
        foundation::WorkspaceSize translation;
        friend bool operator==(const Published&, const Published&) = default;
    };
    class ChangeScope;

    WorkspaceModuleArrangement(WorkspacePreferenceStore& preferences, std::function<void(bool)> onDragPresenceChanged);

    std::optional<Snapshot> snapshot() const; // nullopt: unreadable
    bool readyForChange();
    void persist(const foundation::WorkspaceModuleOrder& order);
    void finishPointer(const Token& token, bool dropAllowed);
    std::optional<foundation::WorkspacePoint> pointerLocation(const WorkspacePointerEvent& event) const;
    void projectGeometry(const foundation::WorkspaceModuleOrder& order);
    std::optional<foundation::WorkspaceModuleMap<foundation::WorkspaceRect>>
    projectedFrames(const foundation::WorkspaceLayout& layout, std::optional<double> boundedHeight,
                    const foundation::WorkspaceModuleOrder& order, foundation::WorkspaceModuleSet enabled,
                    const foundation::WorkspaceRect& canvas) const;
    void clearGeometry();
    bool pinsNotes() const;
    bool pointerPhaseIs(const Token& token) const;
    Published published() const;

    foundation::WorkspaceModuleOrder order_;
    std::optional<std::string> notice_;
    std::optional<foundation::WorkspaceModule> pointerSource_;
    std::optional<foundation::WorkspaceModule> pointerTarget_;
    foundation::WorkspaceSize pointerTranslation_;
    std::optional<foundation::WorkspacePoint> pointerStart_;
    std::optional<foundation::WorkspaceRect> pointerOriginalFrame_;
    foundation::WorkspaceModuleMap<foundation::WorkspaceRect> insertionFrames_;
    std::vector<foundation::WorkspaceModule> insertionVisualOrder_;
    foundation::WorkspaceRect moduleCanvas_ = foundation::WorkspaceRect::null();
    std::optional<foundation::WorkspaceModuleOrder> geometryOrder_;
    std::optional<foundation::WorkspaceLayout> gridLayout_;
    std::optional<double> gridBoundedHeight_;
    foundation::WorkspaceModuleSet gridEnabledModules_ = foundation::WorkspaceModuleSet::all();
    foundation::WorkspaceModuleMap<foundation::WorkspaceRect> moduleFrames_;
    foundation::WorkspaceRect moduleViewport_ = foundation::WorkspaceRect::null();
    foundation::WorkspaceRect hostingRootRect_ = foundation::WorkspaceRect::null();
    foundation::WorkspaceRect pointerRootBounds_ = foundation::WorkspaceRect::null();
    std::weak_ptr<WorkspacePointerWindow> pointerWindow_;
    bool pointerMonitoring_ = false;
    std::optional<Token> pointerToken_;
    bool pointerCancelled_ = false;
    WorkspacePreferenceStore& preferences_;
    const std::function<void(bool)> onDragPresenceChanged_;
    std::function<void()> onChange_;
    Snapshot adopted_;
    bool needsRecovery_ = false;
    std::unique_ptr<WorkspaceModulePointerSession> source_;
    std::shared_ptr<WorkspaceModuleArrangement> retainedDuringDrag_;
    foundation::WorkspaceModuleOrder originalOrder_;
    bool acceptedDrop_ = false;
    std::optional<foundation::WorkspaceModule> previewTarget_;
    int changeDepth_ = 0;
};

} // namespace tessory::app
