#pragma once
// The small records the account controller keeps in its fields: who a binding
// read was about, what a card last showed, the clicks and refresh requests
// waiting behind running work, and the contexts of imports and removals in
// progress. Plain values with memberwise equality; none is stored on disk.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCachedLoginGrant.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginCandidate.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

using SeatID = std::string;
// Seconds of system uptime: durations that must not jump with the wall clock.
using UptimeSeconds = double;

// Whose login a binding read looked at; a result counts only while the seat
// still has this subject.
struct BindingReadSubject {
    std::string namespace_;
    std::uint64_t epoch = 0;
    std::optional<platform::Uuid> bindingID;
    std::string credentialWitness;

    friend bool operator==(const BindingReadSubject&, const BindingReadSubject&) = default;
};

// The plan last observed for a seat, and under which binding.
struct MembershipObservation {
    std::string namespace_;
    std::optional<platform::Uuid> bindingID;
    std::uint64_t epoch = 0;
    std::string plan;
    platform::WallTime observedAt;

    friend bool operator==(const MembershipObservation&, const MembershipObservation&) = default;
};

// A card's request to be refreshed, waiting for the running refresh.
struct CardRefreshIntent {
    SeatID seatID;
    std::uint64_t epoch = 0;
    std::optional<platform::Uuid> bindingID;
    std::string namespace_;

    friend bool operator==(const CardRefreshIntent&, const CardRefreshIntent&) = default;
};

// A card click that waits for the running refresh before it switches.
struct PendingSwitchClick {
    ZudoRerazAccount account;
    std::string namespace_;
    std::uint64_t epoch = 0;
    platform::Uuid refresh;
    platform::WallTime clickedAt;
    UptimeSeconds uptime = 0;
};

// A desktop click queued behind a running operation.
struct DesktopClick {
    platform::Uuid nonce;
    SeatID seatID;
    std::optional<platform::Uuid> binding;
    std::string namespace_;
    UptimeSeconds uptime = 0;

    friend bool operator==(const DesktopClick&, const DesktopClick&) = default;
};

// A login the desktop application shows that no saved seat holds.
struct SharedDesktopDiscovery {
    struct Identity {
        std::string userID;
        std::string workspaceID;

        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct Subject {
        ChatGPTDisplayInstance host;
        Identity identity;

        friend bool operator==(const Subject&, const Subject&) = default;
    };

    platform::Uuid id;
    Subject subject;

    friend bool operator==(const SharedDesktopDiscovery&, const SharedDesktopDiscovery&) = default;
};

// The authorization update being prepared for one saved seat.
struct AuthorizationUpdateIntent {
    platform::Uuid id;
    ZudoRerazAccount old;
    ZudoRerazAccount expected;
    ChatGPTAuthorizationUpdateAdmission admission;
    std::string otherGeneration;
    std::string namespace_;
    std::optional<ZudoRerazPendingImport> continuation;
    std::set<platform::Uuid> continuationIDs;
};

// What a cached import of the command line's login was started from.
struct CachedCLIImportContext {
    boundary::CodexCLIAccountMetadata metadata;
    storage::DesktopLoginCandidate candidate;
    storage::DesktopCachedLoginGrant captured;
    std::string namespace_;
    platform::Uuid metadataEpoch;
    std::uint64_t seatEpoch = 0;

    friend bool operator==(const CachedCLIImportContext&, const CachedCLIImportContext&) = default;
};

struct ExternalCurrentSyncContext {
    CachedCLIImportContext source;
    ZudoRerazAccount expected;
    platform::Uuid refreshGeneration;
};

// A removal of a cached failure in progress, with everything needed to roll it
// back: the survivors, the catalog, the queue bytes and the preferences as
// they were (an absent value: the key was not set).
struct CachedFailureRemoval {
    // Defined in the source file, so a file that copies the record does
    // not compile its members' copies again.
    CachedFailureRemoval();
    CachedFailureRemoval(const CachedFailureRemoval&);
    CachedFailureRemoval(CachedFailureRemoval&&) noexcept;
    CachedFailureRemoval& operator=(const CachedFailureRemoval&);
    CachedFailureRemoval& operator=(CachedFailureRemoval&&) noexcept;
    ~CachedFailureRemoval();

    ZudoRerazPendingImport removed;
    std::vector<ZudoRerazPendingImport> survivors;
    std::vector<ZudoRerazAccount> catalog;
    std::optional<platform::Bytes> queueBytes;
    std::map<std::string, std::optional<platform::UserDefaultsValue>> preferences;
    std::string namespace_;
    std::map<SeatID, std::uint64_t> epochs;
};

enum class DisplayProfileReadFailure { unavailable, held };

// The namespace, binding and epoch under which a seat's quota readings are
// withheld from display.
struct WithheldQuotaBinding {
    std::string namespace_;
    std::optional<platform::Uuid> bindingID;
    std::uint64_t epoch = 0;

    friend bool operator==(const WithheldQuotaBinding&, const WithheldQuotaBinding&) = default;
};

// The saved accounts against which the last command-line display match was
// accepted.
struct CLIDisplayAcceptedCatalog {
    std::map<SeatID, ZudoRerazAccount> accounts;
    std::map<SeatID, std::uint64_t> epochs;
    std::optional<SeatID> matchedSeatID;

    friend bool operator==(const CLIDisplayAcceptedCatalog&, const CLIDisplayAcceptedCatalog&) = default;
};

} // namespace tessory::app
