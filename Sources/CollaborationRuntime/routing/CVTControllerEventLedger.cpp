/*
 * Builds normalised events and records each distinct one once. Ingestion rebuilds the given event
 * through its factory, derives a key from the result, and extends the ordered list only if the key
 * set took that key, so the set and the list grow together.
 */
#include "CollaborationRuntime/routing/CVTControllerEventLedger.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

namespace tessory::collaboration {

CVTControllerEvent CVTControllerEvent::userTurn(std::string_view id, std::string_view intentDigest) {
    return {UserTurn{entryText(id), entryText(intentDigest)}};
}

CVTControllerEvent CVTControllerEvent::workerCompletion(std::string_view key) {
    return {WorkerCompletion{entryText(key)}};
}

bool CVTControllerEventLedger::ingest(const CVTControllerEvent& given) {
    // An event built field by field enters here.
    CVTControllerEvent event = std::visit(
        [](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            // Going through the factory again gives hand-built events the same text form;
            // otherwise two encodings of one identifier would yield two keys.
            if constexpr (std::is_same_v<Payload, CVTControllerEvent::UserTurn>) {
                return CVTControllerEvent::userTurn(payload.id, payload.intentDigest);
            } else {
                return CVTControllerEvent::workerCompletion(payload.key);
            }
        },
        given.value);
    auto key = std::visit(
        [](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, CVTControllerEvent::UserTurn>) {
                return "turn:" + payload.id;
            } else {
                return "completion:" + payload.key;
            }
        },
        event.value);
    // The insertion is also the duplicate test. A repeated turn with a different digest is
    // refused, and the first event stays unchanged.
    if (!keys_.insert(std::move(key)).second) return false;
    orderedEvents_.push_back(std::move(event));
    return true;
}

} // namespace tessory::collaboration
