// The stored order: reading it, the check before a change and the guarded save.

#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"

#include "Workspace/arrangement/WorkspaceModuleArrangementChange.hpp"

namespace tessory::app {

using foundation::WorkspaceModuleOrder;

std::shared_ptr<WorkspaceModuleArrangement> WorkspaceModuleArrangement::create(
    WorkspacePreferenceStore& preferences, std::function<void(bool)> onDragPresenceChanged) {
    // The constructor is private, so std::make_shared cannot reach it. The object must still be
    // owned by a shared_ptr, because a drag calls shared_from_this().
    std::shared_ptr<WorkspaceModuleArrangement> arrangement(
        new WorkspaceModuleArrangement(preferences, std::move(onDragPresenceChanged)));
    arrangement->reloadIfIdle();
    return arrangement;
}

WorkspaceModuleArrangement::WorkspaceModuleArrangement(WorkspacePreferenceStore& preferences,
                                                       std::function<void(bool)> onDragPresenceChanged)
    : preferences_(preferences), onDragPresenceChanged_(std::move(onDragPresenceChanged)) {}

WorkspaceModuleArrangement::Published WorkspaceModuleArrangement::published() const {
    return {order_, notice_, pointerSource_, pointerTarget_, pointerTranslation_};
}

std::optional<WorkspaceModuleArrangement::Snapshot> WorkspaceModuleArrangement::snapshot() const {
    const auto stored = preferences_.object(preferenceKey);
    // Nothing stored is a readable state: a Snapshot without identifiers, unlike the nullopt for
    // an unreadable value, so a first save can pass the comparison with adopted_.
    if (!stored) return Snapshot{};
    auto texts = stored->asStringArray();
    if (!texts || texts->size() > maximumStoredEntries) return std::nullopt;
    for (const auto& text : *texts)
        if (text.size() > maximumEntryBytes) return std::nullopt;
    return Snapshot{std::move(texts)};
}

void WorkspaceModuleArrangement::reloadIfIdle() {
    ChangeScope scope(*this);
    // During a drag order_ may hold a preview and adopted_ is the value the save will be compared
    // with, so neither may be replaced here.
    if (source_) return;
    const auto read = snapshot();
    if (!read) {
        needsRecovery_ = true;
        notice_ = std::string(unreadableNotice);
        return;
    }
    order_ = WorkspaceModuleOrder(read->identifiers);
    // Keeps the texts exactly as read rather than order_.rawValues(), since later checks compare
    // them with the stored texts.
    adopted_ = *read;
    needsRecovery_ = false;
    notice_.reset();
}

bool WorkspaceModuleArrangement::readyForChange() {
    ChangeScope scope(*this);
    if (source_ || needsRecovery_) return false;
    const auto read = snapshot();
    if (read && *read == adopted_) return true;
    // The reload clears or sets notice_ itself, so the notice for this refusal has to be assigned
    // after it.
    reloadIfIdle();
    notice_ = std::string(changedElsewhereNotice);
    return false;
}

// Expects the session to be gone already: with source_ set, reloadIfIdle() would return at once
// and the failure paths would leave the previewed order in place.
void WorkspaceModuleArrangement::persist(const WorkspaceModuleOrder& order) {
    ChangeScope scope(*this);
    const auto read = snapshot();
    if (!read || !(*read == adopted_) || needsRecovery_) {
        reloadIfIdle();
        notice_ = std::string(changedElsewhereNotice);
        return;
    }
    const auto written = order.rawValues();
    preferences_.setTexts(preferenceKey, written);
    const bool flushed = preferences_.flush();
    const auto back = snapshot();
    if (!flushed || !back || !back->identifiers || *back->identifiers != written) {
        reloadIfIdle();
        notice_ = std::string(unconfirmedNotice);
        return;
    }
    // The next change is compared with this list, so without this step the model would take its
    // own save for another writer's.
    adopted_ = Snapshot{written};
    order_ = order;
    notice_.reset();
}

} // namespace tessory::app
