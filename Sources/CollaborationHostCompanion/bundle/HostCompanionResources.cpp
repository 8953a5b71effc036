/*
 * Compares a folder of bundled files with the manifest inside it and sums up the result.
 * validate() drives the work in three passes: the manifest's own header values, then each entry in
 * turn with its file, then a listing of the folder held against the listed paths. The small checks
 * in the unnamed namespace return quietly or throw, so reaching the summary means that all of them
 * passed. File access goes through the file manager handed in, while the process's own root is
 * looked up once and shared by loadManifest() and validateBundle(). The order matters: a path's
 * text is checked before it is joined to the root, and contents are searched only after size and
 * hash agree.
 */
#include "CollaborationHostCompanion/bundle/HostCompanionResources.hpp"

#include "CollaborationHostCompanion/bundle/HostContractMirrors.hpp"
#include "CollaborationHostCompanion/bundle/RelativePathText.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/ResourceBundleLocation.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>

namespace tessory::hostcompanion {

namespace {

using ResourcesError = HostCompanionValidationError;
using ResourcesCase = ResourcesError::Case;
namespace fs = std::filesystem;

// Needles for text that has been through folded(), so a new one must be lower case and without
// separators or it can never match. They match anywhere in the text: "file" also refuses a kind
// such as "profile".
constexpr std::array<std::string_view, 24> kUnsafeMarkers{
    "accesstoken", "refreshtoken", "authorization", "bearer",     "cookie",    "apikey",
    "password",    "clientsecret", "authjson",      "accountid",  "accountname", "detailsref",
    "artifactref", "stdout",       "stderr",        "codexhome",  "usage",     "usedpercent",
    "keychain",    "cloudkit",     "users",         "tmp",        "var",       "file"};
// Held without the dot and in lower case, the form validateExtension compares.
constexpr std::array<std::string_view, 3> kAllowedExtensions{"json", "md", "txt"};
// Shares no entry with the allowed list. It keeps a script extension refused even if someone adds
// it there.
constexpr std::array<std::string_view, 10> kScriptExtensions{"sh", "bash", "zsh", "command", "js",
                                                             "mjs", "cjs", "ts", "py", "rb"};
// Folded like the markers, but searched in file contents rather than in the manifest's fields.
constexpr std::array<std::string_view, 4> kBlockedToolNames{"sendmessagetothread", "readthread", "createthread",
                                                            "setthread"};
// Bytes in the order they have in the file. The third and fourth rows are the first and second
// reversed, so either byte order is recognised.
constexpr std::array<std::array<unsigned char, 4>, 5> kMachOMagics{{{0xFE, 0xED, 0xFA, 0xCE},
                                                                    {0xFE, 0xED, 0xFA, 0xCF},
                                                                    {0xCE, 0xFA, 0xED, 0xFE},
                                                                    {0xCF, 0xFA, 0xED, 0xFE},
                                                                    {0xCA, 0xFE, 0xBA, 0xBE}}};
// Written as two literals because a hex escape takes every hex digit that follows: in one literal
// the "E" would be read as part of the escape.
constexpr std::string_view kElfMagic = "\x7F" "ELF";
// This path and the two below are compared whole and case-sensitively with the manifest's paths.
// Renaming one of these files in the bundle means changing its constant too, since the special
// treatment hangs on the exact text.
constexpr std::string_view kActionPlanExample = "HostContracts/host-action-plan.synthetic.json";
constexpr std::string_view kReceiptExample = "HostContracts/host-receipt.synthetic.json";
constexpr std::string_view kControllerGuidance = "ControllerInstructions/collaboration-controller-guidance.md";

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

using pathtext::percentDecoded;
using pathtext::splitKeepingEmpty;

// Checks only and rewrites nothing: the result is a reference to the argument and lives as long as
// it does.
const std::string& canonicalRelativePath(const std::string& path) {
    if (path.empty() || path.starts_with('/') || path.starts_with('~') || path.find('\\') != std::string::npos) {
        throw ResourcesError(ResourcesCase::invalidResourcePath, path);
    }
    // Any path that percent decoding would change is refused, so "a%2Fb.md" cannot mean one thing
    // here and another to a reader that decodes it. A path that does not decode goes on to the
    // next checks.
    if (const auto decoded = percentDecoded(path); decoded && *decoded != path) throw ResourcesError(ResourcesCase::pathTraversal, path);
    // Looks for the two characters anywhere, so a harmless name such as "notes..md" is refused as
    // well.
    if (path.find("..") != std::string::npos || path.find("//") != std::string::npos) {
        throw ResourcesError(ResourcesCase::pathTraversal, path);
    }
    // Adds what the searches above let through: a "." piece, as in "./a.md", and the empty last
    // piece of "docs/".
    for (const auto& piece : splitKeepingEmpty(path)) {
        if (piece.empty() || piece == "." || piece == "..") throw ResourcesError(ResourcesCase::pathTraversal, path);
    }
    return path;
}

// Needs only the manifest entry, no file. Provenance and licence must hold more than white space,
// but they are not searched for markers; id, path and kind are.
void validateEntryMetadata(const HostCompanionResourceEntry& entry) {
    if (platform::trimWhitespaceAndNewlines(entry.provenance).empty()) throw ResourcesError(ResourcesCase::missingProvenance, entry.path);
    if (platform::trimWhitespaceAndNewlines(entry.license).empty()) throw ResourcesError(ResourcesCase::missingLicense, entry.path);
    if (entry.executable) throw ResourcesError(ResourcesCase::executableResource, entry.path);
    if (HostCompanionResources::containsUnsafeMarker(entry.id) || HostCompanionResources::containsUnsafeMarker(entry.path) ||
        HostCompanionResources::containsUnsafeMarker(entry.kind)) {
        throw ResourcesError(ResourcesCase::unsafeMarker, entry.path);
    }
}

void validateExtension(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const auto name = std::string_view(path).substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    // Only the part after the last dot counts: "a.MD" gives "md", "a.json.sh" gives "sh". A name
    // without a dot gives an empty extension, which is not on the allowed list.
    const auto extension = platform::lowercased(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1));
    const auto allowed = std::find(kAllowedExtensions.begin(), kAllowedExtensions.end(), extension) != kAllowedExtensions.end();
    const auto script = std::find(kScriptExtensions.begin(), kScriptExtensions.end(), extension) != kScriptExtensions.end();
    if (!allowed || script) throw ResourcesError(ResourcesCase::blockedExtension, path);
}

// A comparison of text, so both paths must be normalised the same way first. The added slash keeps
// "/x/HostOther/a" from counting as below "/x/Host", and the root is not below itself.
bool liesBelow(const fs::path& item, const fs::path& root) {
    const auto prefix = root.string() + "/";
    return item.string().starts_with(prefix);
}

// The components of the regular file to read for a listed path: the path
// itself, or, for a link that stays inside the root, where it leads.
std::vector<std::string> validateNoSymlinkEscape(const fs::path& file, const fs::path& root, const std::string& path,
                                                 const HostCompanionFileManager& files) {
    const auto attributes = files.attributes(file);
    if (attributes.type != HostCompanionItemAttributes::Type::symbolicLink) return splitKeepingEmpty(path);
    const auto destination = files.destinationOfSymbolicLink(file);
    // A relative link target counts from the link's own folder: "/r/a/b.md" leading to "../c.md"
    // becomes "/r/c.md", which gives the single component "c.md". Normalising before liesBelow
    // matters, as ".." pieces left in the text could hide a way out of the root.
    const auto resolved = (destination.is_absolute() ? destination : file.parent_path() / destination).lexically_normal();
    if (!liesBelow(resolved, root)) throw ResourcesError(ResourcesCase::symlinkEscape, path);
    return splitKeepingEmpty(resolved.string().substr(root.string().size() + 1));
}

// The mask covers the execute bits of owner, group and others: 0644 passes, 0744 is refused.
void validateFileMode(const fs::path& file, const std::string& path, const HostCompanionFileManager& files) {
    if (files.attributes(file).permissions & 0111) throw ResourcesError(ResourcesCase::executableResource, path);
}

// Goes by content, whatever the extension says. For fewer than four bytes substr gives a shorter
// view, which equals no magic, so an empty file passes.
void validateNoExecutableSignature(std::string_view bytes, const std::string& path) {
    const auto head = bytes.substr(0, 4);
    for (const auto& magic : kMachOMagics) {
        if (head == std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size())) {
            throw ResourcesError(ResourcesCase::machOSignature, path);
        }
    }
    // This platform's own executables are ELF; one is as executable as a script.
    if (bytes.starts_with(kElfMagic) || bytes.starts_with("#!")) throw ResourcesError(ResourcesCase::executableResource, path);
}

// Folding drops spaces and line breaks too, so ordinary prose can match: "register MCP" becomes
// "registermcp" and is refused. Bytes that are not valid UTF-8 are not searched.
void validateNoInstallerSignature(std::string_view bytes, const std::string& path) {
    if (!platform::isValidUtf8(bytes)) return;
    const auto text = HostCompanionResources::folded(bytes);
    if (text.find("launchagent") != std::string::npos || text.find("launchdaemon") != std::string::npos) {
        throw ResourcesError(ResourcesCase::launchAgentSignature, path);
    }
    if (text.find("hookinstaller") != std::string::npos || text.find("mcpinstaller") != std::string::npos ||
        text.find("registermcp") != std::string::npos) {
        throw ResourcesError(ResourcesCase::hookOrMCPInstallerSignature, path);
    }
}

void validateSchemaExampleIfNeeded(const std::string& path, std::string_view bytes) {
    if (path != kActionPlanExample && path != kReceiptExample) return;
    // Only the two example paths get this far, so a path without "host-action-plan" is the
    // receipt.
    const bool decodes = path.find("host-action-plan") != std::string::npos
                             ? mirrors::decodeHostActionPlan(bytes).has_value()
                             : mirrors::decodeHostReceipt(bytes).has_value();
    if (!decodes) throw ResourcesError(ResourcesCase::schemaExampleDecode, path);
}

// Because word breaks vanish in folding, a match can span words: "spread threads" folds to
// "spreadthreads", which contains "readthread".
bool containsBlockedToolName(std::string_view bytes) {
    return platform::isValidUtf8(bytes) && containsAny(HostCompanionResources::folded(bytes), kBlockedToolNames);
}

// Expects a path that canonicalRelativePath has accepted. The cheap checks on name, link and mode
// come before the file is read.
void validateResource(const HostCompanionResourceEntry& entry, const std::string& path, const fs::path& root,
                      const HostCompanionFileManager& files) {
    const auto file = root / path;
    if (!files.itemExists(file)) throw ResourcesError(ResourcesCase::missingResource, path);
    validateExtension(path);
    const auto components = validateNoSymlinkEscape(file, root, path, files);
    validateFileMode(file, path, files);
    // The one byte over the limit tells a file of exactly 65,536 bytes, which passes, from a
    // longer one: a file of 70,000 bytes comes back as 65,537 and is refused. With the bare limit
    // both would look the same size.
    const auto bytes =
        files.readBelow(root, components, static_cast<std::size_t>(HostCompanionResources::maximumResourceSize) + 1);
    if (static_cast<std::int64_t>(bytes.size()) > HostCompanionResources::maximumResourceSize) {
        throw ResourcesError(ResourcesCase::oversizedResource, path);
    }
    if (static_cast<std::int64_t>(bytes.size()) != entry.size) throw ResourcesError(ResourcesCase::sizeMismatch, path);
    // The digests are compared as text, so the manifest must spell its hash just as sha256Hex
    // does.
    if (platform::sha256Hex(bytes) != entry.sha256) throw ResourcesError(ResourcesCase::hashMismatch, path);
    validateNoExecutableSignature(bytes, path);
    validateNoInstallerSignature(bytes, path);
    validateSchemaExampleIfNeeded(path, bytes);
    // The controller guidance may name these tools; it still goes through all the checks above.
    if (path != kControllerGuidance && containsBlockedToolName(bytes)) throw ResourcesError(ResourcesCase::unsafeMarker, path);
}

// Gives paths relative to the root, the same form as the manifest's, so the two sets can be
// compared directly. Links are kept, so an unlisted link is reported as an extra resource; folders
// are passed over.
std::set<std::string> allResourceFiles(const fs::path& root, const HostCompanionFileManager& files) {
    std::set<std::string> found;
    for (const auto& item : files.listRecursively(root)) {
        if (!item.isRegularFile && !item.isSymbolicLink) continue;
        const auto standardised = item.path.lexically_normal();
        if (!liesBelow(standardised, root)) throw ResourcesError(ResourcesCase::symlinkEscape, item.path.filename().string());
        found.insert(standardised.string().substr(root.string().size() + 1));
    }
    return found;
}

// Works on the text alone and resolves no links. A trailing slash has to go because liesBelow adds
// its own: "/r/" would become the prefix "/r//", which no normalised path starts with.
fs::path standardised(const fs::path& path) {
    auto normal = path.lexically_normal();
    // "a/b/" and "a/b" name the same folder.
    if (normal.has_parent_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

} // namespace

// The expression the fold stands for, "[\s_\-.:/]+", is not compiled: its
// white space class took milliseconds of every start, before the strip's
// first frame.
std::string HostCompanionResources::folded(std::string_view text) { return platform::foldedForMarkers(text); }

// Folds first, so "Access-Token" and "access_token" both match "accesstoken".
bool HostCompanionResources::containsUnsafeMarker(std::string_view text) {
    return containsAny(folded(text), kUnsafeMarkers);
}

// Does not look whether the folder inside the bundle exists; if it is absent, readManifestBytes
// reports a missing manifest.
fs::path HostCompanionResources::resourceRootBeside(const fs::path& executable) {
    const auto bundle = platform::findResourceBundle(executable, bundleName);
    if (!bundle) throw ResourcesError(ResourcesCase::missingBundleRoot);
    return *bundle / resourceRootName;
}

namespace {

const fs::path& processResourceRoot() {
    // Found once per process; a failed lookup stays failed.
    static const std::optional<fs::path> root = []() -> std::optional<fs::path> {
        const auto executable = platform::runningExecutable();
        if (!executable) return std::nullopt;
        // The error becomes an empty value because an exception leaving a static's initialiser
        // would leave it uninitialised, and the next call would search again.
        try {
            return HostCompanionResources::resourceRootBeside(*executable);
        } catch (const ResourcesError&) {
            return std::nullopt;
        }
    }();
    if (!root) throw ResourcesError(ResourcesCase::missingBundleRoot);
    return *root;
}

std::string readManifestBytes(const fs::path& root, const HostCompanionFileManager& files) {
    // Asked first so that an absent manifest has its own error case.
    if (!files.itemExists(root / HostCompanionResources::manifestRelativePath)) throw ResourcesError(ResourcesCase::missingManifest);
    // Read whole: no entry bounds the manifest, which lists the others. It is
    // opened as every listed file is, without following a link or blocking.
    return files.readBelow(root, splitKeepingEmpty(HostCompanionResources::manifestRelativePath),
                           std::numeric_limits<std::size_t>::max());
}

} // namespace

HostCompanionManifest HostCompanionResources::loadManifest() {
    return HostCompanionManifest::decode(readManifestBytes(processResourceRoot(), HostCompanionFileManager::standard()));
}

// The root is found without the given file manager, which serves only the checks that follow.
HostCompanionValidationSummary HostCompanionResources::validateBundle(const HostCompanionFileManager& fileManager) {
    return validate(processResourceRoot(), fileManager);
}

HostCompanionValidationSummary HostCompanionResources::validate(const fs::path& rootURL,
                                                                const HostCompanionFileManager& files, bool) {
    const auto root = standardised(rootURL);
    const auto manifest = HostCompanionManifest::decode(readManifestBytes(root, files));
    if (manifest.schemaVersion != schemaVersion) throw ResourcesError(ResourcesCase::unsupportedSchemaVersion, manifest.schemaVersion);
    // Compares the name the manifest declares, not the name of the folder passed in, which may be
    // anything.
    if (manifest.resourceRoot != resourceRootName) throw ResourcesError(ResourcesCase::invalidResourcePath, manifest.resourceRoot);
    if (manifest.manifestHashPolicy != manifestHashPolicy) {
        throw ResourcesError(ResourcesCase::invalidManifestHashPolicy, manifest.manifestHashPolicy);
    }
    if (manifest.selfExcludedManifestCount != expectedSelfExcludedManifestCount) {
        throw ResourcesError::manifestEntryCount(expectedSelfExcludedManifestCount, manifest.selfExcludedManifestCount);
    }
    const auto count = static_cast<std::int64_t>(manifest.resources.size());
    // Counts entries, not distinct paths: fifteen entries with one repeated pass here and fail
    // below as a duplicate.
    if (count != expectedResourceCount) throw ResourcesError::manifestEntryCount(expectedResourceCount, count);

    std::set<std::string> seen, seenLowered, expected;
    for (const auto& entry : manifest.resources) {
        validateEntryMetadata(entry);
        // Must come before validateResource, since joining an absolute path to the root with "/"
        // would drop the root. The reference points into the manifest, which outlives the loop.
        const auto& path = canonicalRelativePath(entry.path);
        if (!seen.insert(path).second) throw ResourcesError(ResourcesCase::duplicatePath, path);
        // Two paths that differ only in case, such as "Docs/a.md" and "docs/a.md", would be one
        // file on a file system that ignores case. The exact check runs first, so a plain repeat
        // is reported as duplicatePath.
        if (!seenLowered.insert(platform::lowercased(path)).second) throw ResourcesError(ResourcesCase::casefoldDuplicate, path);
        expected.insert(path);
        validateResource(entry, path, root, files);
    }
    const auto found = allResourceFiles(root, files);
    for (const auto& path : found) {
        // The manifest is on disk but is not one of the files it lists, so it is excused here. The
        // set is sorted, so the first extra path in that order is the one reported.
        if (path != manifestRelativePath && !expected.contains(path)) throw ResourcesError(ResourcesCase::extraResource, path);
    }
    // Each of these existed when its entry was checked; this catches one that the later listing
    // does not give, for example a file removed in between.
    for (const auto& path : expected) {
        if (!found.contains(path)) throw ResourcesError(ResourcesCase::missingResource, path);
    }

    HostCompanionValidationSummary summary;
    summary.resourceCount = count;
    summary.selfExcludedManifestCount = manifest.selfExcludedManifestCount;
    for (const auto& entry : manifest.resources) {
        if (entry.executable) ++summary.executableCount;
        ++summary.installStateCounts[std::string(rawValue(entry.installState))];
        // Counted under the text as written, untrimmed, so the same words with an added space
        // count apart.
        ++summary.provenanceCounts[entry.provenance];
    }
    summary.resourceRoot = manifest.resourceRoot;
    summary.manifestVersion = manifest.manifestVersion;
    summary.nextGate = nextGate;
    return summary;
}

} // namespace tessory::hostcompanion
