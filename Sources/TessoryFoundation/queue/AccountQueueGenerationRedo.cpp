// Validation of a redo record against the store it is meant for: every rule
// that keeps recovery from removing anything but the store's own files.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

namespace {

constexpr std::size_t kMaximumDirectories = 32'768;

// Each neighbour pair must satisfy "less than", so one pass refuses wrong order and repeats alike:
// for a, b, b the comparison at index 2 fails because b is not less than b. Lists of zero or one
// item pass, since the loop starts at 1.
template <class T, class Name>
bool strictlyAscending(const std::vector<T>& items, Name&& nameOf) {
    for (std::size_t index = 1; index < items.size(); ++index) {
        if (!(nameOf(items[index - 1]) < nameOf(items[index]))) return false;
    }
    return true;
}

// Empty pieces are dropped and all but the last are joined again: "L/s/f" gives "L/s", while a
// name without a slash gives an empty string.
std::string parentPath(const std::string& name) {
    std::vector<std::string> pieces;
    for (auto& piece : splitKeepingEmpty(name)) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    std::string parent;
    for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
        if (index > 0) parent += "/";
        parent += pieces[index];
    }
    return parent;
}

// A recorded identity as the requirement check reads it.
platform::FileIdentity recorded(const DirectoryIdentity& identity, std::uint64_t links = 1, std::int64_t size = 0) {
    platform::FileIdentity file;
    file.device = identity.device;
    file.inode = identity.inode;
    file.uid = identity.uid;
    file.mode = identity.mode;
    // A recorded directory carries neither value, so it passes with the defaults of one link and
    // size 0; leaves hand in both from their signature.
    file.links = links;
    file.size = size;
    return file;
}

} // namespace

// Judges the record alone: apart from the session's root identity, nothing is looked up on disk.
// Whether the listed files still match is for the caller to establish, as recover does by reading
// each leaf before it unlinks anything.
void AccountQueueGenerationStore::validate(const Redo& redo, Session& session) const {
    if (redo.version != 1) unsafe();
    // During recovery a differing device or inode has already ended as foreignRedoLog. A pending
    // marker met by a snapshot has had no such check and is refused here.
    if (redo.root != session.rootIdentity()) unsafe();
    if (redo.oldTip && !isDigestText(*redo.oldTip)) unsafe();
    if (redo.inventory.size() > kMaximumTreeFiles) unsafe();
    {
        std::set<std::string> seen;
        for (const auto& leaf : redo.inventory) {
            if (!seen.insert(leaf.name).second) unsafe();
        }
    }
    if (redo.checkpoint.empty() || redo.checkpoint.size() > kMaximumGenerationBytes) unsafe();

    // Without a directory list the record describes a flat store, so a leaf name containing a
    // slash would point into a directory that nothing accounts for.
    if (!redo.directories) {
        if (std::any_of(redo.inventory.begin(), redo.inventory.end(),
                        [](const Leaf& leaf) { return leaf.name.find('/') != std::string::npos; })) {
            unsafe();
        }
    } else {
        const auto& directories = *redo.directories;
        if (directories.empty() || directories.size() > kMaximumDirectories) unsafe();
        if (!strictlyAscending(directories, [](const ErasureDirectory& directory) { return directory.name; })) unsafe();
        std::set<std::string> directoryNames;
        for (const auto& directory : directories) {
            // One part names a layout directory, two parts a segment inside it. Empty pieces are
            // kept, so "L/" counts as two parts and its empty second part still has to pass as a
            // segment name.
            const auto parts = splitKeepingEmpty(directory.name);
            if (parts.size() != 1 && parts.size() != 2) unsafe();
            // The parsers serve only as checks here. Their store errors are caught so that a
            // malformed name ends like every other broken rule in this block.
            try {
                (void)Layout::parse(parts[0]);
                if (parts.size() == 2) (void)segmentOrdinal(parts[1]);
            } catch (const AccountQueueGenerationStoreError&) {
                unsafe();
            }
            const auto& identity = directory.identity;
            if (!platform::meetsRequirement(recorded(identity),
                                            {.kind = platform::FileKind::directory,
                                             .forbiddenPermissions = platform::kNoForeignAccessPermissions})) {
                unsafe();
            }
            directoryNames.insert(directory.name);
        }
        // A leaf "L/s/f" needs "L/s" among the recorded directories.
        for (const auto& leaf : redo.inventory) {
            if (leaf.name.find('/') != std::string::npos && !directoryNames.contains(parentPath(leaf.name))) unsafe();
        }
    }

    // The checkpoint starts a new chain and so may not name a parent. Encoding it again must give
    // the same bytes, because its file name is the digest of exactly those bytes.
    const auto checkpoint = decodeGeneration(redo.checkpoint);
    if (checkpoint.parent || encode(checkpoint) != redo.checkpoint) invalidGraph();

    if (!strictlyAscending(redo.inventory, [](const Leaf& leaf) { return leaf.name; })) unsafe();
    std::size_t documents = 0;
    for (const auto& leaf : redo.inventory) {
        if (isGenerationDocumentName(lastComponent(leaf.name))) ++documents;
    }
    // The generation limit holds for a flat store only; a segmented one goes past it by design.
    // The subtraction below cannot wrap, as documents counts a subset of the inventory.
    if (!redo.directories && static_cast<std::int64_t>(documents) > maximumGenerations_) unsafe();
    if (redo.inventory.size() - documents > kMaximumPendingFiles) unsafe();
    // The old tip has to be among the files to be removed. Only the last component is compared,
    // because the tip may lie in a segment directory.
    if (redo.oldTip) {
        const std::string tipName = *redo.oldTip + std::string(kDocumentSuffix);
        if (std::none_of(redo.inventory.begin(), redo.inventory.end(),
                         [&](const Leaf& leaf) { return lastComponent(leaf.name) == tipName; })) {
            unsafe();
        }
    }

    // A leaf bearing the checkpoint's own name would make recovery unlink, as an old entry, the
    // very file that has to survive.
    const std::string checkpointName = digest(redo.checkpoint) + std::string(kDocumentSuffix);
    for (const auto& leaf : redo.inventory) {
        const auto& signature = leaf.signature;
        const auto& identity = signature.identity;
        const bool document = isGenerationDocumentName(lastComponent(leaf.name));
        // Generation documents keep their own mode; everything else is exactly 0600.
        platform::FileRequirement requirement{.forbiddenPermissions = platform::kNoForeignAccessPermissions,
                                              .singleLink = true,
                                              .minimumSize = 1,
                                              .maximumSize = static_cast<std::int64_t>(kMaximumFileBytes)};
        if (!document) requirement.exactPermissions = 0600;
        if (!validErasurePath(leaf.name) || leaf.name == checkpointName || !isDigestText(leaf.sha256) ||
            !platform::meetsRequirement(recorded(identity, signature.links, signature.size), requirement)) {
            unsafe();
        }
    }
}

} // namespace tessory::foundation
