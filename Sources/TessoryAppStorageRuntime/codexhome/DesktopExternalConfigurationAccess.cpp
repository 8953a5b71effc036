/*
 * Refuses qualifying and validating by throwing, and decides from text alone whether a link
 * destination leaves the home folder. The refusals share one helper, so they carry the same error
 * case. The lexical test stands apart from them: it keeps no state and answers with a plain bool.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationAccess.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"

namespace tessory::storage {

namespace {

[[noreturn]] void unsupported() {
    throw DesktopExternalConfigurationError(DesktopExternalConfigurationError::Case::unsupportedLocation);
}

} // namespace

void DesktopExternalConfigurationSelection::validate(const std::filesystem::path&, const std::filesystem::path&) const {
    unsupported();
}

std::ostream& operator<<(std::ostream& stream, const DesktopExternalConfigurationSelection& selection) {
    return stream << selection.description();
}

namespace DesktopExternalConfigurationAccess {

DesktopExternalConfigurationSelection qualify(const std::filesystem::path&, const std::filesystem::path&,
                                              const std::filesystem::path&) {
    unsupported();
}

void validate(const DesktopExternalConfigurationLocator&, const std::filesystem::path&, const std::filesystem::path&) {
    unsupported();
}

bool isExternal(std::string_view destination, const std::vector<std::string>& loginParts,
                const std::vector<std::string>& homeParts) {
    if (homeParts.empty()) return true;
    std::vector<std::string> resolved;
    if (destination.empty() || destination.front() != '/') resolved = loginParts;
    std::size_t position = 0;
    // The last piece sets position to size + 1, which ends the loop; an empty destination runs
    // once, adds nothing and leaves loginParts.
    while (position <= destination.size()) {
        const std::size_t slash = destination.find('/', position);
        const std::size_t end = slash == std::string_view::npos ? destination.size() : slash;
        const std::string_view piece = destination.substr(position, end - position);
        position = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        resolved.emplace_back(piece);
    }
    // With loginParts home, u, .codex and homeParts home, u: "../dot/c" resolves to home, u, dot,
    // c and gives false, while "../../v/c" resolves to home, v, c and gives true.
    return !desktopPathBeginsWith(resolved, homeParts);
}

} // namespace DesktopExternalConfigurationAccess

} // namespace tessory::storage
