/*
 * Reports whether the Codex host is installed by reading metadata files at a list of candidate
 * paths. The list is derived from PATH and the npm prefixes, or handed to the constructor.
 * discover() sends it in order through inspect(), which picks a bundle, package or standalone
 * reader by name and file type and returns one of four outcomes. The first installed candidate
 * supplies the record, otherwise the most telling failure does, and the registry turns that one
 * record into a snapshot. The order of the list is therefore the priority of the candidates.
 */
#include "CollaborationControlCenter/integrations/CodexIntegrationAdapter.hpp"

#include "TessoryCodexIntegration/discovery/CodexBoundedFileMetadataReader.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <variant>

namespace tessory::collaboration {

namespace {

using codexintegration::CodexMetadataCandidate;
using codexintegration::CodexMetadataCandidateKind;

// The metadata was read and names the official host. The record is complete and goes into the
// snapshot as it stands.
struct Installed {
    LocalIntegrationRecord record;
};
// Metadata was read but names something else; discover() reports this as incompatible.
struct Rejected {};
// Something exists at the path, yet no usable metadata came from it, such as a "codex" folder
// without a package.json.
struct ProbeFailed {};
// The name is not accepted or nothing was found there, so the path has no say in the result.
struct Ignored {};
using InspectionResult = std::variant<Installed, Rejected, ProbeFailed, Ignored>;

// plist_t is a plain void pointer, which unique_ptr cannot delete by itself. plist_free releases
// the whole tree, so this belongs on the root alone; nodes taken from a dictionary are borrowed.
struct PlistRelease {
    void operator()(plist_t node) const noexcept { plist_free(node); }
};
using PlistRoot = std::unique_ptr<void, PlistRelease>;

// A string node's text, read with its length (a binary list may hold a NUL,
// which the copying getter cannot take); nothing for another node type.
std::optional<std::string> plistString(plist_t node) {
    // A missing dictionary key arrives here as a null node, so null is tested before the type.
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* raw = plist_get_string_ptr(node, &length);
    if (raw == nullptr) return std::nullopt;
    // The pointer belongs to the node, so the text is copied before the tree is freed.
    return std::string(raw, static_cast<std::size_t>(length));
}

// Installed and unavailable records both come from here and so share id, name and capabilities. AI
// availability is stated as not observed, because metadata files alone say nothing about it.
LocalIntegrationRecord record(LocalIntegrationAvailability availability, LocalIntegrationHostCondition condition,
                              std::string version, std::string build, std::string sourceLabel) {
    return LocalIntegrationRecord::make(std::string(CodexIntegrationAdapter::integrationID), "ChatGPT", availability,
                                        condition, std::move(version), std::move(build), std::move(sourceLabel),
                                        IntegrationAIAvailabilityEvidence::notObserved(),
                                        CodexIntegrationAdapter::hostCapabilities());
}

// A failed stat counts as absent, so a link whose target is gone does not exist here.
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

// A missing or unshowable version does not undo the detection: the field becomes "unknown" and the
// record stays installed.
LocalIntegrationRecord installedRecord(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    return record(LocalIntegrationAvailability::installed, LocalIntegrationHostCondition::installed,
                  CodexIntegrationAdapter::displayField(version), CodexIntegrationAdapter::displayField(build),
                  "官方应用元数据");
}

// An application bundle: its information property list.
std::optional<InspectionResult> inspectBundle(const std::filesystem::path& root) {
    static const codexintegration::CodexBoundedFileMetadataReader reader;
    const auto bytes = reader.read(CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, root,
                                                          "Contents/Info.plist"));
    // The parser takes a 32-bit length, so the bound must hold before the cast below. Nothing
    // returned here means "no usable metadata", which inspect() tells apart from a refusal.
    if (!bytes || bytes.value().empty() || bytes.value().size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.value().data()), static_cast<std::uint32_t>(bytes.value().size()),
                      &parsed);
    // Ownership is taken before the first check, so each return below frees the tree. A failed
    // parse leaves the pointer null.
    const PlistRoot list(parsed);
    if (!list || plist_get_node_type(list.get()) != PLIST_DICT) return std::nullopt;
    const auto identifier = plistString(plist_dict_get_item(list.get(), "CFBundleIdentifier"));
    // An absent identifier compares unequal to the official one, so a readable list without it is
    // rejected, not counted as a failed probe.
    if (plist_dict_get_size(list.get()) == 0 || identifier != CodexIntegrationAdapter::officialBundleIdentifier)
        return Rejected{};
    return Installed{installedRecord(plistString(plist_dict_get_item(list.get(), "CFBundleShortVersionString")),
                                     plistString(plist_dict_get_item(list.get(), "CFBundleVersion")))};
}

// A metadata file of an installation read through the bounded reader: the
// JSON object it holds, or nothing when it is missing, too large or not an
// object.
std::optional<nlohmann::json> metadataObject(const std::filesystem::path& root, const char* name) {
    static const codexintegration::CodexBoundedFileMetadataReader reader;
    const auto bytes = reader.read(CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, root, name));
    if (!bytes) return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value and ends as
    // nothing, instead of throwing through discover().
    auto json = nlohmann::json::parse(bytes.value().begin(), bytes.value().end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A value of another type is treated like a missing key, since get would throw on it. A
    // numeric "version" is thus shown as "unknown".
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The command line's npm package folder: its package.json names the official
// package, as a bundle's list names the official identifier. A package has
// no build number of its own.
std::optional<InspectionResult> inspectPackage(const std::filesystem::path& root) {
    const auto json = metadataObject(root, "package.json");
    if (!json) return std::nullopt;
    const auto text = [&](const char* key) { return stringMember(*json, key); };
    // An empty object or a missing name is a refusal: the file was readable and did not identify
    // the package.
    if (json->empty() || text("name") != CodexIntegrationAdapter::officialPackageName) return Rejected{};
    return Installed{installedRecord(text("version"), std::nullopt)};
}

// A standalone command line, an executable file: its layout describes it in
// "codex-package.json" beside its "bin" folder (variant "codex", entry point
// "bin/codex"). A binary without that description exists, but what it is
// cannot be told without running it.
std::optional<InspectionResult> inspectStandalone(const std::filesystem::path& binary) {
    // For "/opt/x/bin/codex" the description is "/opt/x/codex-package.json". A binary outside a
    // "bin" folder gives nothing, and since the file exists inspect() reports a failed probe.
    if (binary.parent_path().filename() != "bin") return std::nullopt;
    const auto json = metadataObject(binary.parent_path().parent_path(), "codex-package.json");
    if (!json) return std::nullopt;
    const auto text = [&](const char* key) { return stringMember(*json, key); };
    if (text("variant") != "codex" || text("entrypoint") != "bin/" + binary.filename().string()) return Rejected{};
    return Installed{installedRecord(text("version"), std::nullopt)};
}

// Follows links, so a link to a binary takes the standalone route while a folder takes the package
// route.
bool isRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

InspectionResult inspect(const std::filesystem::path& root, const std::set<std::string>& acceptedNames) {
    const auto name = root.filename().string();
    // The name is checked before the file system is touched. It is the last path component, so a
    // candidate must itself end in an accepted name, whatever it links to.
    if (!acceptedNames.contains(name)) return Ignored{};
    const auto verdict = name.ends_with(".app") ? inspectBundle(root)
                         : isRegularFile(root)  ? inspectStandalone(root)
                                                : inspectPackage(root);
    // No verdict means no usable metadata. Existence then decides: a path that is there is a
    // failed probe, one that is not is ignored.
    if (verdict) return *verdict;
    return existsFollowingLinks(root) ? InspectionResult{ProbeFailed{}} : InspectionResult{Ignored{}};
}

// Paths are compared as normalised text, so "/a/./b" and "/a/b" count once. The first position is
// kept, because position is priority.
void addOnce(std::vector<std::filesystem::path>& roots, std::filesystem::path root) {
    root = root.lexically_normal();
    if (std::ranges::find(roots, root) == roots.end()) roots.push_back(std::move(root));
}

template <class Kind>
bool anyIs(const std::vector<InspectionResult>& results) {
    return std::ranges::any_of(results, [](const InspectionResult& result) { return std::holds_alternative<Kind>(result); });
}

} // namespace

namespace {

// The prefix the user's ~/.npmrc sets ("prefix = ..."), absolute or below the
// home ("~/", "${HOME}/"); npm's own file format, read bounded.
std::optional<std::filesystem::path> npmrcPrefix(const std::filesystem::path& home) {
    static const codexintegration::CodexBoundedFileMetadataReader reader;
    if (home.empty()) return std::nullopt;
    const auto bytes = reader.read(CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, home, ".npmrc"));
    if (!bytes) return std::nullopt;
    const std::string text(bytes.value().begin(), bytes.value().end());
    // Stripping "\r" lets files with Windows line endings parse alike. The views point into
    // `text`, which outlives the loop.
    const auto trimmed = [](std::string_view value) {
        const auto first = value.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) return std::string_view();
        return value.substr(first, value.find_last_not_of(" \t\r") - first + 1);
    };
    // Overwritten by each matching line. A relative value clears it, so "prefix=/a" followed by
    // "prefix=b" yields nothing.
    std::optional<std::filesystem::path> prefix;
    std::string_view rest = text;
    while (!rest.empty()) {
        // A last line without a newline gives npos: the whole rest is taken and the loop ends.
        const auto end = rest.find('\n');
        const auto line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || line.front() == ';' || equals == std::string_view::npos) continue;
        if (trimmed(line.substr(0, equals)) != "prefix") continue;
        auto value = trimmed(line.substr(equals + 1));
        // The length test keeps a lone quote from matching itself as both ends. For example,
        // "~/.npm" in quotes becomes ~/.npm and then the home's ".npm".
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // The last setting wins, as in npm.
        if (value.starts_with("~/")) prefix = home / value.substr(2);
        else if (value.starts_with("${HOME}/")) prefix = home / value.substr(8);
        else if (value.starts_with('/')) prefix = std::filesystem::path(value);
        else prefix.reset();
    }
    return prefix;
}

// An executable file of the ELF format: a command line built on its own, not
// a script that starts another one.
bool isStandaloneBinary(const std::filesystem::path& path) {
    struct stat status {};
    // Requires a regular file with at least one execute bit. The type is tested before opening,
    // since opening a FIFO could block.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 0111) == 0) return false;
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    // Files under four bytes fail the read. The literal is split because "E" would otherwise be
    // taken as a further hex digit of the escape.
    return file.read(magic, sizeof magic) && std::string_view(magic, 4) == "\x7f" "ELF";
}

} // namespace

std::vector<std::filesystem::path> CodexIntegrationAdapter::candidateRootsFor(const std::filesystem::path& home,
                                                                           std::optional<std::string_view> pathVariable,
                                                                           std::optional<std::string_view> npmPrefix) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    if (pathVariable) {
        std::string_view rest = *pathVariable;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto piece = rest.substr(0, colon);
            // Empty and relative entries would depend on the working directory, so
            // "/usr/bin::bin:/opt/x" gives only "/usr/bin" and "/opt/x".
            if (!piece.empty() && piece.front() == '/') folders.emplace_back(piece);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    std::vector<fs::path> prefixes;
    if (npmPrefix && !npmPrefix->empty() && npmPrefix->front() == '/') prefixes.emplace_back(*npmPrefix);
    if (const auto configured = npmrcPrefix(home)) prefixes.push_back(*configured);
    if (!home.empty()) {
        prefixes.push_back(home / ".npm-global");
        prefixes.push_back(home / ".local");
    }
    for (const auto& prefix : prefixes) folders.push_back(prefix / "bin");

    std::vector<fs::path> roots;
    // The "codex" a folder holds, followed to npm's script inside the package.
    for (const auto& folder : folders) {
        std::error_code error;
        // Resolves the links; a missing file or a link loop sets the error and skips the folder.
        // npm's link "P/bin/codex" leads to "P/lib/node_modules/@openai/codex/bin/codex.js", and
        // two levels up is the package folder. The closing loop adds that same folder for a known
        // prefix, which addOnce drops.
        const auto script = fs::canonical(folder / "codex", error);
        if (error) continue;
        const auto bin = script.parent_path();
        if (script.filename() == "codex.js" && bin.filename() == "bin" && bin.parent_path().filename() == "codex" &&
            bin.parent_path().parent_path().filename() == "@openai") {
            addOnce(roots, bin.parent_path());
        } else if (isStandaloneBinary(script)) {
            // Where the binary lies tells its layout; a link of another name
            // to it is the candidate itself.
            addOnce(roots, script.filename() == "codex" ? script : folder / "codex");
        }
    }
    // A package installed under the user's own prefixes but not linked.
    for (const auto& prefix : prefixes) addOnce(roots, prefix / "lib/node_modules/@openai/codex");
    return roots;
}

const std::vector<std::filesystem::path>& CodexIntegrationAdapter::defaultCandidateRoots() {
    // Computed on first use and kept, so later changes to the environment are not seen.
    static const std::vector<std::filesystem::path> roots = [] {
        const auto variable = [](const char* name) -> std::optional<std::string_view> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string_view>(value) : std::nullopt;
        };
        // The views point into the environment and are used up within the call below; the
        // resulting paths own their text.
        const auto home = variable("HOME");
        return candidateRootsFor(home ? std::filesystem::path(*home) : std::filesystem::path(), variable("PATH"),
                                 variable("NPM_CONFIG_PREFIX"));
    }();
    return roots;
}

const std::set<std::string>& CodexIntegrationAdapter::defaultBundleNames() {
    static const std::set<std::string> names{"ChatGPT.app", "Codex.app", "codex"};
    return names;
}

// Serves both the registry's descriptor and the records, which keeps the two lists equal.
std::vector<LocalIntegrationCapability> CodexIntegrationAdapter::hostCapabilities() {
    return {{"host-detection", "宿主检测", IntegrationCapabilityMaturity::ready},
            {"collaboration-console", "协作控制台", IntegrationCapabilityMaturity::preview}};
}

// `now` must hold a callable: discover() calls it unchecked, and an empty std::function throws.
CodexIntegrationAdapter::CodexIntegrationAdapter(std::vector<std::filesystem::path> candidateRoots,
                                                 std::set<std::string> acceptedBundleNames, Clock now)
    : candidateRoots_(std::move(candidateRoots)), acceptedBundleNames_(std::move(acceptedBundleNames)),
      now_(std::move(now)),
      registry_({IntegrationDescriptor{std::string(integrationID), "ChatGPT", 10, hostCapabilities(),
                                       IntegrationAdapterOwnership::builtIn, IntegrationVisibilityRule::visible}}) {}

// Validity is tested before the text is counted or walked. "1.2 (34)" passes unchanged, while
// "1.2/3" or a value with a line break becomes "unknown" as a whole; nothing is cut or replaced.
std::string CodexIntegrationAdapter::displayField(const std::optional<std::string>& value) {
    if (!value || value->empty() || !platform::isValidUtf8(*value) || platform::characterCount(*value) > 48)
        return "unknown";
    bool shown = true;
    // The flag is also the callback's answer, meant to end the walk at the first refused
    // character; a later good one would otherwise set it back.
    platform::forEachCodePoint(*value, [&](char32_t codePoint) {
        shown = displayCharacter(codePoint);
        return shown;
    });
    return shown ? *value : "unknown";
}

LocalIntegrationSnapshot CodexIntegrationAdapter::discover() {
    std::vector<InspectionResult> results;
    results.reserve(candidateRoots_.size());
    // The candidates are inspected before one is chosen, because the fallback below weighs the
    // outcomes together.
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
        // An unreadable candidate outranks a refused one, since it might be the host. Outcomes of
        // ignored, rejected and failed thus give "metadata unavailable"; an empty list gives "not
        // installed".
        if (anyIs<ProbeFailed>(results)) {
            chosen = record(Availability::unavailable, Condition::metadataUnavailable, "unknown", "unknown", "状态未知");
        } else if (anyIs<Rejected>(results)) {
            chosen = record(Availability::unavailable, Condition::incompatible, "unknown", "unknown", "不兼容候选");
        } else {
            chosen = record(Availability::unavailable, Condition::notInstalled, "unknown", "unknown", "官方候选");
        }
    }
    // The clock is read after the inspections, so the time marks their end. `chosen` is set on
    // each path above, which the dereference below relies on.
    const auto checkedAt = now_();
    return registry_.snapshot({*chosen}, checkedAt, std::string(snapshotSourceLabel));
}

} // namespace tessory::collaboration
