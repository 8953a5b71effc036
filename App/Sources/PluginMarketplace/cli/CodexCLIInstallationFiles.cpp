/*
 * Reads a package manager's JSON record and compares it with exact expected values.
 * readInstallationJSON tests path, file type and size, then loads the bytes under the same limit
 * and parses them. The npm and Homebrew readers work on that document, testing members for
 * presence and type before using them.
 */
#include "PluginMarketplace/cli/CodexCLIInstallationFiles.hpp"

#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessory::app {

namespace {

// O_NOFOLLOW refuses a link put in place of the file after the caller's checks, and O_NONBLOCK
// keeps the open from hanging if a pipe took its place.
std::string readWhole(const std::filesystem::path& file) {
    platform::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor) throw std::system_error(errno, std::generic_category(), "open installation record");
    std::string bytes;
    char buffer[8192];
    while (true) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "read installation record");
        }
        if (count == 0) break;
        // The limit is tested after the append, so a file of exactly 128,000 bytes passes and the
        // string can reach at most 136,192 bytes before the throw.
        bytes.append(buffer, static_cast<std::size_t>(count));
        // A file that grew since its size was looked at is not read further.
        if (bytes.size() > kInstallationRecordLimit) {
            throw std::system_error(EFBIG, std::generic_category(), "installation record grew");
        }
    }
    return bytes;
}

// The pointer refers into the given object, so the document must stay alive while it is used.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// The type is tested before get_ref, which would throw on a value that is not a string.
bool isText(const nlohmann::json* value, std::string_view expected) {
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

} // namespace

std::optional<nlohmann::json> readInstallationJSON(const std::filesystem::path& file) {
    // A path that does not resolve, or resolves to other text, gives none. The path must therefore
    // arrive in resolved form; the prefixes passed in by the inventory are cut from an already
    // resolved executable.
    if (platform::resolvedPath(file) != file) return std::nullopt;
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "examine installation record");
    }
    // The sign is tested first because a negative size would become a huge number in the cast.
    if (!S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > kInstallationRecordLimit) {
        return std::nullopt;
    }
    nlohmann::json document = platform::parseStrictJson(readWhole(file));
    if (!document.is_object()) return std::nullopt;
    return document;
}

std::optional<std::string> readNpmManifestVersion(const std::filesystem::path& manifest) {
    const auto document = readInstallationJSON(manifest);
    if (!document) return std::nullopt;
    if (!isText(member(*document, "name"), "@openai/codex")) return std::nullopt;
    const auto* bin = member(*document, "bin");
    if (!bin || !bin->is_object()) return std::nullopt;
    // One entry that is not text rejects the whole manifest, even when "codex" itself is right.
    for (const auto& [name, value] : bin->items()) {
        if (!value.is_string()) return std::nullopt;
    }
    if (!isText(member(*bin, "codex"), "bin/codex.js")) return std::nullopt;
    const auto* version = member(*document, "version");
    if (!version || !version->is_string()) return std::nullopt;
    // The text is returned without a format check; the inventory compares it with what the
    // executable reports.
    return version->get<std::string>();
}

// caskVersion is the folder name taken from the executable's path, so the receipt and the location
// on disk have to agree exactly.
bool readCaskReceipt(const std::filesystem::path& prefix, const std::string& caskVersion) {
    const auto document = readInstallationJSON(prefix / "Caskroom/codex/.metadata/INSTALL_RECEIPT.json");
    if (!document) return false;
    const auto* source = member(*document, "source");
    if (!source || !source->is_object()) return false;
    return isText(member(*source, "tap"), "homebrew/cask") && isText(member(*source, "version"), caskVersion);
}

} // namespace tessory::app
