// The store's directory tree as an erasure sees it: every file read and
// hashed, every layout and segment directory opened through its own locked
// session, and empty directories removed only when they are still exactly the
// ones listed.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"

#include <algorithm>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

AccountQueueGenerationStore::ErasureTree
AccountQueueGenerationStore::erasureTree(Session& session,
                                         const std::optional<std::string>& emptyCheckpointSlot) const {
    ErasureTree tree;
    // The empty prefix and depth 0 stand for the store's own directory, so a top-level file is
    // listed by its bare name.
    visitErasureTree(session, "", 0, emptyCheckpointSlot, tree);
    return tree;
}

void AccountQueueGenerationStore::visitErasureTree(Session& directory, const std::string& prefix, int depth,
                                                   const std::optional<std::string>& emptyCheckpointSlot,
                                                   ErasureTree& tree) const {
    for (const auto& name : names(directory)) {
        const std::string path = prefix + name;
        std::optional<platform::FileIdentity> status;
        try {
            status = platform::identityOfEntry(directory.descriptor(), name);
        } catch (const std::exception&) {
            unsafe();
        }
        if (!status) unsafe();
        if (!status->isDirectory()) {
            if (tree.files.size() >= kMaximumTreeFiles) fail(StoreCase::capacity);
            // Only the one checkpoint slot may hold zero bytes; an empty file at another path is
            // refused by the read.
            const bool mayBeEmpty = emptyCheckpointSlot && path == *emptyCheckpointSlot;
            auto contents = read(directory, name, kMaximumFileBytes, mayBeEmpty);
            // The path replaces the bare name so that unlink can later find the right directory.
            tree.files.push_back(Leaf{path, contents.leaf.signature, std::move(contents.leaf.sha256)});
            continue;
        }
        try {
            // Directories go two levels deep, a layout and then a segment, so a file path has at
            // most three pieces, the limit that relativeParent accepts.
            if (depth == 0) {
                (void)Layout::parse(name);
            } else if (depth == 1) {
                (void)segmentOrdinal(name);
            } else {
                unsafe();
            }
        } catch (const AccountQueueGenerationStoreError&) {
            unsafe();
        }
        auto child = Session::open(directory_ / path, false);
        if (!child) unsafe();
        const auto identity = child->rootIdentity();
        // The child was opened by path, the status taken through the parent's descriptor; equal
        // identities show that both looks found the same directory.
        if (identity != DirectoryIdentity::of(*status)) changedExternally();
        // A parent is listed before its children, and sorting by name keeps that, since a prefix
        // sorts first. Removal has to run from the back, because removeErasureDirectory refuses a
        // directory that still has entries.
        tree.directories.push_back(ErasureDirectory{path, identity});
        visitErasureTree(*child, path + "/", depth + 1, emptyCheckpointSlot, tree);
        child->validate(true);
        directory.validate(true);
        child->release();
    }
}

std::optional<std::vector<AccountQueueGenerationStore::ErasureDirectory>>
AccountQueueGenerationStore::erasureDirectories(Session& session) const {
    auto directories = erasureTree(session, std::nullopt).directories;
    // Finding no directories is told as nullopt, not as an empty list.
    if (directories.empty()) return std::nullopt;
    std::stable_sort(
        directories.begin(), directories.end(),
        [](const ErasureDirectory& left, const ErasureDirectory& right) { return left.name < right.name; });
    return directories;
}

void AccountQueueGenerationStore::removeErasureDirectory(const ErasureDirectory& record, Session& store) const {
    store.validate(true);
    std::optional<Session> parentSession;
    Session* parent = &store;
    if (record.name.find('/') != std::string::npos) {
        parentSession = relativeParent(store, record.name);
        // A missing parent or a missing entry counts as already removed, so a recovery repeated
        // after a crash can pass over it.
        if (!parentSession) return;
        parent = &*parentSession;
    }
    const auto last = lastComponent(record.name);
    const auto status = mapped([&] { return platform::identityOfEntry(parent->descriptor(), last); }, StoreCase::io);
    if (!status) return;
    if (DirectoryIdentity::of(*status) != record.identity) unsafe();

    auto child = Session::open(directory_ / record.name, false);
    if (!child) unsafe();
    if (child->rootIdentity() != record.identity || !names(*child).empty()) changedExternally();
    child->validate(true);
    parent->validate(true);
    // The entry is looked up again right before removal, since the checks above took time in which
    // the name could come to mean another directory.
    const auto again = mapped([&] { return platform::identityOfEntry(parent->descriptor(), last); }, StoreCase::io);
    if (!again || DirectoryIdentity::of(*again) != record.identity) changedExternally();

    const bool removed = mapped([&] { return platform::removeDirectoryAt(parent->descriptor(), last); });
    if (!removed) fail(StoreCase::io);
    parent->validate(true);
    // Flushing the parent makes the removal last through a crash before the caller moves on.
    syncDirectory(parent->descriptor());
    parent->validate(true);
    store.validate(true);
}

} // namespace tessory::foundation
