/*
 * Runs the read-only discovery and the compatibility evaluation, and flattens their verdict into a
 * value the panel can compare. discover() builds the manifest, observes the host, evaluates both
 * at the clock's time and converts the result through from(); a standard exception on the way
 * leads to failClosed(). bootstrap() also stores a mode, candidates and a reader, which discover()
 * does not consult.
 */
#include "Surface/projections/CodexHealthSurfaceProjection.hpp"

#include "TessoryCodexIntegration/discovery/CodexReadOnlyDiscovery.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::app {

namespace {

constexpr const char* kOfficialHostIntegration = "official.codex.host";

} // namespace

CodexHealthSurfaceProjection CodexHealthSurfaceProjection::failClosed() {
    // Only the three strings need setting: the defaults already say unknown health, no observed
    // version, unknown freshness and no capability.
    CodexHealthSurfaceProjection projection;
    projection.integrationID = kOfficialHostIntegration;
    projection.preferredVersion = "unknown";
    projection.source = "codex.health.unavailable";
    return projection;
}

CodexHealthSurfaceProjection
CodexHealthSurfaceProjection::from(const codexintegration::CodexCompatibilityProjection& compatibility) {
    CodexHealthSurfaceProjection projection;
    projection.integrationID = compatibility.integrationID.rawValue();
    projection.health = compatibility.health;
    // Only the observed version is optional, so only it turns "unknown" into an absent value;
    // preferredVersion keeps that text as it is.
    if (compatibility.observedVersion != "unknown") projection.observedVersion = compatibility.observedVersion;
    projection.preferredVersion = compatibility.preferredVersion;
    projection.freshness = compatibility.freshness;
    projection.source = compatibility.source;
    projection.canInstall = compatibility.canInstall;
    projection.canUpgrade = compatibility.canUpgrade;
    projection.canMutateAccount = compatibility.canMutateAccount;
    projection.canUseLiveCallback = compatibility.canUseLiveCallback;
    return projection;
}

CodexHealthSurfaceAdapter::CodexHealthSurfaceAdapter()
    : CodexHealthSurfaceAdapter([] {
          return std::chrono::time_point_cast<foundation::FoundationMilliseconds>(std::chrono::system_clock::now());
      }) {}

CodexHealthSurfaceAdapter::CodexHealthSurfaceAdapter(Now now) : now_(std::move(now)) {}

PreviewCodexHealthLaunchSelection PreviewCodexHealthLaunchSelection::resolve(const std::vector<std::string>& arguments) {
    (void)arguments;
    return {};
}

CodexHealthSurfaceAdapter CodexHealthSurfaceAdapter::bootstrap(const std::vector<std::string>& arguments) {
    CodexHealthSurfaceAdapter adapter;
    adapter.mode_ = PreviewCodexHealthLaunchSelection::resolve(arguments);
    const auto& official = codexintegration::CodexMetadataCandidate::officialHostCandidates();
    // The minimum keeps the end iterator inside the list: 4 candidates copy 4, 9 copy the first 6.
    // The template argument is spelled out because the literal 6 is an int and std::min needs one
    // type.
    adapter.candidates_.assign(official.begin(), official.begin() + std::min<std::ptrdiff_t>(6, std::ssize(official)));
    adapter.reader_ = std::make_shared<codexintegration::CodexBoundedFileMetadataReader>();
    return adapter;
}

CodexHealthSurfaceProjection CodexHealthSurfaceAdapter::discover() const {
    using namespace codexintegration;
    // The clock call is inside the try as well, so an empty clock function also gives the
    // fail-closed result. Exceptions not derived from std::exception pass through.
    try {
        const auto manifest = CodexCompatibilityManifest::current();
        const auto observation = CodexReadOnlyDiscovery().discover();
        // The same manifest goes into the evaluation and the projection, so the verdict and what
        // is shown beside it rest on one set of rules.
        const auto health = CodexCompatibilityEvaluator::evaluate(manifest, observation, now_());
        return CodexHealthSurfaceProjection::from(CodexCompatibilityProjection::make(health, manifest));
    } catch (const std::exception&) {
        return CodexHealthSurfaceProjection::failClosed();
    }
}

} // namespace tessory::app
