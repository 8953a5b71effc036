/*
 * Carries one diagnostic export at a time from the request to a closing message, with the slow
 * steps on workers and the flow's state changed back on the main queue. start posts the snapshot,
 * snapshotArrived presents the save dialog, destinationChosen posts the write, and every ending
 * goes through finish. Late replies are held off in two ways: self_ is a shared pointer to the
 * flow that the destructor clears, and the Run carried by each step must still be run_. Worker
 * tasks use only what they captured and never look through self_.
 */
#include "Surface/settings/DiagnosticExportFlow.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticCancellation.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

using product::ProductStrings;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticSource;

namespace {

// These views point at static text, so the write task can carry one across queues without owning a
// string.
constexpr std::string_view kSaved = ProductStrings::source("诊断已保存到所选位置，尚未发送。");
constexpr std::string_view kCancelled = ProductStrings::source("已取消导出。");
constexpr std::string_view kTimedOut = ProductStrings::source("准备诊断超时，正在结束本次操作；运行记录会保留。");
constexpr std::string_view kPrepareFailed = ProductStrings::source("无法准备诊断，运行记录可能尚未写入。");
constexpr std::string_view kDestinationExists =
    ProductStrings::source("所选位置已有同名文件，未保存本次诊断；请重新导出并更改文件名。");
constexpr std::string_view kNotPublished = ProductStrings::source("诊断未保存，请检查保存位置后重新导出。");
constexpr std::string_view kUnconfirmed = ProductStrings::source("未能确认导出完成，请检查所选位置后再操作。");

} // namespace

// One export: its cancellation, its activity and whether the dialog's reply
// box has been answered.
struct DiagnosticExportFlow::Run {
    // Requested by cancel and by the destructor. Only the snapshot takes its token; the file write
    // is given none.
    std::stop_source stop;
    std::optional<storage::DiagnosticActivity> activity;
    std::shared_ptr<storage::DiagnosticExport> snapshot;
    // Both the dialog and cancel answer through destinationChosen; this lets only the first answer
    // of a run count.
    bool replied = false;
    // Kept apart from `stop` so that the main queue's steps can tell a cancelled run from a failed
    // one, whatever the worker brought back.
    bool cancelled = false;
    // Each ending sets this before it calls finish, which reports it with the activity.
    DiagnosticOutcome outcome = DiagnosticOutcome::cancelled;
};

DiagnosticExportFlow::DiagnosticExportFlow(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    if (dependencies_.diagnostics) status_ = dependencies_.diagnostics->status();
}

// Clearing the shared pointer turns tasks still queued with a copy of self_ into no-ops. Those
// tasks test the pointer and then use the flow, so the destructor must not run beside them on
// another thread.
DiagnosticExportFlow::~DiagnosticExportFlow() {
    *self_ = nullptr;
    if (run_) run_->stop.request_stop();
}

void DiagnosticExportFlow::changed() {
    if (onChange) onChange();
}

// A refusal returns false and changes nothing. The phase is tested besides inFlight_ because
// finish clears inFlight_ even when it leaves the flow recovering, and no new export may start
// then.
bool DiagnosticExportFlow::start(bool isolated, bool updateInstallationLocked) {
    if (isolated || updateInstallationLocked || inFlight_ || phase_ != ProductDiagnosticExportPhase::idle) {
        return false;
    }
    inFlight_ = true;
    phase_ = ProductDiagnosticExportPhase::preparing;
    message_.reset();
    auto run = std::make_shared<Run>();
    run_ = run;
    // run_ and the phase are set before observers are told, so a cancel from inside the callback
    // finds its run.
    changed();
    auto diagnostics = dependencies_.diagnostics;
    if (diagnostics) run->activity = diagnostics->begin(DiagnosticModule::diagnostics, DiagnosticOperation::export_,
                                                         DiagnosticSource::user);
    // The tasks capture the shared pointer rather than `this`, as the flow may be gone before they
    // run.
    auto self = self_;
    auto* main = dependencies_.main;
    dependencies_.workers->post([diagnostics, run, self, main] {
        std::shared_ptr<storage::DiagnosticExport> snapshot;
        std::exception_ptr failure;
        try {
            // Missing diagnostics become a storage error, so that case takes the same path as a
            // failed snapshot and ends with kPrepareFailed.
            if (!diagnostics) throw storage::DiagnosticStorageError(storage::DiagnosticStorageError::Case::unavailable);
            snapshot = std::make_shared<storage::DiagnosticExport>(
                diagnostics->exportSnapshot(kSnapshotTimeoutSeconds, run->stop.get_token()));
        } catch (...) {
            // An exception cannot leave the worker's task by itself; it is carried to the main
            // queue and sorted there.
            failure = std::current_exception();
        }
        main->post([self, run, snapshot = std::move(snapshot), failure]() mutable {
            if (*self) (*self)->snapshotArrived(run, std::move(snapshot), failure);
        });
    });
    return true;
}

void DiagnosticExportFlow::snapshotArrived(const std::shared_ptr<Run>& run,
                                           std::shared_ptr<storage::DiagnosticExport> snapshot,
                                           std::exception_ptr failure) {
    if (run != run_) return;
    if (failure || run->cancelled) {
        // Cancellation is looked at first: a stopped snapshot may come back as an exception or
        // already complete, and both end as cancelled. Past this branch `failure` is certainly
        // set, which rethrow_exception requires.
        if (run->cancelled) {
            run->outcome = DiagnosticOutcome::cancelled;
            finish(std::string(kCancelled));
            return;
        }
        run->outcome = DiagnosticOutcome::failed;
        try {
            std::rethrow_exception(failure);
        } catch (const storage::DiagnosticStorageError& error) {
            finish(std::string(error.errorCase() == storage::DiagnosticStorageError::Case::timedOut ? kTimedOut
                                                                                                   : kPrepareFailed));
        } catch (...) {
            finish(std::string(kPrepareFailed));
        }
        return;
    }
    // The run owns the snapshot from here until the write, which happens only after the dialog has
    // answered.
    run->snapshot = std::move(snapshot);
    // Coverage counts as incomplete for either reason: no recorded gaps but one unclosed activity
    // still gives true.
    coverage_ = ProductDiagnosticCoverage{run->snapshot->eventCount, run->snapshot->firstUTC, run->snapshot->lastUTC,
                                          run->snapshot->hasGaps || run->snapshot->unclosedActivities > 0};
    const auto language = dependencies_.language ? dependencies_.language() : product::ProductLanguage::english;
    DiagnosticSaveDialog::Request request;
    request.title = ProductStrings::text("导出诊断", language).str();
    request.message = coverage_->summary(language);
    request.language = language;
    request.proposedName =
        storage::DiagnosticExport::suggestedFilename(dependencies_.clock->wallNow(), platform::Uuid::random());
    phase_ = ProductDiagnosticExportPhase::choosingDestination;
    changed();
    auto self = self_;
    auto* main = dependencies_.main;
    // The dialog may answer synchronously or from its own event; either way
    // the answer is taken on a later turn of the main queue.
    dependencies_.dialog->present(request, [self, run, main](DiagnosticSaveAnswer answer) {
        main->post([self, run, answer = std::move(answer)]() mutable {
            if (*self) (*self)->destinationChosen(run, std::move(answer));
        });
    });
}

void DiagnosticExportFlow::destinationChosen(const std::shared_ptr<Run>& run, DiagnosticSaveAnswer answer) {
    // The first test drops an answer that comes after finish has emptied run_, such as the
    // dialog's own after a cancel. The second drops another answer while the write is under way
    // and the run is still current.
    if (run != run_ || run->replied) return;
    run->replied = true;
    auto& destination = answer.destination;
    // No dialog could be shown: the export failed, nothing was saved.
    if (answer.failed && !run->cancelled) {
        run->outcome = DiagnosticOutcome::failed;
        finish(std::string(kNotPublished));
        return;
    }
    if (!destination || run->cancelled) {
        run->outcome = DiagnosticOutcome::cancelled;
        // When cancel makes the call, `run` is a reference to run_ itself, and finish empties it.
        // Nothing may read `run` after finish.
        finish(std::string(kCancelled));
        return;
    }
    // From this phase on cancel does nothing, so a write that has been posted runs to its end.
    phase_ = ProductDiagnosticExportPhase::writing;
    changed();
    auto self = self_;
    auto* main = dependencies_.main;
    // The task holds the run, and with it the snapshot, and does not ask whether the flow still
    // exists: if the flow is destroyed meanwhile, the write goes on and only its report is
    // dropped.
    dependencies_.workers->post([run, self, main, destination = std::move(*destination)] {
        std::string_view message = kSaved;
        DiagnosticOutcome outcome = DiagnosticOutcome::succeeded;
        try {
            run->snapshot->writeNewFile(destination);
        } catch (const storage::DiagnosticExportWriteError& error) {
            using Code = storage::DiagnosticExportWriteError::Case;
            // An unconfirmed publication is `unknown` rather than `failed`, since the file may be
            // in place; the message then asks the user to look at the location.
            outcome = error.errorCase() == Code::publicationUnconfirmed ? DiagnosticOutcome::unknown
                                                                        : DiagnosticOutcome::failed;
            message = error.errorCase() == Code::destinationExists ? kDestinationExists
                      : error.errorCase() == Code::notPublished    ? kNotPublished
                                                                   : kUnconfirmed;
        } catch (...) {
            // An exception of another kind does not tell how far the write came, so it is treated
            // as unconfirmed too.
            outcome = DiagnosticOutcome::unknown;
            message = kUnconfirmed;
        }
        main->post([self, run, outcome, message] {
            // The pointer is tested first because run_ is read through it.
            if (!*self || run != (*self)->run_) return;
            run->outcome = outcome;
            (*self)->finish(std::string(message));
        });
    });
}

void DiagnosticExportFlow::finish(std::string message) {
    // Emptying run_ is what makes later answers for this run stale; the local pointer keeps the
    // activity and outcome alive for the report.
    auto run = std::move(run_);
    auto& diagnostics = dependencies_.diagnostics;
    if (diagnostics && run && run->activity) {
        diagnostics->end(*run->activity, run->outcome, storage::DiagnosticFailure::none);
    }
    if (diagnostics) status_ = diagnostics->status();
    message_ = std::move(message);
    inFlight_ = false;
    phase_ = ProductDiagnosticExportPhase::idle;
    // The store can still be busy with an export after the run has ended, for example one that
    // timed out. The recovering phase keeps start refusing until that is over, while message_
    // already shows the result.
    if (diagnostics && diagnostics->isExportInProgress()) {
        phase_ = ProductDiagnosticExportPhase::recovering;
        pollRecovery();
    }
    changed();
}

// Each firing that still finds an export in progress schedules the next one, so the polling ends
// by itself once the store is free or the phase has changed.
void DiagnosticExportFlow::pollRecovery() {
    auto self = self_;
    recoveryTimer_ = dependencies_.scheduler->scheduleAfter(
        platform::MonotonicClock::uptime, kRecoveryPollInterval, [self] {
            DiagnosticExportFlow* flow = *self;
            if (!flow || flow->phase_ != ProductDiagnosticExportPhase::recovering) return;
            if (flow->dependencies_.diagnostics && flow->dependencies_.diagnostics->isExportInProgress()) {
                flow->pollRecovery();
                return;
            }
            // Only the phase changes; the message set by finish stays for the user to read.
            flow->phase_ = ProductDiagnosticExportPhase::idle;
            flow->changed();
        });
}

// While preparing, this only marks the run and asks the worker to stop: the phase stays until
// snapshotArrived ends the run. While the dialog is open the run ends within this call.
void DiagnosticExportFlow::cancel() {
    if (phase_ != ProductDiagnosticExportPhase::preparing && phase_ != ProductDiagnosticExportPhase::choosingDestination) {
        return;
    }
    if (!run_) return;
    // Set before destinationChosen is called below, which reads it.
    run_->cancelled = true;
    run_->stop.request_stop();
    if (phase_ == ProductDiagnosticExportPhase::choosingDestination) {
        dependencies_.dialog->dismiss();
        // The cancellation answers the reply box too; the first answer wins.
        destinationChosen(run_, std::nullopt);
    }
}

void DiagnosticExportFlow::showSaveWindow() {
    if (phase_ == ProductDiagnosticExportPhase::choosingDestination) dependencies_.dialog->raise();
}

// Reads the status directly and tells observers only when it differs, unlike refreshStatus, which
// flushes on a worker first and then always notifies.
void DiagnosticExportFlow::takeStatus() {
    if (!dependencies_.diagnostics) return;
    auto status = dependencies_.diagnostics->status();
    if (status == status_) return;
    status_ = std::move(status);
    changed();
}

void DiagnosticExportFlow::refreshStatus(bool isolated, bool updateInstallationLocked) {
    if (isolated || updateInstallationLocked || !dependencies_.diagnostics) return;
    auto diagnostics = dependencies_.diagnostics;
    auto self = self_;
    auto* main = dependencies_.main;
    // The flush runs on a worker so that the main queue does not wait for it; the status it
    // returns is stored back on the main queue, if the flow still exists.
    dependencies_.workers->post([diagnostics, self, main] {
        const auto status = diagnostics->flush();
        main->post([self, status] {
            if (!*self) return;
            (*self)->status_ = status;
            (*self)->changed();
        });
    });
}

} // namespace tessory::app
