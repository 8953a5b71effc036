/*
 * Builds the objects a binding ceremony needs and keeps them consistent with each other, so that a
 * test can start at whichever stage it is about. A world object sets up the seat folder, storage
 * session, host profile, consent and write authorization in its constructor. Its methods then make
 * an admission plan, a workflow plan and a trusted input, and take that input through proposal,
 * confirmation and consumption to an accepted operation. They all draw on one set of times, so the
 * stages fall in the right order without a real clock. A separate clock object serves tests that
 * run the ceremony itself.
 */
#pragma once
// Fixtures of the binding ceremony's tests: a seat with its record store and
// host profile in a temporary folder, the admission and workflow plans of a
// binding, and the confirmation chain from proposal to consumption.

#include "CollaborationBinding/ceremony/ChatGPTAccountBindingCeremonyRuntime.hpp"
#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationDurableStore.hpp"
#include "CollaborationBinding/driver/ChatGPTAccountOperationConfirmationReconciler.hpp"

#include "TessoryAppStorageRuntime/seats/SeatTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tessory::binding::testing {

using namespace storage::seattesting;
using codexintegration::ChatGPTAccountBindingRequest;
using codexintegration::CodexAccountSessionSnapshot;
using codexintegration::CodexSafeSubjectObservation;
using foundation::FoundationMilliseconds;
using storage::AccountSeatStorageSession;
using storage::AppManagedStorageOperationAuthorization;
namespace Admission = codexintegration::ChatGPTAccountBindingAdmission;
namespace fs = std::filesystem;

using Artifact = ChatGPTDurableAccountOperationConfirmationArtifact;
using Reducer = ChatGPTAccountOperationConfirmationReducer;
using ConfirmationError = ChatGPTAccountOperationConfirmationError;
using DurableStore = ChatGPTAccountOperationConfirmationDurableStore;

// Milliseconds after the fixtures' epoch.
inline FoundationDate at(double milliseconds) { return millis(3'000'000'000 + milliseconds); }
// The factor keeps both helpers on one scale: atSeconds(10) is the same moment as at(10'000).
inline FoundationDate atSeconds(double value) { return at(value * 1000); }

// Works out the profile from the seat root alone and creates no folders. The login and server
// operations share one environment, so both point at the same codex home below this seat.
inline ChatGPTAccountSeatHostProfile profileFor(const std::string& seat, const std::string& root,
                                                const fs::path& seatRoot) {
    const auto hostRoot = seatRoot / "ChatGPTHost" / "v1";
    const auto codexHome = hostRoot / "codex-home";
    const std::map<std::string, std::string> environment{{"CODEX_HOME", codexHome.string()}};
    return {storage::ChatGPTAccountSeatHostProjection{},
            seatID(seat),
            appManaged(root),
            hostRoot,
            codexHome,
            {storage::ChatGPTAccountSeatHostOperation::loginDeviceCode, {"login", "--device-auth"}, environment},
            {storage::ChatGPTAccountSeatHostOperation::appServer, {"app-server"}, environment}};
}

// One active, fresh, high-confidence account from the official read, seen at `seen`.
inline CodexAccountSessionSnapshot canonicalSnapshot(FoundationDate seen, FoundationDate now) {
    // The claim carries the time it was seen, while the current time is passed separately below. A
    // test can therefore make an older reading by moving the two apart.
    const CodexSafeSubjectObservation::Claim claim{
        .opaqueID = codexintegration::CodexOpaqueSubjectID::make("account-1"),
        .displayLabel = "Work",
        .claimedActiveState = codexintegration::CodexObservedActiveState::active,
        .source = codexintegration::CodexAccountSessionEvidenceSource::officialAppServerAccountRead,
        .observedAt = seen,
        .confidence = codexintegration::CodexEvidenceConfidence::high,
        .maturity = codexintegration::CodexCapabilityMaturity::preview};
    return CodexAccountSessionSnapshot::make(codexintegration::CodexAccountSessionCapability::readOnlyAvailable,
                                             codexintegration::CodexAccountSessionCapability::switchingUnsupported,
                                             {CodexSafeSubjectObservation::make(claim, now, 300)}, {}, false, "ok");
}

// Workflow from 0 s to 300 s; confirmed at 10 s until 200 s; consumed at 20 s.
struct BindingTimes {
    // The windows lie inside each other: consumption at 20 s falls within the confirmation from 10
    // s to 200 s, and that falls within the workflow from 0 s to 300 s. Keep this nesting when
    // changing a value, because the helpers below use these times without checking them.
    FoundationDate prepared = atSeconds(0);
    FoundationDate confirmed = atSeconds(10);
    FoundationDate confirmationEnds = atSeconds(200);
    FoundationDate consumed = atSeconds(20);
};

// A complete seat for one test. The public constructors only choose between a temporary folder and
// one the caller already has; the private constructor does the building for both.
class BindingWorld {
public:
    // A std::string is taken as the seat's name here. To use an existing folder, pass an fs::path
    // object, which selects the other constructor.
    explicit BindingWorld(const std::string& seat = "seat-a", const std::string& root = "root-a")
        : BindingWorld(std::nullopt, seat, root) {}
    // Over an existing seat root of the caller's.
    explicit BindingWorld(const fs::path& seatRoot) : BindingWorld(std::optional(seatRoot), "seat-a", "root-a") {}

private:
    // Each initializer uses the ones before it: the seat root comes from the temporary directory,
    // and the session needs the seat root. The comma expression creates the folder before the
    // session is made over it. With an existing root no temporary directory is held, so that
    // folder remains the caller's.
    BindingWorld(const std::optional<fs::path>& existingRoot, const std::string& seat, const std::string& root)
        : directory_(existingRoot ? std::nullopt : std::optional<TemporaryDirectory>(std::in_place)),
          seatRoot_(existingRoot ? *existingRoot : *directory_ / "seat-root"),
          session_((fs::create_directories(seatRoot_),
                    AccountSeatStorageSession::makeForTesting(seatID(seat), appManaged(root), seatRoot_))),
          profile_(profileFor(seat, root, seatRoot_)), storeBinding_{rootID(root), DomainID<foundation::RecordDomain>(
                                                                                      "account-confirmation-record")} {
        // Consent runs from 10 s before the workflow is prepared to 3600 s after it, so it covers
        // all the fixture's times. The receipt is made from this same request, and the
        // authorization below is given both.
        const auto request = consentRequest(appManaged(root), StorageConsentPurpose::writeRecords, atSeconds(-10),
                                            atSeconds(3600));
        const foundation::StorageConsentReceipt receipt(DomainID<foundation::ReceiptDomain>("consent-receipt"), request,
                                                        foundation::StorageConsentState::granted, atSeconds(-10));
        operationAuthorization_.emplace(request, receipt, atSeconds(-10));
        // Only the second part of the result, the write authorization, is kept. The writer is
        // acquired at -10 s, so the authorization is there before the first step of the workflow.
        write_.emplace(session_
                           .acquireWriter(DomainID<foundation::StoreLeaseDomain>("lease-1"),
                                          DomainID<foundation::StoreOwnerDomain>("owner-1"), atSeconds(-10),
                                          foundation::FoundationSeconds(300))
                           .second);
    }

public:
    const fs::path& seatRoot() const { return seatRoot_; }
    const AccountSeatStorageSession& session() const { return session_; }
    const ChatGPTAccountSeatHostProfile& profile() const { return profile_; }
    // The optional is filled in the constructor body, so dereferencing it needs no check. Like the
    // other accessors it returns a reference into this object, which must not be used after the
    // world is gone.
    const AppManagedStorageOperationAuthorization& operationAuthorization() const { return *operationAuthorization_; }
    const foundation::StoreWriteAuthorization& write() const { return *write_; }
    const ChatGPTAccountOperationConfirmationStoreBinding& storeBinding() const { return storeBinding_; }
    const BindingTimes& times() const { return times_; }

    // Each call uses a new supervisor, so no state passes from one plan to the next.
    ChatGPTAccountBindingWorkflowPlan workflowPlan(const ChatGPTAccountBindingPlan& admission) const {
        ChatGPTAccountBindingWorkflowSupervisor supervisor;
        return supervisor.prepare(profile_, admission, times_.prepared, 300);
    }

    // A manual request has no observed login behind it, so both the admission and the trusted
    // input are given an empty snapshot.
    ChatGPTAccountOperationConfirmationTrustedInput manualInput() const {
        const auto admission = Admission::plan(ChatGPTAccountBindingRequest::manual, std::nullopt);
        return {profile_, admission, workflowPlan(admission), std::nullopt, storeBinding_};
    }

    // One snapshot goes into both the admission and the trusted input, so the two describe the
    // same login. It is seen at the moment of preparation, which makes its age zero.
    ChatGPTAccountOperationConfirmationTrustedInput adoptionInput() const {
        const auto snapshot = canonicalSnapshot(times_.prepared, times_.prepared);
        const auto admission = Admission::plan(ChatGPTAccountBindingRequest::currentChatGPTLogin, snapshot);
        return {profile_, admission, workflowPlan(admission), snapshot, storeBinding_};
    }

    // The authority names the artifact it confirms, so it has to be made from the proposal itself
    // and cannot be prepared beforehand.
    ChatGPTAccountOperationConfirmationAuthority authorityFor(const Artifact& proposal) const {
        return {proposal.artifactID, times_.confirmed, times_.confirmationEnds};
    }

    // Proposed, confirmed and consumed by the reducer alone.
    Artifact consumedArtifact(const ChatGPTAccountOperationConfirmationTrustedInput& trusted) const {
        // Each step takes the artifact returned by the one before, at 0 s, 10 s and 20 s. The
        // proposal has to exist first because the authority needs its identifier.
        const auto proposal = Reducer::propose(trusted, times_.prepared);
        const auto confirmed = Reducer::confirm(proposal, authorityFor(proposal), times_.confirmed);
        return Reducer::consume(confirmed, 2, times_.consumed);
    }

    // The proposal stays inside consumedArtifact, so the authority is put together again here from
    // the consumed artifact's identifier and the same window of 10 s to 200 s.
    ChatGPTAcceptedAccountBindingOperation accepted(const ChatGPTAccountOperationConfirmationTrustedInput& trusted) const {
        const auto consumed = consumedArtifact(trusted);
        return ChatGPTAccountOperationConfirmationReconciler::accept(
            trusted, consumed, {consumed.artifactID, times_.confirmed, times_.confirmationEnds}, times_.consumed);
    }

private:
    // Keep this member first. Members are built in order of declaration and destroyed in reverse,
    // so the folder is there before the session and is removed only after it.
    std::optional<TemporaryDirectory> directory_;
    fs::path seatRoot_;
    AccountSeatStorageSession session_;
    ChatGPTAccountSeatHostProfile profile_;
    ChatGPTAccountOperationConfirmationStoreBinding storeBinding_;
    BindingTimes times_;
    // Optional because the request and receipt it needs are built in the constructor body, after
    // the member initializers have run.
    std::optional<AppManagedStorageOperationAuthorization> operationAuthorization_;
    std::optional<foundation::StoreWriteAuthorization> write_;
};

// A clock the test moves.
struct SettableClock {
    // The time is held through a shared pointer, so copies of this clock and the functions made
    // from it all read the same value. It starts at 0 s, the moment the workflow is prepared.
    std::shared_ptr<FoundationDate> now = std::make_shared<FoundationDate>(at(0));
    ChatGPTAccountBindingCeremonyRuntime::Clock function() const {
        // The lambda captures the pointer and not the time, so a later set is seen by a runtime
        // that already holds the function. The function also stays usable after the clock object
        // is gone.
        return [now = now] { return *now; };
    }
    // Can be const because it changes the shared time and leaves the pointer as it is.
    void set(FoundationDate time) const { *now = time; }
};

} // namespace tessory::binding::testing
