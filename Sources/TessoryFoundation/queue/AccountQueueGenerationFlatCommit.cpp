// The flat commit: one generation document appended to the chain in the store
// directory, written under a ".pending-" name, made durable and published
// under its digest name without replacing anything. An identical pending copy
// left by an interrupted attempt is verified and published instead of writing
// the document again.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include <algorithm>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

void AccountQueueGenerationStore::flatCommit(Session& session, const platform::Bytes& data,
                                             const std::optional<platform::Bytes>& expecting) {
    const auto before = snapshot(session);
    if (before.data != expecting) changedExternally();
    if (before.generations >= maximumGenerations_) fail(StoreCase::capacity);

    const auto document = encode(Generation{1, before.tip, data});
    const auto documentDigest = digest(document);

    std::vector<Leaf> candidates;
    for (const auto& leaf : before.inventory) {
        if (canonicalUUIDSuffix(leaf.name, kPendingPrefix) && leaf.sha256 == documentDigest) candidates.push_back(leaf);
    }
    auto inventory = before.inventory;
    Leaf written;
    if (candidates.empty()) {
        written = create(session, std::string(kPendingPrefix) + platform::Uuid::random().uuidString(), document);
        inventory.push_back(written);
    } else {
        for (const auto& candidate : candidates) {
            const auto contents = read(session, candidate.name, kMaximumGenerationBytes, false);
            if (contents.leaf != candidate || contents.data != document) changedExternally();
        }
        assertInventory(session, inventory);
        for (std::size_t index = 1; index < candidates.size(); ++index) {
            unlink(session, candidates[index]);
            std::erase_if(inventory, [&](const Leaf& leaf) { return leaf.name == candidates[index].name; });
            reach(CompactionPoint::ordinaryDuplicateRemoved(static_cast<std::int64_t>(index - 1)));
        }
        written = candidates.front();
    }
    reach(CompactionPoint::at(CompactionPoint::Case::ordinaryTemporaryDurable));
    assertInventory(session, inventory);
    publish(session, written.name, documentDigest + std::string(kDocumentSuffix), written);
    reach(CompactionPoint::at(CompactionPoint::Case::ordinaryPublished));

    const auto after = snapshot(session);
    if (after.tip != documentDigest || after.data != data) changedExternally();
}

} // namespace tessory::foundation
