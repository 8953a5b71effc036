#pragma once
// How trustworthy the collaboration facts on screen are (label, short label,
// symbol and tone from the console's freshness), and the one signal the
// compact surface shows when several compete: receipts that need recovery,
// an urgent collaboration notice, stale or undetermined facts, or the
// selected integration. Pure functions; any thread.

#include "CollaborationControlCenter/console/CollaborationConsoleProjection.hpp"
#include "CollaborationControlCenter/receipts/SubagentReceiptProjection.hpp"

#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"

#include <optional>
#include <string>

namespace tessory::collaboration {

enum class CollaborationQualityTone { normal, warning, mutedPurple, secondary };

struct CollaborationQualityPresentation {
    CollaborationMetadataFreshness freshness = CollaborationMetadataFreshness::unknown;
    std::string label;
    std::string compactLabel;
    std::string symbolName;
    CollaborationQualityTone tone = CollaborationQualityTone::secondary;

    // The projection's freshness, or one told from its state when it has none.
    static CollaborationQualityPresentation make(const CollaborationConsoleProjection& projection);

    friend bool operator==(const CollaborationQualityPresentation&, const CollaborationQualityPresentation&) = default;
};

enum class SurfacePrioritySignalKind { collaboration, quality, selectedIntegration };

struct SurfacePrioritySignal {
    SurfacePrioritySignalKind kind = SurfacePrioritySignalKind::collaboration;
    std::string summary;
    CollaborationConsoleState state = CollaborationConsoleState::empty;

    friend bool operator==(const SurfacePrioritySignal&, const SurfacePrioritySignal&) = default;
};

namespace SurfacePriorityPresentation {

SurfacePrioritySignal resolve(const CollaborationConsoleProjection& collaboration,
                              const SubagentReceiptProjection& subagentReceipts,
                              const std::optional<LocalIntegrationRecord>& selectedIntegration);

} // namespace SurfacePriorityPresentation

} // namespace tessory::collaboration
