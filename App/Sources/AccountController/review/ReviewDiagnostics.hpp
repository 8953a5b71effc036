#pragma once
// Closing the account-recovery review's diagnostics scope: for a review that
// stopped (stillHeld) a checking event of the step it reached is recorded
// first, then the scope is finished with the review's outcome. Main thread
// only, like the review.

#include "AccountController/review/UpdateAccountRecoveryReview.hpp"

namespace tessory::storage {
class DiagnosticScope;
class ProductDiagnostics;
} // namespace tessory::storage

namespace tessory::app {

void finishReviewDiagnostics(storage::ProductDiagnostics& diagnostics, storage::DiagnosticScope& scope,
                             const UpdateAccountRecoveryReview& review, storage::DiagnosticFailure failure);

} // namespace tessory::app
