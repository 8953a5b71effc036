#pragma once
// The read-only picture of the ChatGPT account seats the local seat registry
// knows: at most eight seats with their label, plan and activity texts,
// whether each is preferred for new tasks and how many tasks are bound to it.
// Nothing here writes, switches, rotates or reads an account live: every flag
// that would say so is false.
//
// `project` is the pure part of a read: it is handed what the registry holds
// and a way to read one seat's stored status, and builds the picture. The
// texts have no English entries and stand as they are in both languages.
// Pure; any thread.

#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatStatus.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class AccountSeatSurfaceStatus { verified, awaitingAuthoritativeRead, recoveryRequired, unavailable };

struct AccountSeatPreferenceSelectionTarget {
    std::string seatID;
    friend bool operator==(const AccountSeatPreferenceSelectionTarget&,
                           const AccountSeatPreferenceSelectionTarget&) = default;
};

struct AccountSeatSurfaceItem {
    std::int64_t id = 0;
    std::string displayLabel;
    AccountSeatSurfaceStatus status = AccountSeatSurfaceStatus::unavailable;
    std::string planLabel;
    std::string activityLabel;
    bool isPreferred = false;
    std::int64_t boundTaskCount = 0;
    std::optional<AccountSeatPreferenceSelectionTarget> preferenceSelectionTarget;

    friend bool operator==(const AccountSeatSurfaceItem&, const AccountSeatSurfaceItem&) = default;
};

struct AccountSeatPoolSurfaceProjection {
    std::vector<AccountSeatSurfaceItem> items;
    std::int64_t registeredSeatCount = 0;
    std::int64_t overflowCount = 0;
    std::string sourceLabel;
    bool readOnly = true;
    bool liveAccountReadPerformed = false;
    bool switchingEnabled = false;
    bool automaticQuotaRotationEnabled = false;
    bool mutationEnabled = false;
    bool futureTaskPreferenceSelectionEnabled = false;

    friend bool operator==(const AccountSeatPoolSurfaceProjection&, const AccountSeatPoolSurfaceProjection&) = default;

    static AccountSeatPoolSurfaceProjection productionUnavailable();
};

// What one read of the registry holds.
struct AccountSeatRegistryFacts {
    struct Seat {
        std::string seatID;
        std::string label;
        std::string integrationID;
        bool registered = false;
    };
    std::vector<Seat> seats;
    // The seat of every task binding.
    std::vector<std::string> taskBindingSeatIDs;
    std::optional<std::string> preferredSeatID;
};

// One seat's stored status, as its store answered.
struct AccountSeatStatusReading {
    enum class Outcome { loaded, unavailable, recoveryRequired, futureUnsupported, storageUnavailable };
    Outcome outcome = Outcome::storageUnavailable;
    bool verified = false;
    // The read's time minus the status's observation time.
    double ageSeconds = 0;
    storage::ChatGPTAccountSeatPlan plan = storage::ChatGPTAccountSeatPlan::unknown;
};

class AccountSeatPool {
public:
    AccountSeatPool() = delete;

    static constexpr std::size_t kMaximumItems = 8;
    static constexpr double kStatusFreshSeconds = 300;
    static constexpr std::int64_t kMaximumShownTaskCount = 999;

    static AccountSeatPoolSurfaceProjection
    project(const AccountSeatRegistryFacts& registry,
            const std::function<AccountSeatStatusReading(const AccountSeatRegistryFacts::Seat&)>& readStatus);

    static std::string activityLabel(bool isPreferred, std::int64_t boundTaskCount);
    static std::pair<AccountSeatSurfaceStatus, std::string> status(const AccountSeatStatusReading& reading);
};

} // namespace tessory::app
