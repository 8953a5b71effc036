#pragma once
// The refresh pass's state and the synchronous steps of one account step:
// the subject and memory checks, recording a reading, the failure handling
// of each path and the end of the pass. Shared by the pass's sources only.
//
// Main thread only.

#include "AccountController/refresh/RefreshPass.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app::refreshpass {

using Outcome = storage::DiagnosticOutcome;

struct PassState {
    RefreshPassHostLock lock;
    RefreshPassStart start;
    std::stop_token stop;
    bool qualificationBegun = false;
    bool hostQualified = false;
    std::optional<std::string> qualificationToken;
    std::vector<Outcome> outcomes;
};

struct Step {
    SeatID seatID;
    ZudoRerazAccount account;
    std::uint64_t epoch = 0;
    std::string namespace_;
    Outcome outcome = Outcome::skipped;
    // The outcome a profile read returns to.
    Outcome remembered = Outcome::skipped;
    std::shared_ptr<RefreshDiagnosticMutation> mutation = std::make_shared<RefreshDiagnosticMutation>();
    // The saved accounts became unreadable: no further account is visited.
    bool endsPass = false;
};

std::uint64_t epochOf(const std::map<SeatID, std::uint64_t>& epochs, const SeatID& seatID);
bool isErrorCase(const std::exception_ptr& error, ZudoRerazErrorCase errorCase);
std::optional<platform::WallTime> retryNotBefore(const std::exception_ptr& error);
// The controller, or ZudoRerazError(cancelled) once it is gone.
std::shared_ptr<RefreshPassHost> requireHost(const PassState& pass);

// The subject check without the deletion intents and without invalidating.
bool memoryIsCurrent(RefreshPassHost& host, const PassState& pass, const Step& step, const ZudoRerazAccount& account);
// Invalidates the seat's binding read when it fails.
bool subjectIsCurrent(RefreshPassHost& host, const PassState& pass, const Step& step, const ZudoRerazAccount& account);
std::function<bool()> subjectCheck(RefreshPassHost& host, const PassState& pass, const Step& step,
                                   const ZudoRerazAccount& account);
std::function<bool()> memoryCheck(RefreshPassHost& host, const PassState& pass, const Step& step,
                                  const ZudoRerazAccount& account);

void heldFailure(RefreshPassHost& host, const PassState& pass, Step& step, const std::exception_ptr& error);
void ordinaryFailure(RefreshPassHost& host, const PassState& pass, Step& step, const std::exception_ptr& error);
// A reading on each path; true when the profile name is read next.
bool recordHeldReading(RefreshPassHost& host, const PassState& pass, Step& step,
                       const ZudoRerazQuotaObservation& observation);
bool recordOrdinaryReading(RefreshPassHost& host, const PassState& pass, Step& step,
                           const ZudoRerazQuotaObservation& observation);
// The pending name save, then a queue binding for an unbound account; false
// when the step ends here.
bool prepareOrdinaryRotation(RefreshPassHost& host, const PassState& pass, Step& step);
// Whether the ordinary path may read the account once its pending save was
// confirmed against the store; false when the step ends here.
bool confirmPendingSave(RefreshPassHost& host, const PassState& pass, Step& step);

std::vector<SeatID> seatList(RefreshPassHost& host, const RefreshPassStart& start);
bool passMustEnd(RefreshPassHost& host, const PassState& pass, const SeatID& seatID);
void endPass(RefreshPassHost& host, PassState& pass);

} // namespace tessory::app::refreshpass
