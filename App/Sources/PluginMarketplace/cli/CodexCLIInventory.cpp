// The inventory side of CodexCLIUpdateService: finding, classifying and
// probing installations.
#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"
#include "PluginMarketplace/cli/CodexCLIInstallationFiles.hpp"

#include "TessoryPlatform/files/PathResolution.hpp"

#include <set>
#include <sys/stat.h>

namespace tessory::app {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// These two patterns recognise an installation from its resolved executable path, and what stands
// before them is the package manager's prefix.
constexpr std::string_view kNpmExecutableSuffix = "/lib/node_modules/@openai/codex/bin/codex.js";
constexpr std::string_view kCaskMarker = "/Caskroom/codex/";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<fs::path> resolved(const fs::path& path) { return platform::resolvedPath(path); }

// The pieces are views into the text, so the text must outlive them. "a::b:" split at ":" gives
// "a" and "b": the gap between the colons and the end after the last one are empty and dropped.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string_view piece = text.substr(start, end == text.npos ? text.npos : end - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (end == text.npos) break;
        start = end + 1;
    }
    return pieces;
}

} // namespace

// Device, inode and modification time together tell a replaced or rewritten file from the one seen
// before. stat follows links, so a link is identified by its target; anything but a regular file
// has no identity.
std::optional<CodexCLIUpdateService::FileIdentity> CodexCLIUpdateService::FileIdentity::of(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::int64_t>(status.st_mtim.tv_sec),
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

std::string_view toRaw(CodexCLIUpdateService::Channel channel) noexcept {
    switch (channel) {
    case CodexCLIUpdateService::Channel::npm: return "npm";
    case CodexCLIUpdateService::Channel::mise: return "mise";
    case CodexCLIUpdateService::Channel::homebrew: return "homebrew";
    case CodexCLIUpdateService::Channel::other: return "other";
    }
    // Reached only by a value outside the enumeration.
    return "other";
}

// Compares against toRaw, so the spellings live in one place, but a new channel must also be added
// to this list. Unknown text gives none, not `other`.
std::optional<CodexCLIUpdateService::Channel> codexCLIChannelFromRaw(std::string_view raw) noexcept {
    for (const auto channel : {CodexCLIUpdateService::Channel::npm, CodexCLIUpdateService::Channel::mise,
                               CodexCLIUpdateService::Channel::homebrew, CodexCLIUpdateService::Channel::other}) {
        if (toRaw(channel) == raw) return channel;
    }
    return std::nullopt;
}

// "codex-cli 1.2.3" followed by a line break gives "1.2.3". A third word, another first word, a
// token above 48 characters or a character outside the set gives none, so stray output is not
// taken for a version.
std::optional<std::string> codexCLIVersionToken(std::string_view output) {
    const auto pieces = splitDroppingEmpty(output, " \t\n\r\v\f");
    if (pieces.size() != 2 || pieces[0] != "codex-cli") return std::nullopt;
    const std::string_view token = pieces[1];
    if (token.size() > 48) return std::nullopt;
    for (const char character : token) {
        const bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9') || character == '.' || character == '-' || character == '+';
        if (!allowed) return std::nullopt;
    }
    return std::string(token);
}

CodexCLIUpdateService::CodexCLIUpdateService(fs::path home, std::vector<fs::path> searchDirectories,
                                             std::optional<fs::path> bundled, Seams seams)
    : settings_{std::move(home), std::nullopt, std::nullopt}, searchDirectories_(std::move(searchDirectories)),
      bundled_(std::move(bundled)), seams_(std::move(seams)) {}

// Order matters: inspect keeps the first entry that leads to an executable, so folders from the
// path variable win over the fixed ones.
std::vector<fs::path> CodexCLIUpdateService::searchDirectoriesFor(const fs::path& home,
                                                                  std::optional<std::string_view> pathVariable) {
    std::vector<fs::path> folders;
    if (pathVariable) {
        for (const std::string_view piece : splitDroppingEmpty(*pathVariable, ":")) {
            // Relative entries depend on the working directory and are left out. front() is valid
            // because the split drops empty pieces.
            if (piece.front() == '/') folders.emplace_back(piece);
        }
    }
    folders.push_back(home / ".local/bin");
    folders.push_back(home / ".cargo/bin");
    folders.push_back(home / ".local/share/mise/installs/node/lts/bin");
    folders.emplace_back("/opt/homebrew/bin");
    // Homebrew's own prefix on Linux.
    folders.emplace_back("/home/linuxbrew/.linuxbrew/bin");
    folders.emplace_back("/usr/local/bin");
    return folders;
}

std::string CodexCLIUpdateService::command(const CodexCLICommand& command, std::stop_token stop) const {
    return runCodexCLICommand(*seams_.runner, settings_, command, std::move(stop));
}

// Runs the entry and reads its version, with the file's identity tested before and after. If the
// entry leads elsewhere or the file changes in between, the output cannot be tied to the
// identified executable and the answer is none. A failed command also gives none, not an
// exception.
std::optional<std::string> CodexCLIUpdateService::version(const fs::path& entry, const fs::path& executable,
                                                          const FileIdentity& identity,
                                                          const std::optional<fs::path>& bin,
                                                          std::stop_token stop) const {
    const auto unchanged = [&] { return resolved(entry) == executable && FileIdentity::of(executable) == identity; };
    if (!unchanged()) return std::nullopt;
    std::string output;
    try {
        output = command({entry, {"--version"}, bin, std::chrono::milliseconds(5s), false}, stop);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!unchanged()) return std::nullopt;
    return codexCLIVersionToken(output);
}

// Classifies one copy by collecting evidence for its package manager. A failed test returns the
// same fallback, channel `other` with no version, prefix or manager, so a copy whose origin cannot
// be shown is still listed.
CodexCLIUpdateService::Installation CodexCLIUpdateService::installation(const fs::path& entry,
                                                                        const fs::path& executable,
                                                                        std::stop_token stop) const {
    const auto identity = FileIdentity::of(executable);
    Installation fallback{entry, executable, std::nullopt, Channel::other, std::nullopt, std::nullopt, std::nullopt,
                          identity};
    // Without an identity the version probe would have nothing to compare with.
    if (!identity) return fallback;
    const std::string path = executable.native();

    // The size test demands a prefix that is not empty.
    // /usr/local/lib/node_modules/@openai/codex/bin/codex.js gives the prefix /usr/local and the
    // command folder /usr/local/bin.
    if (path.size() > kNpmExecutableSuffix.size() && path.ends_with(kNpmExecutableSuffix)) {
        const fs::path prefix(path.substr(0, path.size() - kNpmExecutableSuffix.size()));
        const fs::path bin = prefix / "bin";
        const auto npm = resolved(bin / "npm");
        std::optional<std::string> manifestVersion;
        try {
            manifestVersion = readNpmManifestVersion(prefix / "lib/node_modules/@openai/codex/package.json");
        } catch (const std::exception&) {
            return fallback;
        }
        if (!manifestVersion || !npm) return fallback;
        // The command in this prefix must lead to the very file being classified; otherwise this
        // npm would manage a different copy.
        if (resolved(bin / "codex") != executable) return fallback;
        // The added slash keeps a prefix /usr/local from matching /usr/local2/npm.
        if (!startsWith(npm->native(), prefix.native() + "/")) return fallback;
        if (!platform::isExecutableFile(*npm) || !platform::isExecutableFile(bin / "node")) return fallback;
        const auto probed = version(entry, executable, *identity, bin, stop);
        // A version that contradicts the manifest rejects the evidence. A probe without an answer
        // does not: the channel is still recognised and the version stays empty.
        if (probed && probed != manifestVersion) return fallback;
        // Node installed by mise has the same npm layout, so the location of the prefix is what
        // separates the two channels.
        const bool underMise = prefix.native().find("/mise/installs/node/") != std::string::npos;
        return Installation{entry,  executable,          probed,  underMise ? Channel::mise : Channel::npm,
                            prefix, *npm,                FileIdentity::of(*npm), identity};
    }

    // /opt/homebrew/Caskroom/codex/1.2.3/bin/codex gives the prefix /opt/homebrew and the pieces
    // "1.2.3", "bin" and "codex". Any other depth or name below the marker is refused.
    if (const std::size_t marker = path.find(kCaskMarker); marker != std::string::npos) {
        const fs::path prefix(path.substr(0, marker));
        const auto rest = splitDroppingEmpty(std::string_view(path).substr(marker + kCaskMarker.size()), "/");
        if (rest.size() != 3 || rest[1] != "bin" || rest[2] != "codex") return fallback;
        const std::string caskVersion(rest[0]);
        const fs::path bin = prefix / "bin";
        const auto brew = resolved(bin / "brew");
        if (!brew) return fallback;
        if (resolved(bin / "codex") != executable) return fallback;
        if (!startsWith(brew->native(), prefix.native() + "/") || !platform::isExecutableFile(*brew)) return fallback;
        // The receipt is read before brew is started, so a copy without a matching receipt costs
        // no brew process. A read or parse error counts as no receipt.
        bool receipt = false;
        try {
            receipt = readCaskReceipt(prefix, caskVersion);
        } catch (const std::exception&) {
            receipt = false;
        }
        if (!receipt) return fallback;
        std::string listing;
        try {
            listing = command({*brew, {"list", "--cask", "--versions", "codex"}, bin, std::chrono::milliseconds(8s), true},
                              stop);
        } catch (const std::exception&) {
            return fallback;
        }
        // "codex 1.2.3" is accepted for the folder 1.2.3. A second listed version makes three
        // pieces and is refused, since the installed one would be ambiguous.
        const auto pieces = splitDroppingEmpty(listing, " \t\n\r\v\f");
        if (pieces.size() != 2 || pieces[0] != "codex" || pieces[1] != caskVersion) return fallback;
        const auto probed = version(entry, executable, *identity, bin, stop);
        // Folder name, receipt, listing and probe have to name one version; as with npm, only a
        // missing probe is tolerated.
        if (probed && *probed != caskVersion) return fallback;
        return Installation{entry, executable, probed, Channel::homebrew, prefix, *brew, FileIdentity::of(*brew),
                            identity};
    }
    return fallback;
}

// The bundled copy is read first because the search below leaves out entries that lead to it. It
// is not classified: its channel is `other` and it has no manager.
CodexCLIUpdateService::Inventory CodexCLIUpdateService::inspect(std::stop_token stop) const {
    Inventory inventory;
    if (bundled_) {
        const auto executable = resolved(*bundled_);
        const auto identity = executable ? FileIdentity::of(*executable) : std::nullopt;
        if (executable && identity && platform::isExecutableFile(*executable)) {
            inventory.bundled = Installation{*bundled_,    *executable,  version(*bundled_, *executable, *identity,
                                                                                 std::nullopt, stop),
                                             Channel::other, std::nullopt, std::nullopt,
                                             std::nullopt,   identity};
        }
    }
    std::set<fs::path> seen;
    for (const fs::path& folder : searchDirectories_) {
        const fs::path candidate = platform::standardPath(folder / "codex");
        const auto executable = resolved(candidate);
        if (!executable) continue;
        // A mise shim leads to the mise program itself, which does not tell which command line it
        // would start.
        if (executable->filename() == "mise") continue;
        if (inventory.bundled && *executable == inventory.bundled->executable) continue;
        // A copy inside an installed application bundle is that application's.
        if (executable->native().find(".app/Contents/") != std::string::npos) continue;
        if (!platform::isExecutableFile(*executable)) continue;
        // Several folders may lead to one executable; the first entry stands for it. Counting it
        // twice would matter, because the update model offers an upgrade only for exactly one
        // independent copy. The test also comes before classification, which may start processes.
        if (!seen.insert(*executable).second) continue;
        inventory.independent.push_back(installation(candidate, *executable, stop));
    }
    return inventory;
}

// Fills a version that could not be read this time from an earlier inventory, provided entry,
// executable and file identity are unchanged. A replaced file has another identity and keeps its
// empty version.
CodexCLIUpdateService::Inventory
CodexCLIUpdateService::Inventory::retainingVersions(const std::optional<Inventory>& previous) const {
    const auto carry = [](const Installation& installation, const std::vector<Installation>& earlier) {
        if (installation.version || !installation.executableIdentity) return installation;
        for (const Installation& old : earlier) {
            if (old.entry != installation.entry || old.executable != installation.executable) continue;
            if (!old.executableIdentity || old.executableIdentity != installation.executableIdentity) continue;
            // The earlier record matches but had no version either, so there is nothing to carry.
            if (!old.version) return installation;
            Installation carried = installation;
            carried.version = old.version;
            // A record with a carried version holds no manager identity, unlike one whose version
            // was read in this pass.
            carried.managerIdentity.reset();
            return carried;
        }
        return installation;
    };
    Inventory result;
    // Stands in for a missing earlier inventory, so that carry has a list to refer to without a
    // copy.
    const std::vector<Installation> none;
    for (const Installation& installation : independent) {
        result.independent.push_back(carry(installation, previous ? previous->independent : none));
    }
    if (bundled) {
        // The bundled copy is compared only with the earlier bundled one, wrapped in a list so
        // that the same function serves both.
        std::vector<Installation> earlier;
        if (previous && previous->bundled) earlier.push_back(*previous->bundled);
        result.bundled = carry(*bundled, earlier);
    }
    return result;
}

} // namespace tessory::app
