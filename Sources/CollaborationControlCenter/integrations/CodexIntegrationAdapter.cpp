#include "CollaborationControlCenter/integrations/CodexIntegrationAdapter.hpp"

#include "TessoryCodexIntegration/discovery/CodexBoundedFileMetadataReader.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <variant>

namespace tessory::collaboration {

namespace {

using codexintegration::CodexMetadataCandidate;
using codexintegration::CodexMetadataCandidateKind;

struct Installed {
    LocalIntegrationRecord record;
};
struct Rejected {};
struct ProbeFailed {};
struct Ignored {};
using InspectionResult = std::variant<Installed, Rejected, ProbeFailed, Ignored>;

struct PlistRelease {
    void operator()(plist_t node) const noexcept { plist_free(node); }
};
using PlistRoot = std::unique_ptr<void, PlistRelease>;

// A string node's text, read with its length (a binary list may hold a NUL,
// which the copying getter cannot take); nothing for another node type.
std::optional<std::string> plistString(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* raw = plist_get_string_ptr(node, &length);
    if (raw == nullptr) return std::nullopt;
    return std::string(raw, static_cast<std::size_t>(length));
}

LocalIntegrationRecord record(LocalIntegrationAvailability availability, LocalIntegrationHostCondition condition,
                              std::string version, std::string build, std::string sourceLabel) {
    return LocalIntegrationRecord::make(std::string(CodexIntegrationAdapter::integrationID), "ChatGPT", availability,
                                        condition, std::move(version), std::move(build), std::move(sourceLabel),
                                        IntegrationAIAvailabilityEvidence::notObserved(),
                                        CodexIntegrationAdapter::hostCapabilities());
}

bool existsFollowingLinks(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool displayCharacter(char32_t codePoint) noexcept {
    using platform::GeneralCategoryGroup;
    return platform::hasGeneralCategory(codePoint, GeneralCategoryGroup::letter) ||
           platform::hasGeneralCategory(codePoint, GeneralCategoryGroup::mark) ||
           platform::hasGeneralCategory(codePoint, GeneralCategoryGroup::number) || codePoint == U'.' ||
           codePoint == U'-' || codePoint == U'+' || codePoint == U'(' || codePoint == U')' || codePoint == U' ';
}

InspectionResult inspect(const std::filesystem::path& root, const std::set<std::string>& acceptedNames) {
    if (!acceptedNames.contains(root.filename().string())) return Ignored{};
    static const codexintegration::CodexBoundedFileMetadataReader reader;
    const auto bytes = reader.read(CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, root,
                                                          "Contents/Info.plist"));
    if (bytes && !bytes.value().empty() && bytes.value().size() <= std::numeric_limits<std::uint32_t>::max()) {
        plist_t parsed = nullptr;
        plist_from_memory(reinterpret_cast<const char*>(bytes.value().data()),
                          static_cast<std::uint32_t>(bytes.value().size()), &parsed);
        const PlistRoot list(parsed);
        if (list && plist_get_node_type(list.get()) == PLIST_DICT) {
            const auto identifier = plistString(plist_dict_get_item(list.get(), "CFBundleIdentifier"));
            if (plist_dict_get_size(list.get()) == 0 || identifier != CodexIntegrationAdapter::officialBundleIdentifier)
                return Rejected{};
            return Installed{
                record(LocalIntegrationAvailability::installed, LocalIntegrationHostCondition::installed,
                       CodexIntegrationAdapter::displayField(
                           plistString(plist_dict_get_item(list.get(), "CFBundleShortVersionString"))),
                       CodexIntegrationAdapter::displayField(plistString(plist_dict_get_item(list.get(), "CFBundleVersion"))),
                       "官方应用元数据")};
        }
    }
    return existsFollowingLinks(root) ? InspectionResult{ProbeFailed{}} : InspectionResult{Ignored{}};
}

template <class Kind>
bool anyIs(const std::vector<InspectionResult>& results) {
    return std::ranges::any_of(results, [](const InspectionResult& result) { return std::holds_alternative<Kind>(result); });
}

} // namespace

const std::vector<std::filesystem::path>& CodexIntegrationAdapter::defaultCandidateRoots() {
    static const std::vector<std::filesystem::path> roots{"/Applications/ChatGPT.app", "/Applications/Codex.app"};
    return roots;
}

const std::set<std::string>& CodexIntegrationAdapter::defaultBundleNames() {
    static const std::set<std::string> names{"ChatGPT.app", "Codex.app"};
    return names;
}

std::vector<LocalIntegrationCapability> CodexIntegrationAdapter::hostCapabilities() {
    return {{"host-detection", "宿主检测", IntegrationCapabilityMaturity::ready},
            {"collaboration-console", "协作控制台", IntegrationCapabilityMaturity::preview}};
}

CodexIntegrationAdapter::CodexIntegrationAdapter(std::vector<std::filesystem::path> candidateRoots,
                                                 std::set<std::string> acceptedBundleNames, Clock now)
    : candidateRoots_(std::move(candidateRoots)), acceptedBundleNames_(std::move(acceptedBundleNames)),
      now_(std::move(now)),
      registry_({IntegrationDescriptor{std::string(integrationID), "ChatGPT", 10, hostCapabilities(),
                                       IntegrationAdapterOwnership::builtIn, IntegrationVisibilityRule::visible}}) {}

std::string CodexIntegrationAdapter::displayField(const std::optional<std::string>& value) {
    if (!value || value->empty() || !platform::isValidUtf8(*value) || platform::characterCount(*value) > 48)
        return "unknown";
    bool shown = true;
    platform::forEachCodePoint(*value, [&](char32_t codePoint) {
        shown = displayCharacter(codePoint);
        return shown;
    });
    return shown ? *value : "unknown";
}

LocalIntegrationSnapshot CodexIntegrationAdapter::discover() {
    std::vector<InspectionResult> results;
    results.reserve(candidateRoots_.size());
    for (const auto& root : candidateRoots_) results.push_back(inspect(root, acceptedBundleNames_));
    std::optional<LocalIntegrationRecord> chosen;
    for (const auto& result : results) {
        if (const auto* installed = std::get_if<Installed>(&result)) {
            chosen = installed->record;
            break;
        }
    }
    if (!chosen) {
        using Availability = LocalIntegrationAvailability;
        using Condition = LocalIntegrationHostCondition;
        if (anyIs<ProbeFailed>(results)) {
            chosen = record(Availability::unavailable, Condition::metadataUnavailable, "unknown", "unknown", "状态未知");
        } else if (anyIs<Rejected>(results)) {
            chosen = record(Availability::unavailable, Condition::incompatible, "unknown", "unknown", "不兼容候选");
        } else {
            chosen = record(Availability::unavailable, Condition::notInstalled, "unknown", "unknown", "官方候选");
        }
    }
    const auto checkedAt = now_();
    return registry_.snapshot({*chosen}, checkedAt, std::string(snapshotSourceLabel));
}

} // namespace tessory::collaboration
