#pragma once
// What the panel shows of the official Codex host and its companion plugin:
// the health verdict, the observed and preferred plugin versions, how fresh
// the observation is, where it came from, and four capability flags (all
// false here: the surface installs, upgrades and mutates nothing).
//
// The adapter reads the host's metadata files; it never throws: a manifest
// that cannot be built or a discovery that fails gives the fail-closed
// projection, whose source "codex.health.unavailable" tells it apart.
// `discover` does file input: start-up calls it once before the panel
// exists; later reads run it off the main thread.

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityEvaluator.hpp"
#include "TessoryCodexIntegration/discovery/CodexBoundedFileMetadataReader.hpp"
#include "TessoryCodexIntegration/discovery/CodexMetadataCandidate.hpp"

#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <string>

namespace tessory::app {

enum class CodexHealthSurfaceEvidenceKind { production, previewFixture };

struct CodexHealthSurfaceProjection {
    std::string integrationID;
    codexintegration::CodexCompatibilityHealthState health = codexintegration::CodexCompatibilityHealthState::unknown;
    std::optional<std::string> observedVersion;
    std::string preferredVersion;
    codexintegration::CodexObservationFreshness freshness = codexintegration::CodexObservationFreshness::unknown;
    std::string source;
    CodexHealthSurfaceEvidenceKind evidenceKind = CodexHealthSurfaceEvidenceKind::production;
    bool canInstall = false;
    bool canUpgrade = false;
    bool canMutateAccount = false;
    bool canUseLiveCallback = false;

    friend bool operator==(const CodexHealthSurfaceProjection&, const CodexHealthSurfaceProjection&) = default;

    static CodexHealthSurfaceProjection failClosed();
    // The compatibility layer's view, as the panel shows it: an observed
    // version of exactly "unknown" is no observed version.
    static CodexHealthSurfaceProjection from(const codexintegration::CodexCompatibilityProjection& compatibility);
};

// Which health the launch asks for: the product's own discovery, or a host
// said to have an update. No launch argument asks for the second; start-up
// resolves its empty list to `production`.
struct PreviewCodexHealthLaunchSelection {
    enum class Case { production, updateAvailable };
    Case value = Case::production;

    static PreviewCodexHealthLaunchSelection resolve(const std::vector<std::string>& arguments);

    friend bool operator==(const PreviewCodexHealthLaunchSelection&, const PreviewCodexHealthLaunchSelection&) = default;
};

class CodexHealthSurfaceAdapter {
public:
    using Now = std::function<foundation::FoundationDate()>;

    // The adapter the launch arguments select.
    static CodexHealthSurfaceAdapter bootstrap(const std::vector<std::string>& arguments);

    // The production adapter on the system clock.
    CodexHealthSurfaceAdapter();
    explicit CodexHealthSurfaceAdapter(Now now);

    CodexHealthSurfaceProjection discover() const;
    const PreviewCodexHealthLaunchSelection& mode() const noexcept { return mode_; }
    // The official host candidates (at most 6) and the bounded reader the
    // start gave it: kept for a mode that reads them; the production
    // discovery brings its own.
    const std::vector<codexintegration::CodexMetadataCandidate>& candidates() const noexcept { return candidates_; }
    const std::shared_ptr<const codexintegration::CodexMetadataReading>& reader() const noexcept { return reader_; }

private:
    Now now_;
    PreviewCodexHealthLaunchSelection mode_;
    std::vector<codexintegration::CodexMetadataCandidate> candidates_;
    std::shared_ptr<const codexintegration::CodexMetadataReading> reader_;
};

} // namespace tessory::app
