// Recovery: a published redo log is carried to its end from whatever a crash
// left behind. Steps up to the first removal only inspect; recovery refuses,
// leaving every file untouched, whenever the tree holds anything the log does
// not account for or a file it would delete differs from what the log recorded.
//
// A log recorded for another directory (the store was restored or copied, so
// device and inode differ) can never match its files again: it is refused with
// foreignRedoLog, which a reset of the queue store clears.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include <algorithm>
#include <set>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

void AccountQueueGenerationStore::recover(Session& session) {
    const std::string redoLogName(kRedoLogName);
    // One look at the name instead of a listing: the same answer at a cost that
    // does not grow with the history.
    if (!contains(session, redoLogName)) return;
    forgetVerifiedRead();

    const auto marker = read(session, redoLogName, kMaximumFileBytes, false);
    const auto redo = decodeRedo(marker.data);
    const auto root = session.rootIdentity();
    if (redo.root.device != root.device || redo.root.inode != root.inode) fail(StoreCase::foreignRedoLog);
    validate(redo, session);

    const std::string checkpointName = digest(redo.checkpoint) + std::string(kDocumentSuffix);
    const std::string scratchName = std::string(kPendingRootPrefix) + redo.operation.uuidString();
    std::set<std::string> allowed{redoLogName, scratchName, checkpointName};
    for (const auto& leaf : redo.inventory) allowed.insert(leaf.name);

    const auto tree = erasureTree(session, scratchName);
    for (const auto& file : tree.files) {
        if (!allowed.contains(file.name)) unsafe();
    }
    const auto recorded = redo.directories.value_or(std::vector<ErasureDirectory>{});
    for (const auto& directory : tree.directories) {
        if (std::find(recorded.begin(), recorded.end(), directory) == recorded.end()) unsafe();
    }
    for (const auto& leaf : redo.inventory) {
        if (contains(session, leaf.name) && read(session, leaf.name, kMaximumFileBytes, false).leaf != leaf) {
            changedExternally();
        }
    }
    if (contains(session, checkpointName)) {
        const auto checkpoint = read(session, checkpointName, kMaximumGenerationBytes, false);
        if (checkpoint.data != redo.checkpoint || contains(session, scratchName)) unsafe();
    } else if (contains(session, scratchName)) {
        (void)checkpointScratch(session, scratchName, redo.checkpoint);
    }

    for (std::size_t index = 0; index < redo.inventory.size(); ++index) {
        const auto& leaf = redo.inventory[index];
        if (!contains(session, leaf.name)) continue;
        unlink(session, leaf);
        reach(CompactionPoint::oldEntryRemoved(static_cast<std::int64_t>(index)));
    }
    auto directories = recorded;
    std::stable_sort(directories.begin(), directories.end(),
                     [](const ErasureDirectory& left, const ErasureDirectory& right) {
                         return left.name.size() > right.name.size();
                     });
    for (const auto& directory : directories) removeErasureDirectory(directory, session);

    for (const auto& name : names(session)) {
        if (name != redoLogName && name != scratchName && name != checkpointName) unsafe();
    }
    if (!contains(session, checkpointName)) {
        if (contains(session, scratchName)) {
            const auto scratch = checkpointScratch(session, scratchName, redo.checkpoint);
            if (scratch.data != redo.checkpoint) unlink(session, scratch.leaf);
        }
        if (!contains(session, scratchName)) (void)create(session, scratchName, redo.checkpoint);
        const auto scratch = read(session, scratchName, kMaximumGenerationBytes, false);
        if (scratch.data != redo.checkpoint) unsafe();
        reach(CompactionPoint::at(CompactionPoint::Case::checkpointTemporaryDurable));
        publish(session, scratchName, checkpointName, scratch.leaf);
        reach(CompactionPoint::at(CompactionPoint::Case::checkpointPublished));
    }
    const auto checkpoint = read(session, checkpointName, kMaximumGenerationBytes, false);
    if (checkpoint.data != redo.checkpoint) unsafe();
    const auto remaining = names(session);
    if (remaining != std::vector<std::string>{checkpointName, redoLogName} &&
        remaining != std::vector<std::string>{redoLogName, checkpointName}) {
        unsafe();
    }
    const auto generation = decodeGeneration(checkpoint.data);
    if (generation.parent) invalidGraph();
    session.validate(true);
    syncDirectory(session.descriptor());
    session.validate(true);
    reach(CompactionPoint::at(CompactionPoint::Case::checkpointReadBack));
    unlink(session, marker.leaf);
    reach(CompactionPoint::at(CompactionPoint::Case::markerRemoved));

    const auto result = snapshot(session);
    if (result.generations != 1 || result.tip != digest(redo.checkpoint) || result.data != generation.settings) {
        throw AccountQueueSettingsPersistenceError(AccountQueueSettingsPersistenceError::Case::writeNotConfirmed);
    }
}

} // namespace tessory::foundation
