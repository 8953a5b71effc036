/*
 * Judges the age of evidence through ordered guards, so the subtraction runs only once the
 * observation is known not to lie after the current time.
 */
#include "TessoryCodexIntegration/compatibility/CodexObservationFreshness.hpp"

#include <cmath>

namespace tessory::codexintegration {

CodexObservationFreshness deriveFreshness(std::optional<foundation::FoundationDate> observedAt,
                                          foundation::FoundationDate now, double freshForSeconds) {
    if (!observedAt) return CodexObservationFreshness::unknown;
    // Written so that a NaN time on either side also lands on "unknown".
    if (!(*observedAt <= now)) return CodexObservationFreshness::unknown;
    if (std::isnan(freshForSeconds) || freshForSeconds < 0) return CodexObservationFreshness::unknown;
    // With a window of 300 seconds, an age of exactly 300 is fresh and 300.5 is stale.
    const double age = std::chrono::duration<double>(now - *observedAt).count();
    if (std::isnan(age) || age > freshForSeconds) return CodexObservationFreshness::stale;
    return CodexObservationFreshness::fresh;
}

} // namespace tessory::codexintegration
