/*
 * Converts a version 0 ledger, two unordered lists of requests and receipts, into a version 1
 * ledger whose events form a chain. The JSON coding only moves fields; the rules are applied in
 * transform. It first checks roots and identifiers, then groups and sorts receipts by request,
 * merges both lists by time, and finally appends each item to a fresh ledger, which applies its
 * own consent and ordering rules.
 */
#include "TessoryFoundation/consent/DurableConsentV0ToV1Migrator.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tessory::foundation {

nlohmann::json JsonCoding<DurableConsentLedgerV0Snapshot>::encode(const DurableConsentLedgerV0Snapshot& snapshot) {
    return nlohmann::json{{"schemaVersion", snapshot.schemaVersion},
                          {"rootReferenceID", encodeJson(snapshot.rootReferenceID)},
                          {"requests", encodeJson(snapshot.requests)},
                          {"receipts", encodeJson(snapshot.receipts)}};
}

// The version is read but not judged here, so a snapshot with another number decodes and is
// refused later by transform with notV0.
DurableConsentLedgerV0Snapshot JsonCoding<DurableConsentLedgerV0Snapshot>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto requests = decodeMember<std::vector<StorageConsentRequest>>(object, "requests");
    auto receipts = decodeMember<std::vector<StorageConsentReceipt>>(object, "receipts");
    return {schemaVersion, std::move(root), std::move(requests), std::move(receipts)};
}

namespace DurableConsentV0ToV1Migrator {

namespace {

using Error = ConsentMigrationError;

// One item in the merge; exactly one of the two pointers is set. They point into the snapshot
// passed to transform, which must outlive the node.
struct Node {
    FoundationDate time;
    std::string stableID;
    const StorageConsentRequest* request = nullptr;
    const StorageConsentReceipt* receipt = nullptr;
};

// The prefix takes part in ordering: at equal times "receipt:" sorts before "request:", so a
// receipt already released goes ahead of a request issued at the same moment.
Node requestNode(const StorageConsentRequest& request) {
    return {request.issuedAt(), "request:" + request.requestID().rawValue(), &request, nullptr};
}

Node receiptNode(const StorageConsentReceipt& receipt) {
    return {receipt.decidedAt(), "receipt:" + receipt.receiptID().rawValue(), nullptr, &receipt};
}

// Ties on time fall back to the identifier text, which keeps the result independent of the order
// of the input lists.
bool smaller(const Node& left, const Node& right) {
    if (left.time != right.time) return left.time < right.time;
    return left.stableID < right.stableID;
}

} // namespace

DurableStorageConsentLedger transform(const DurableConsentLedgerV0Snapshot& snapshot) {
    if (snapshot.schemaVersion != 0) throw Error(Error::Case::notV0);
    for (const auto& request : snapshot.requests) {
        if (request.rootReference().id() != snapshot.rootReferenceID) throw Error(Error::Case::wrongRoot);
    }
    for (const auto& receipt : snapshot.receipts) {
        if (receipt.rootReferenceID() != snapshot.rootReferenceID) throw Error(Error::Case::wrongRoot);
    }

    // Doubles as the duplicate check: a repeated request identifier is an error even when both
    // requests are identical.
    std::unordered_map<std::string, const StorageConsentRequest*> requestsByID;
    for (const auto& request : snapshot.requests) {
        if (!requestsByID.emplace(request.requestID().rawValue(), &request).second) {
            throw Error(Error::Case::invalidConsentGraph);
        }
    }
    std::unordered_map<std::string, std::vector<const StorageConsentReceipt*>> groups;
    // Receipts of two requests sharing an identifier would make the merge
    // drop one request's remaining receipts (a revocation could vanish).
    std::unordered_map<std::string, std::string> requestOfReceipt;
    for (const auto& receipt : snapshot.receipts) {
        const auto& requestID = receipt.requestID().rawValue();
        // A receipt whose request is absent could never be released by the merge below, so it is
        // refused here instead of being lost.
        if (!requestsByID.contains(requestID)) throw Error(Error::Case::invalidConsentGraph);
        const auto [owner, inserted] = requestOfReceipt.emplace(receipt.receiptID().rawValue(), requestID);
        // The same receipt identifier twice under one request passes this test; the ledger decides
        // at append time whether the second is a duplicate or a conflict.
        if (!inserted && owner->second != requestID) throw Error(Error::Case::invalidConsentGraph);
        groups[requestID].push_back(&receipt);
    }
    for (auto& [requestID, group] : groups) {
        std::stable_sort(group.begin(), group.end(), [](const auto* left, const auto* right) {
            if (left->decidedAt() != right->decidedAt()) return left->decidedAt() < right->decidedAt();
            return left->receiptID().rawValue() < right->receiptID().rawValue();
        });
    }

    std::vector<const StorageConsentRequest*> remaining;
    for (const auto& request : snapshot.requests) remaining.push_back(&request);
    std::stable_sort(remaining.begin(), remaining.end(), [](const auto* left, const auto* right) {
        if (left->issuedAt() != right->issuedAt()) return left->issuedAt() < right->issuedAt();
        return left->requestID().rawValue() < right->requestID().rawValue();
    });

    // Holds at most one receipt per request, the earliest not yet placed. A receipt enters only
    // after its request or its predecessor in the group has been taken.
    std::vector<Node> frontier;
    std::unordered_map<std::string, std::size_t> nextReceipt;
    std::vector<Node> order;
    // Takes the smallest available item each round. With request A at 1, its receipts at 4 and 9,
    // and request B at 6, the order is A, 4, B, 9. A receipt dated before its own request still
    // follows it, so times run backwards there and the ledger refuses the append.
    while (!remaining.empty() || !frontier.empty()) {
        std::optional<Node> chosen;
        for (const auto& node : frontier) {
            if (!chosen || smaller(node, *chosen)) chosen = node;
        }
        for (const auto* request : remaining) {
            const auto node = requestNode(*request);
            if (!chosen || smaller(node, *chosen)) chosen = node;
        }
        order.push_back(*chosen);
        if (chosen->request) {
            const auto& requestID = chosen->request->requestID();
            std::erase_if(remaining, [&](const auto* request) { return request->requestID() == requestID; });
            const auto group = groups.find(requestID.rawValue());
            if (group != groups.end() && !group->second.empty()) {
                frontier.push_back(receiptNode(*group->second.front()));
                // Index of the next receipt to release; the first one, index 0, has just gone into
                // the frontier.
                nextReceipt[requestID.rawValue()] = 1;
            }
        } else {
            const auto& receiptID = chosen->receipt->receiptID();
            std::erase_if(frontier,
                          [&](const Node& node) { return node.receipt && node.receipt->receiptID() == receiptID; });
            const auto& requestID = chosen->receipt->requestID().rawValue();
            const auto index = nextReceipt[requestID];
            const auto& group = groups[requestID];
            if (group.size() > index) {
                frontier.push_back(receiptNode(*group[index]));
                nextReceipt[requestID] = index + 1;
            }
        }
    }

    DurableStorageConsentLedger ledger(snapshot.rootReferenceID);
    try {
        for (std::size_t position = 0; position < order.size(); ++position) {
            const auto& node = order[position];
            std::optional<DomainID<EventDomain>> parent;
            // Parent and sequence come from what the ledger holds, not from the previous node,
            // because an append that reports a duplicate adds no event. If the third of four items
            // is a duplicate, the events are numbered 1, 2, 4 in their identifiers but 1, 2, 3 in
            // sequence.
            if (!ledger.events().empty()) parent = ledger.events().back().eventID();
            DurableConsentEventPayload payload =
                node.request ? DurableConsentEventPayload{*node.request} : DurableConsentEventPayload{*node.receipt};
            (void)ledger.append(DurableConsentLedgerEvent(
                DomainID<EventDomain>("consent-migration-event-" + std::to_string(position + 1)),
                snapshot.rootReferenceID, ledger.events().size() + 1, std::move(parent), node.time, node.time,
                std::move(payload)));
        }
    } catch (...) {
        // Whatever is thrown while events are built or appended leaves as this single error, which
        // keeps the ledger's own error type from reaching the caller.
        throw Error(Error::Case::invalidConsentGraph);
    }
    return ledger;
}

} // namespace DurableConsentV0ToV1Migrator

} // namespace tessory::foundation
