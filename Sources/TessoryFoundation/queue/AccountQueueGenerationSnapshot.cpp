// Snapshots: the verified picture of the store tree that writing operations
// start from and confirm their result with. Every file is read and hashed, the
// flat chain is checked in full, and the tree is proven unchanged by reading
// every file again (assertInventory).

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

namespace {

// Validation of a redo record accepts its leaves only in strictly ascending name order, which is
// the order produced here.
void sortByName(std::vector<Leaf>& leaves) {
    std::sort(leaves.begin(), leaves.end(), [](const Leaf& left, const Leaf& right) { return left.name < right.name; });
}

// Requires names in ascending order; on an unsorted list the binary search could miss a name that
// is present.
bool listed(const std::vector<std::string>& sortedNames, const std::string& name) {
    return std::binary_search(sortedNames.begin(), sortedNames.end(), name);
}

} // namespace

// A layout directory in the listing decides which way is taken. For a segmented store the chain is
// checked by segmentedState, while the loop over the tree reads each file once more, including the
// pending ones that segmentedState skips.
AccountQueueGenerationStore::Snapshot AccountQueueGenerationStore::snapshot(Session& session) const {
    const auto entries = names(session);
    const bool segmented = std::any_of(entries.begin(), entries.end(),
                                       [](const std::string& name) { return name.starts_with(kLayoutPrefix); });
    if (!segmented) return flatSnapshot(session);

    const auto state = segmentedState(session.descriptor());
    auto tree = erasureTree(session, std::nullopt);
    std::int64_t generations = 0;
    for (const auto& file : tree.files) {
        if (!validErasurePath(file.name)) unsafe();
        const auto last = lastComponent(file.name);
        const auto contents = read(session, file.name, kMaximumFileBytes, false);
        // Published and pending documents must both decode as generations. Whatever else the tree
        // holds has to be a redo record that is valid for this very store.
        if (isGenerationDocumentName(last) || canonicalUUIDSuffix(last, kPendingPrefix)) {
            (void)decodeGeneration(contents.data);
        } else {
            validate(decodeRedo(contents.data), session);
        }
        // Counts published documents in the root and in all segments, unlike the last count of the
        // segmented state, which covers one directory.
        if (isGenerationDocumentName(last)) ++generations;
    }
    assertInventory(session, tree.files);
    sortByName(tree.files);
    return Snapshot{state.tip, state.data, generations, std::move(tree.files)};
}

// Works in two passes: the first reads and files each entry, the second judges the pending files
// once all published documents are known. After that the chain gives the tip.
AccountQueueGenerationStore::Snapshot AccountQueueGenerationStore::flatSnapshot(Session& session) const {
    const auto entries = names(session);
    // The redo log is carried out by recovery before any snapshot is taken.
    if (listed(entries, std::string(kRedoLogName))) unsafe();

    struct Pending {
        std::string name;
        ReadLeaf contents;
        bool eraseMarker;
    };
    std::map<std::string, Header> headers;
    std::vector<Leaf> inventory;
    std::vector<Pending> pending;

    for (const auto& name : entries) {
        if (isGenerationDocumentName(name)) {
            // Tested before reading: with a maximum of 3, a fourth document ends as a capacity
            // error.
            if (static_cast<std::int64_t>(headers.size()) >= maximumGenerations_) fail(StoreCase::capacity);
            auto contents = read(session, name, kMaximumGenerationBytes, false);
            if (digest(contents.data) + std::string(kDocumentSuffix) != name) invalidGraph();
            const auto generation = decodeGeneration(contents.data);
            // The key is the 64-character digest without its suffix. Only the parent is kept, so
            // the settings of a long history do not pile up in memory.
            headers[name.substr(0, 64)] = Header{generation.parent};
            inventory.push_back(std::move(contents.leaf));
            continue;
        }
        bool eraseMarker = false;
        if (canonicalUUIDSuffix(name, kPendingPrefix)) {
            eraseMarker = false;
        } else if (name.starts_with(kPendingErasePrefix)) {
            if (!canonicalUUIDSuffix(name, kPendingErasePrefix)) unsafe();
            eraseMarker = true;
        } else {
            unsafe();
        }
        if (pending.size() >= kMaximumPendingFiles) fail(StoreCase::capacity);
        auto contents = read(session, name, kMaximumFileBytes, false);
        // The mask strips the file type but keeps the setuid, setgid and sticky bits, so a pending
        // file with any of these set is refused too.
        if ((contents.leaf.signature.identity.mode & 07777) != 0600) unsafe();
        inventory.push_back(contents.leaf);
        pending.push_back(Pending{name, std::move(contents), eraseMarker});
    }

    // Has to wait for the first pass, as a pending document's parent may come later in the listing
    // than the document itself.
    for (const auto& file : pending) {
        if (!file.eraseMarker) {
            const auto generation = decodeGeneration(file.contents.data);
            if (generation.parent && !headers.contains(*generation.parent)) unsafe();
            if (listed(entries, digest(file.contents.data) + std::string(kDocumentSuffix))) unsafe();
        } else {
            const auto redo = decodeRedo(file.contents.data);
            validate(redo, session);
            // The marker's name must carry the same operation id as the record inside it.
            if (std::string(kPendingErasePrefix) + redo.operation.uuidString() != file.name) unsafe();
        }
    }

    // A store without documents is valid: it has no tip and no settings, but pending files may
    // still appear in its inventory.
    if (headers.empty()) {
        session.validate(true);
        sortByName(inventory);
        return Snapshot{std::nullopt, std::nullopt, 0, std::move(inventory)};
    }

    const auto parentOf = [](const Header& header) -> const auto& { return header.parent; };
    const std::optional<std::string> tip = chainTip(headers, parentOf);
    const std::string tipName = *tip + std::string(kDocumentSuffix);
    const auto tipLeaf =
        std::find_if(inventory.begin(), inventory.end(), [&](const Leaf& leaf) { return leaf.name == tipName; });
    if (tipLeaf == inventory.end()) invalidGraph();

    // The tip is read a second time because its settings were not kept in the first pass.
    // Comparing the leaves shows whether it changed between the two reads.
    const auto again = read(session, tipName, kMaximumGenerationBytes, false);
    if (again.leaf != *tipLeaf) changedExternally();
    assertInventory(session, inventory);
    auto generation = decodeGeneration(again.data);
    sortByName(inventory);
    return Snapshot{tip, std::move(generation.settings), static_cast<std::int64_t>(headers.size()),
                    std::move(inventory)};
}

// Comparing the name sets finds files added or removed since the inventory was taken; reading each
// file again finds changed ones. The inventory need not be sorted, since both sides go through
// sets.
void AccountQueueGenerationStore::assertInventory(Session& session, const std::vector<Leaf>& inventory) const {
    const auto tree = erasureTree(session, std::nullopt);
    std::set<std::string> found;
    for (const auto& file : tree.files) found.insert(file.name);
    std::set<std::string> expected;
    for (const auto& leaf : inventory) expected.insert(leaf.name);
    if (found != expected) changedExternally();
    for (const auto& leaf : inventory) {
        if (read(session, leaf.name, kMaximumFileBytes, false).leaf != leaf) changedExternally();
    }
    // Comes last, so that the path is also proven to lead to the same directory after all the
    // reads.
    session.validate(true);
}

} // namespace tessory::foundation
