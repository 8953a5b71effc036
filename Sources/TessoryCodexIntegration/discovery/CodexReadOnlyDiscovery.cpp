/*
 * Reads a short list of candidates in order and condenses them into one observation of the host
 * and the plugin. Each candidate goes through the injected reader, then through the parser for its
 * kind, and its texts must pass isAcceptableMetadataValue before they are kept. Bad input does not
 * stop the run: it marks the result as degraded and the loop goes on. The constructor used decides
 * whether the observation is trusted, and that choice stays fixed for the object's life.
 */
#include "TessoryCodexIntegration/discovery/CodexReadOnlyDiscovery.hpp"

#include "TessoryCodexIntegration/discovery/CodexHostPropertyList.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthClock.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tessory::codexintegration {

namespace {

// Counted in bytes of UTF-8, not characters. It does not exceed the observation's own limits (128
// for the identifier, 64 for versions), so a value accepted here also fits there.
constexpr std::size_t kMaximumMetadataValueBytes = 64;

struct PluginManifest {
    std::optional<std::string> version; // absent when it breaks the value rule
};

// Nothing when the manifest is not one of the companion plugin.
std::optional<PluginManifest> readPluginManifest(platform::ByteView bytes) {
    nlohmann::json document;
    try {
        document = platform::parseStrictJson(platform::asText(bytes),
                                             {.maximumBytes = CodexBoundedFileMetadataReader::maximumBytes});
    } catch (const platform::JsonReadError&) {
        return std::nullopt;
    }
    if (!document.is_object() || document.empty() ||
        document.size() > CodexReadOnlyDiscovery::maximumPluginManifestMembers) {
        return std::nullopt;
    }
    const auto name = document.find("name");
    if (name == document.end() || !name->is_string() ||
        name->get_ref<const std::string&>() != CodexReadOnlyDiscovery::pluginName) {
        return std::nullopt;
    }
    const auto version = document.find("version");
    // A version that is missing or not a string rejects the whole manifest. A string that merely
    // breaks the value rule does not: the manifest still counts, with its version absent.
    if (version == document.end() || !version->is_string()) return std::nullopt;
    const auto& text = version->get_ref<const std::string&>();
    PluginManifest manifest;
    if (CodexReadOnlyDiscovery::isAcceptableMetadataValue(text)) manifest.version = text;
    return manifest;
}

std::optional<std::string> acceptable(std::optional<std::string> text) {
    if (text && !CodexReadOnlyDiscovery::isAcceptableMetadataValue(*text)) return std::nullopt;
    return text;
}

} // namespace

// This constructor alone passes fixedProduction, and it takes no arguments, so a caller cannot
// combine that authority with its own candidates, reader or clock.
CodexReadOnlyDiscovery::CodexReadOnlyDiscovery()
    : CodexReadOnlyDiscovery(
          CodexMetadataCandidate::officialHostCandidates(), std::make_shared<CodexBoundedFileMetadataReader>(),
          [] { return foundation::SystemFoundationOperationalHealthClock().now(); },
          ObservationAuthority::fixedProduction) {}

// Marks its observations as pending even when the candidates passed in equal the official ones.
CodexReadOnlyDiscovery::CodexReadOnlyDiscovery(std::vector<CodexMetadataCandidate> candidates,
                                               std::shared_ptr<const CodexMetadataReading> reader, NowFunction now)
    : CodexReadOnlyDiscovery(std::move(candidates), std::move(reader), std::move(now),
                             ObservationAuthority::injectedPending) {}

CodexReadOnlyDiscovery::CodexReadOnlyDiscovery(std::vector<CodexMetadataCandidate> candidates,
                                               std::shared_ptr<const CodexMetadataReading> reader, NowFunction now,
                                               ObservationAuthority authority)
    : candidates_(std::move(candidates)), reader_(std::move(reader)), now_(std::move(now)),
      observationAuthority_(authority) {
    // Checked once here so that discover() can use the reader and the clock without testing them.
    if (!reader_ || !now_) throw std::invalid_argument("discovery needs a reader and a clock");
    // Surplus candidates are dropped from the end without an error and without marking the result
    // as degraded; the earliest ones are kept.
    if (candidates_.size() > maximumCandidates) {
        candidates_.erase(candidates_.begin() + maximumCandidates, candidates_.end());
    }
}

bool CodexReadOnlyDiscovery::isAcceptableMetadataValue(std::string_view text) {
    if (text.empty() || text.size() > kMaximumMetadataValueBytes || !platform::isValidUtf8(text)) return false;
    bool acceptable = true;
    platform::forEachCodePoint(text, [&](char32_t scalar) {
        using Group = platform::GeneralCategoryGroup;
        // The verdict is overwritten for each code point, so it is right only because returning
        // false ends the walk at the first bad one. "1.2.3 (45)" passes, while "1/2" fails at the
        // slash.
        acceptable = platform::hasGeneralCategory(scalar, Group::letter) ||
            platform::hasGeneralCategory(scalar, Group::mark) || platform::hasGeneralCategory(scalar, Group::number) ||
            scalar == U'.' || scalar == U'-' || scalar == U'_' || scalar == U'+' || scalar == U'(' || scalar == U')' ||
            scalar == U' ';
        return acceptable;
    });
    return acceptable;
}

CodexCompatibilityObservation CodexReadOnlyDiscovery::discover() const {
    foundation::RecordProvenance provenance(foundation::FoundationComponent::integrationAdapter,
                                            std::string(sourceRecordID));
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> hostVersion;
    std::optional<std::string> pluginVersion;
    std::optional<std::string> manifestDigest;
    // With no candidates nothing is looked at, so finding no host proves nothing and the result is
    // degraded from the start. The flag is never cleared again.
    bool degraded = candidates_.empty();

    for (const auto& candidate : candidates_) {
        auto bytes = reader_->read(candidate);
        if (!bytes) {
            // An absent file is an ordinary answer, since the host need not be installed in every
            // listed place. Other read errors mean that something was there but could not be
            // judged.
            if (bytes.error() != CodexMetadataReadError::missing) degraded = true;
            continue;
        }
        switch (candidate.kind()) {
        case CodexMetadataCandidateKind::pluginManifest: {
            // The first manifest with an acceptable version wins; later ones are read but not
            // parsed.
            if (pluginVersion) break;
            const auto manifest = readPluginManifest(*bytes);
            if (!manifest) {
                degraded = true;
                break;
            }
            // A dropped version leaves the plugin version absent, so a later
            // manifest candidate still replaces version and digest.
            pluginVersion = manifest->version;
            // Taken over the raw bytes, not the parsed document, so a change in spacing or member
            // order also changes the digest.
            manifestDigest = platform::sha256Hex(*bytes);
            break;
        }
        case CodexMetadataCandidateKind::hostBundleInfo: {
            // An absent identifier never equals the official one, so the search goes on until the
            // official host is found.
            if (bundleIdentifier == officialHostBundleIdentifier) break;
            auto info = readHostBundleInfo(*bytes);
            if (!info) {
                degraded = true;
                break;
            }
            // A host with another identifier holds its place only against others of its sort. If
            // the first list names another application and the second the official one, the second
            // replaces it; in the reverse order the second is skipped above.
            if (bundleIdentifier && info->bundleIdentifier != officialHostBundleIdentifier) break;
            // Identifier and version are replaced together, so a version left from an earlier
            // bundle is never paired with a later identifier.
            bundleIdentifier = acceptable(std::move(info->bundleIdentifier));
            hostVersion = acceptable(std::move(info->shortVersion));
            break;
        }
        }
    }

    const auto trust = observationAuthority_ == ObservationAuthority::fixedProduction
        ? CodexCompatibilityObservation::TrustOrigin::trustedInput
        : CodexCompatibilityObservation::TrustOrigin::pendingWire;
    // The clock is asked once, after the last candidate was read, so observedAt marks the end of
    // the discovery and not its start.
    return CodexCompatibilityObservation(
        CodexCompatibilityObservation::Fields{
            .hostFound = bundleIdentifier.has_value(),
            .hostBundleIdentifier = std::move(bundleIdentifier),
            .hostVersion = std::move(hostVersion),
            .observedPluginVersion = std::move(pluginVersion),
            .observedPluginManifestDigest = std::move(manifestDigest),
            .observedAt = now_(),
            .provenance = std::move(provenance),
            .discoveryDegraded = degraded,
        },
        trust);
}

} // namespace tessory::codexintegration
