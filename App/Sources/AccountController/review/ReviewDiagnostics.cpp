/*
 * Reduces a finished review and its failure class to one set of closing values from
 * reviewDiagnosticClose, so the optional event and the scope report the same outcome and failure.
 */
#include "AccountController/review/ReviewDiagnostics.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

namespace tessory::app {

void finishReviewDiagnostics(storage::ProductDiagnostics& diagnostics, storage::DiagnosticScope& scope,
                             const UpdateAccountRecoveryReview& review, storage::DiagnosticFailure failure) {
    const auto close = reviewDiagnosticClose(review, failure);
    // Present for stillHeld alone; the other kinds go straight to finish.
    if (close.eventOperation)
        diagnostics.event(storage::DiagnosticModule::accounts, *close.eventOperation,
                          storage::DiagnosticPhase::checking, close.outcome, close.failure,
                          storage::DiagnosticSource::user);
    scope.finish(close.outcome, close.failure);
}

} // namespace tessory::app
