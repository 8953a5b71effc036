#pragma once
// The controller's accepted events, each once, in the order accepted. A user
// turn is keyed "turn:" + its identifier (its digest takes no part), a worker
// completion "completion:" + its delivery key, so the two kinds never meet.
// Keys are held in NFC (CVTEntryText). Only grows; a repeat is answered false,
// never by an error. A value; its one owner serialises calls.

#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tessory::collaboration {

struct CVTControllerEvent {
    struct UserTurn {
        std::string id;
        std::string intentDigest;
        friend bool operator==(const UserTurn&, const UserTurn&) = default;
    };
    struct WorkerCompletion {
        // A stable delivery key.
        std::string key;
        friend bool operator==(const WorkerCompletion&, const WorkerCompletion&) = default;
    };

    std::variant<UserTurn, WorkerCompletion> value;

    static CVTControllerEvent userTurn(std::string_view id, std::string_view intentDigest);
    static CVTControllerEvent workerCompletion(std::string_view key);

    friend bool operator==(const CVTControllerEvent&, const CVTControllerEvent&) = default;
};

class CVTControllerEventLedger {
public:
    CVTControllerEventLedger() = default;

    const std::vector<CVTControllerEvent>& orderedEvents() const noexcept { return orderedEvents_; }

    // True when accepted, false for an event whose key was accepted before.
    bool ingest(const CVTControllerEvent& event);

private:
    std::vector<CVTControllerEvent> orderedEvents_;
    std::unordered_set<std::string> keys_;
};

} // namespace tessory::collaboration
