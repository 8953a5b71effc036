/*
 * Reduces the collaboration manifest and the models built from it to two results: a snapshot of
 * descriptive text lines and a console projection made of counts. Both go through one helper that
 * builds the inventory, bridge and host models. The preview loads the manifest first, builds a
 * snapshot to learn whether the read-only stop lines are present, then fills the console input
 * from its own set of models. The layer sources are passed down the whole way, so replacing them
 * replaces each bundle read.
 */
#include "CollaborationControlCenter/console/CollaborationControlCenterSnapshot.hpp"

#include "CollaborationBridge/bridge/CollaborationBridgeEngine.hpp"
#include "CollaborationHostCompanion/bundle/HostCompanionResources.hpp"
#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"
#include "CollaborationHostCompanion/planning/HostCompanionPackageIdentity.hpp"
#include "CollaborationHostCompanion/planning/OfficialInstallCapability.hpp"
#include "CollaborationProjectKit/inventory/CollaborationProjectKitInventory.hpp"
#include "CollaborationProjectKit/resources/CollaborationProjectKitResources.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

const platform::SystemTime kReferenceDate{};

struct LayerModels {
    CollaborationProjectKitInventory inventory;
    CollaborationBridgeProjection bridge;
    HostIntegrationControlCenterProjection host;
};

// Only the inventory depends on the manifest. The bridge and host models start from empty inputs,
// unknown capabilities and a not-installed plan, so they describe a state in which nothing has
// been detected. The summary text is the one thing the two callers vary.
LayerModels layerModels(const CollaborationManifest& manifest, std::string previewSummary) {
    const auto capabilities = CollaborationHostCapabilities::unknown(kReferenceDate, 120);
    return {CollaborationProjectKitInventory(manifest),
            CollaborationBridgeProjection({}, capabilities, kReferenceDate),
            HostIntegrationControlCenterProjection(
                {}, {},
                HostIntegrationInstallerPlan(HostIntegrationInstallerStatus::notInstalled, std::move(previewSummary)),
                kReferenceDate)};
}

// Describes the companion bundle in one line. If validation throws anything at all, the fixed "not
// loaded" line is returned at once and neither the installer nor the package fixtures are asked.
std::string companionLine(const CollaborationLayerSources& sources) {
    hostcompanion::HostCompanionValidationSummary summary;
    try {
        summary = sources.validateHostCompanion();
    } catch (...) {
        return "Batch 1D-B not loaded: HostCompanion resources unavailable; fail closed";
    }
    // Joins the state names with commas and no space and leaves their counts out: entries a and b
    // give "a,b". The separator goes in only once something is there, so there is no leading
    // comma.
    std::string states;
    for (const auto& [state, count] : summary.installStateCounts) {
        if (!states.empty()) states += ',';
        states += state;
    }
    const auto realTarget = sources.realCodexTargetPreview();
    const auto package = hostcompanion::HostCompanionPackageIdentity::syntheticFixture();
    const auto evidence = hostcompanion::OfficialInstallCapabilitySnapshot::syntheticFixture(kReferenceDate);
    // Mixes values read from the summary, the preview and the fixtures with fixed wording. The
    // closing "willExecute false, realInstallState blocked" is literal text and does not follow
    // the models.
    return "Batch 1D-B bundled resources " + std::to_string(summary.resourceCount) + ", installState " + states +
           ", executable " + std::to_string(summary.executableCount) + "; Batch 1D-C-A synthetic installer " +
           std::string(hostcompanion::rawValue(realTarget.status)) + ", wouldWriteRealCodex " +
           (realTarget.wouldWriteRealCodex ? "true" : "false") +
           ", real install deferred; Batch 1D-C-B install-plan/doctor fixtures package " + package.packageID +
           ", evidence " + std::string(hostcompanion::rawValue(evidence.evidenceLevel)) +
           ", willExecute false, realInstallState blocked";
}

// Compares whole entries, case included; a longer stop line that merely contains the token does
// not match.
bool hasStopLine(const std::vector<std::string>& stopLines, std::string_view line) {
    return std::ranges::find(stopLines, line) != stopLines.end();
}

} // namespace

// The three functions capture nothing and do their reading when called. Creating the sources
// therefore reads no bundle, and a loading error appears at the call, where a caller can catch it.
CollaborationLayerSources CollaborationLayerSources::processBundles() {
    return {[] { return CollaborationProjectKitResources::loadManifest(); },
            [] { return hostcompanion::HostCompanionResources::validateBundle(); },
            [] {
                return hostcompanion::HostCompanionSyntheticInstaller(hostcompanion::HostCompanionFileManager::standard())
                    .realCodexTargetPreview();
            }};
}

CollaborationControlCenterSnapshot::CollaborationControlCenterSnapshot(const CollaborationManifest& manifest,
                                                                       const CollaborationLayerSources& sources) {
    const auto models = layerModels(manifest, "opt-in preview only");
    const auto& inventory = models.inventory;
    title = "协作控制台";
    englishTitle = "Collaboration Console";
    provenanceVerdict = manifest.provenance.verdict;
    // The last figure is the number of paths awaiting semantic review, not the paths themselves;
    // the other figures are counts the inventory already holds.
    resourceSummary = "ProjectKit " + std::to_string(inventory.projectKitCount) + ", Schemas included " +
                      std::to_string(inventory.schemaCount) + ", Schema candidates excluded " +
                      std::to_string(inventory.excludedSchemaCandidateCount) + ", Templates " +
                      std::to_string(inventory.templateCount) + ", Semantic review " +
                      std::to_string(inventory.semanticReviewPaths.size());
    compatibilitySummary = manifest.compatibility.namespace_ + " compatibility, " + manifest.compatibility.diskFormat +
                           " disk format, source provenance only";
    protocolRuntimeSummary = "Batch 1B model-ready: StatusBoard, TaskCard, Receipt, Sweeper, Watchdog, Handoff, "
                             "Artifact metadata; Batch 1C bridge model-ready";
    bridgeSummary = models.bridge.summary;
    // The leading std::string is needed: without it the first + would have two character pointers
    // as operands, which does not compile.
    hostActionSummary = std::string("Batch 1D-A model-ready: HostActionPlan/HostReceipt staging is ") +
                        (models.host.isReadOnly ? "read-only" : "mutable") + ", installer " +
                        std::string(platform::toRaw(models.host.installerStatus)) +
                        ", next gate requires independent review";
    // Runs the bundle validation synchronously, so constructing a snapshot costs file access with
    // the default sources.
    hostCompanionSummary = companionLine(sources);
    boundarySummary = {
        "CVTWorker is not ExecutionSeat",
        "StatusBoard is projection",
        "Runtime ledger/process is execution truth",
        "ShortReport delivery pending does not change terminal task state",
        "CollaborationBridge uses capability negotiation and manual fallback until live host gate",
        "HostActionPlan staging is portable and non-live; host acknowledgement remains the only sent truth",
        "HostCompanion resources are bundle-local, non-installed, non-executable, and read-only",
        "Synthetic installer POC never writes real Codex targets and cannot resolve production install paths",
        "1D-C-A crash, disk, and lock branches are synthetic fault-injection only with no OS-level install proof",
        "1D-C-B install command plans are argv previews only; package parser fixtures never invoke Codex CLI",
    };
    // Copied, so isReadOnlyBaseline() keeps working after the manifest is gone.
    stopLines = manifest.stopLines;
}

// An empty stop-line list gives false: the baseline must be declared by the manifest and is not
// assumed.
bool CollaborationControlCenterSnapshot::isReadOnlyBaseline() const {
    return hasStopLine(stopLines, "no_real_statusboard_write") &&
           hasStopLine(stopLines, "host_bridge_deferred_to_collaboration_bridge");
}

CollaborationConsoleProjection collaborationLocalPreview(const CollaborationLayerSources& sources) {
    // Optional because the value is assigned inside the try block but needed after it; past the
    // catch it is always set.
    std::optional<CollaborationManifest> manifest;
    try {
        manifest = sources.loadManifest();
    } catch (...) {
        return CollaborationConsoleProjection::unavailable();
    }
    // Gives the baseline verdict used below. The sources must be passed on here, because the
    // default argument would read the process's bundles even when the caller supplied others.
    const CollaborationControlCenterSnapshot snapshot(*manifest, sources);
    const auto models = layerModels(*manifest, "local preview only");
    CollaborationConsoleInput input;
    input.includedResourceCount = models.inventory.totalIncluded();
    input.pendingActionCount = models.host.pendingPlanCount;
    // Fallbacks of both layers are added: 1 from the bridge and 2 from the host show as 3.
    input.manualFallbackCount = models.bridge.manualFallbackCount + models.host.manualFallbackCount;
    input.installerStatus = models.host.installerStatus;
    // All three must agree; one layer that is not read-only, or one missing stop line, turns the
    // boundary off.
    input.isReadOnlyBoundary = snapshot.isReadOnlyBaseline() && models.bridge.isReadOnly && models.host.isReadOnly;
    // Issues are counted, not treated as a failure: a manifest that loads but has 2 issues still
    // gives the local preview, with 2 in this field.
    input.validationIssueCount = static_cast<std::int64_t>(manifest->validationIssues().size());
    input.activitySummary = models.bridge.summary;
    return CollaborationConsoleProjection::make(CollaborationConsoleSource::localPreview, input);
}

} // namespace tessory::collaboration
