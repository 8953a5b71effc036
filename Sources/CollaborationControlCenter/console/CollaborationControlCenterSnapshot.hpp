#pragma once
// What each shipped collaboration layer has and refuses to do, line by line
// (plain English texts of the layers' own vocabulary), and the console's
// local preview: the shipped manifest and the layer models reduced to the
// console's counts. Every time handed to the layer models is the Unix epoch,
// so nothing here depends on the clock. Reads the bundles beside the
// executable, synchronously; never fails (a manifest that cannot be loaded
// gives the unavailable console, a companion bundle that does not validate
// says so in its line).

#include "CollaborationControlCenter/console/CollaborationConsoleProjection.hpp"

#include "CollaborationCore/manifest/CollaborationManifest.hpp"
#include "CollaborationHostCompanion/bundle/HostCompanionManifest.hpp"
#include "CollaborationHostCompanion/installer/HostCompanionSyntheticRecords.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tessory::collaboration {

// Where the layers are read from: the process's bundles by default, any
// other source in tests. Each may throw; the callers fold that in.
struct CollaborationLayerSources {
    std::function<CollaborationManifest()> loadManifest;
    std::function<hostcompanion::HostCompanionValidationSummary()> validateHostCompanion;
    // What the synthetic installer answers for a real Codex target.
    std::function<hostcompanion::HostCompanionInstallerPreview()> realCodexTargetPreview;

    static CollaborationLayerSources processBundles();
};

struct CollaborationControlCenterSnapshot {
    std::string title;
    std::string englishTitle;
    std::string provenanceVerdict;
    std::string resourceSummary;
    std::string compatibilitySummary;
    std::string protocolRuntimeSummary;
    std::string bridgeSummary;
    std::string hostActionSummary;
    std::string hostCompanionSummary;
    std::vector<std::string> boundarySummary;
    std::vector<std::string> stopLines;

    CollaborationControlCenterSnapshot(const CollaborationManifest& manifest,
                                       const CollaborationLayerSources& sources = CollaborationLayerSources::processBundles());

    // Both "no_real_statusboard_write" and
    // "host_bridge_deferred_to_collaboration_bridge" among the stop lines.
    bool isReadOnlyBaseline() const;

    friend bool operator==(const CollaborationControlCenterSnapshot&, const CollaborationControlCenterSnapshot&) = default;
};

// The console shown when no project status board was chosen.
CollaborationConsoleProjection collaborationLocalPreview(
    const CollaborationLayerSources& sources = CollaborationLayerSources::processBundles());

} // namespace tessory::collaboration
