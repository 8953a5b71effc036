#pragma once
// The operational health of the durable machinery, with the first support-safe
// lines of its evidence, as the panel may show it. No health source is wired
// yet, so the projection says that health is unavailable. It is computed at a
// fixed reference time and never reads the wall clock, so every build of it is
// equal; it saves, copies, shares and uploads nothing.
//
// Pure; any thread. Never throws: a refusal of the reducers gives the
// fail-closed projection.

#include "TessoryFoundation/health/FoundationOperationalHealthProjection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class OperationalHealthSurfaceEvidenceKind { productionUnavailable, packageLocalPreview, syntheticPreview };

struct OperationalHealthSupportEvidenceSurfaceProjection {
    foundation::FoundationOperationalHealthProjection health;
    std::vector<std::string> safeLines;
    std::int64_t safeLineOverflowCount = 0;
    std::int64_t evidenceFactOverflowCount = 0;
    OperationalHealthSurfaceEvidenceKind evidenceKind = OperationalHealthSurfaceEvidenceKind::productionUnavailable;
    bool exportWillExecute = false;

    friend bool operator==(const OperationalHealthSupportEvidenceSurfaceProjection&,
                           const OperationalHealthSupportEvidenceSurfaceProjection&) = default;

    // 2027-01-15 08:00:00 UTC: the one time the projection is computed at.
    static foundation::FoundationDate referenceNow();
    static constexpr std::int64_t kVisibleRequirements = 3;
    static constexpr std::size_t kShownSafeLines = 2;

    static OperationalHealthSupportEvidenceSurfaceProjection production();
    static OperationalHealthSupportEvidenceSurfaceProjection failClosed();
    // The shown lines and the overflow of an export's safe lines.
    static void showSafeLines(const std::vector<std::string>& lines, OperationalHealthSupportEvidenceSurfaceProjection& into);
};

// A preview of the support evidence chosen at launch. No launch argument
// chooses one: start-up resolves its empty list, and every list, to none.
struct PreviewOperationalHealthLaunchSelection {
    static std::optional<PreviewOperationalHealthLaunchSelection> resolve(const std::vector<std::string>& arguments);

    friend bool operator==(const PreviewOperationalHealthLaunchSelection&,
                           const PreviewOperationalHealthLaunchSelection&) = default;
};

// Builds the projection start-up hands the panel model; without a selection
// (always, in the product) the production projection.
struct OperationalHealthSupportEvidenceSurfaceAdapter {
    std::optional<PreviewOperationalHealthLaunchSelection> selection;

    OperationalHealthSupportEvidenceSurfaceProjection projection() const {
        return OperationalHealthSupportEvidenceSurfaceProjection::production();
    }
};

} // namespace tessory::app
