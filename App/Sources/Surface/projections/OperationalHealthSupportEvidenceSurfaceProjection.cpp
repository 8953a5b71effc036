/*
 * Computes the panel's operational health and its support lines from no input at a fixed time.
 * production() reduces an empty set to a health projection, turns that into evidence facts,
 * reduces those to an export and copies its safe lines and counts. A standard exception in that
 * chain gives failClosed(), which builds its snapshot without the reducers.
 */
#include "Surface/projections/OperationalHealthSupportEvidenceSurfaceProjection.hpp"

#include "TessoryFoundation/evidence/SupportSafeEvidenceReducer.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthReducer.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using namespace tessory::foundation;

// Gives the health reducer a clock that returns the stored date, so repeated runs see the same
// time.
struct FixedOperationalHealthClock {
    FoundationDate value;
    FoundationDate now() const { return value; }
};

} // namespace

FoundationDate OperationalHealthSupportEvidenceSurfaceProjection::referenceNow() {
    // The argument is in milliseconds: 1,800,000,000,000 is 1,800,000,000 seconds after 1970.
    return dateFromMillisecondsSince1970(1'800'000'000'000.0);
}

void OperationalHealthSupportEvidenceSurfaceProjection::showSafeLines(
    const std::vector<std::string>& lines, OperationalHealthSupportEvidenceSurfaceProjection& into) {
    // Five lines show 2 and leave an overflow of 3; one line shows 1 and leaves 0. The minimum
    // also keeps the subtraction below from wrapping, as both sizes are unsigned. The input must
    // not be into.safeLines itself, since assign may not read from the vector it replaces.
    const auto shown = std::min(lines.size(), kShownSafeLines);
    into.safeLines.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shown));
    into.safeLineOverflowCount = static_cast<std::int64_t>(lines.size() - shown);
}

OperationalHealthSupportEvidenceSurfaceProjection OperationalHealthSupportEvidenceSurfaceProjection::production() {
    try {
        const FoundationOperationalHealthReducer reducer(FixedOperationalHealthClock{referenceNow()},
                                                         FoundationOperationalFreshnessPolicy(60, 300));
        const FoundationOperationalHealthProjection health(reducer.reduce({}), kVisibleRequirements);
        const SupportSafeEvidenceReducer evidence(2, 4, 6);
        const auto facts = evidence.operationalHealthFacts(health, SupportSafeEvidenceProvenance::unavailable);
        // Uses the same reference time as the health reducer, so both halves of the projection
        // agree on now.
        const auto envelope = evidence.reduce(facts, referenceNow());
        const auto& exported = envelope.evidenceExport();
        // The values follow the field order of the struct. The empty lines and both zero counts
        // are filled in below.
        OperationalHealthSupportEvidenceSurfaceProjection projection{health, {}, 0, 0, OperationalHealthSurfaceEvidenceKind::productionUnavailable, false};
        std::vector<std::string> lines;
        for (const auto& line : exported.safeLines()) lines.push_back(line.rawValue());
        showSafeLines(lines, projection);
        // Kept apart from safeLineOverflowCount: this count comes from the export itself, the
        // other from showing at most two of its lines.
        projection.evidenceFactOverflowCount = exported.overflowCount();
        projection.exportWillExecute = exported.plan().willExecute();
        return projection;
    } catch (const std::exception&) {
        return failClosed();
    }
}

OperationalHealthSupportEvidenceSurfaceProjection OperationalHealthSupportEvidenceSurfaceProjection::failClosed() {
    // This runs outside the try of production(), so an exception thrown here would reach the
    // caller.
    const FoundationOperationalHealthSnapshot snapshot(referenceNow(), FoundationOperationalHealthState::unavailable,
                                                       FoundationOperationalFreshness::unknown, {},
                                                       {FoundationOperationalProvenance::unavailable}, {});
    return {FoundationOperationalHealthProjection(snapshot, kVisibleRequirements), {}, 0, 0,
            OperationalHealthSurfaceEvidenceKind::productionUnavailable, false};
}

std::optional<PreviewOperationalHealthLaunchSelection> PreviewOperationalHealthLaunchSelection::resolve(
    const std::vector<std::string>& arguments) {
    (void)arguments;
    return std::nullopt;
}

} // namespace tessory::app
