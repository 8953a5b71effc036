#pragma once
// The decisions of the login observations, as functions over values: which
// saved accounts the desktop display is matched against, when a display
// profile needs its e-mail read, why no match can be shown, how long a shown
// match lives, the command line's read intervals, and the guards of the
// automatic import of the command line's login.
//
// Pure apart from the two catalogue and failure upkeeps, which change only the
// fields passed in. Main thread, like those fields.

#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/GUIDisplayFields.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// The field groups the guard of the automatic import reads.
struct CachedCLIImportGuardFields {
    PublicationFields& publication;
    SavedAccountFields& saved;
    ImportLedgerFields& ledger;
    OperationFields& operations;
    UpdateGateFields& updateGate;
    CachedCLIImportFields& cachedCLIImport;

    // The groups of the facade's whole field set, or of a test's.
    template <class Whole>
    static CachedCLIImportGuardFields of(Whole&& whole) {
        return {whole.publication, whole.saved, whole.ledger, whole.operations, whole.updateGate, whole.cachedCLIImport};
    }
};

// ---- the desktop application's displayed account ----

inline constexpr double kDisplayProfileRefreshSeconds = 3600;
inline constexpr double kDisplayProfileLifetimeSeconds = 3690;
inline constexpr double kDisplayMatchLifetimeSeconds = 3;

// One subject per saved account, in ascending seat order.
std::vector<ChatGPTDisplaySubject> currentGUIDisplaySubjects(const std::map<SeatID, ZudoRerazAccount>& accounts,
                                                             const std::map<SeatID, std::uint64_t>& epochs,
                                                             const std::string& namespace_);

// Forgets e-mail read failures of seats whose saved account changed (compared
// as sorted-key JSON) or is gone.
void forgetStaleDisplayProfileFailures(GUIDisplayFields& gui, const std::map<SeatID, ZudoRerazAccount>& accounts);

// Installs `current` as the catalogue when it differs; true when it changed
// (the revision is renewed and what belonged to changed subjects is dropped;
// the caller clears the shown match).
bool replaceGUIDisplayCatalog(GUIDisplayFields& gui, const std::vector<ChatGPTDisplaySubject>& current);

// Why no account can be matched because of the e-mail profiles: a missing
// profile whose read was refused (held) or failed; nothing otherwise.
std::optional<ChatGPTDisplayUnavailable> displayProfileFailureReason(const GUIDisplayFields& gui,
                                                                     platform::WallTime now);

bool subjectNeedsEmailRead(const ChatGPTDisplaySubject& subject, const GUIDisplayFields& gui,
                           const std::set<SeatID>& verifiedSeatIDs, platform::WallTime now);

// The life left to a match observed at `observedAt`: above 0 and at most 3 s,
// or nothing when the observation lies in the future or is 3 s old or more.
std::optional<platform::WallTime::duration> remainingMatchLife(platform::WallTime observedAt, platform::WallTime now);

// An observation of the e-mail in the profile menu or the account settings of
// a known workspace, under the captured catalogue revision.
bool observationIsScopedToIdentity(const ChatGPTDisplayObservation& observation,
                                   const platform::Uuid& capturedRevision);

// ---- the command line's account ----

enum class CLIReaderKind { defaultIdentity, sharedDisplay, query };

// Seconds between reads: 5 for the default-identity reader, 60 for the others.
double cliReadInterval(CLIReaderKind kind);

// The wait before the next read after a failure: shortly after the desktop
// application launched, while its shared display worker is not ready, 1 s
// (under 15 s of age) or 5 s (under 300 s); otherwise the reader's interval.
double cliRetryInterval(double readInterval, std::optional<platform::WallTime> hostLaunchedAt, bool workerNotReady,
                        platform::WallTime now);

// ---- the automatic import of the command line's login ----

// The facts besides the fields the scheduling guards read.
struct CachedCLIImportGuardFacts {
    bool unresolvedRebind = false;
    bool switcherHoldsRecovery = false;
};

// Whether a scheduling task may be queued now.
bool cachedCLIImportMayBeScheduled(const CachedCLIImportGuardFields& fields, const CachedCLIImportGuardFacts& facts);

// An observation at most 90 s old and not from the future.
bool cachedCLIObservationIsFresh(platform::SwiftDate observedAt, platform::SwiftDate now);

// Signed in to a workspace with an e-mail address.
bool cachedCLIObservationIsImportable(const boundary::CodexCLIAccountMetadata& observation);

// The account formed from the command line's cached login.
ZudoRerazAccount accountFromCachedLogin(const storage::DesktopCachedLoginGrant& captured);

// A record of an automatic import or an external current-login
// synchronisation that was committed cleanly in `namespace_` by `owner`.
bool committedCachedCLIHistory(const ZudoRerazPendingImport& record, const std::string& namespace_,
                               const std::string& owner);

} // namespace tessory::app

namespace tessory::app {

// What one read of the command line's account was started under.
struct CLIMetadataReadCapture {
    platform::Uuid epoch;
    std::string namespace_;
    std::optional<ChatGPTDisplayInstance> host{};
    CLIReaderKind kind = CLIReaderKind::query;
    double interval = 60;
    std::vector<ChatGPTDisplaySubject> subjects{};
    std::map<SeatID, ZudoRerazAccount> accounts{};
    std::map<SeatID, std::uint64_t> epochs{};
};

} // namespace tessory::app
