#pragma once
// The static operations on external configuration locations: qualifying a
// file the user picked, validating a locator or a selection (all refused with
// unsupportedLocation before any file is touched, since this system supports
// no external location), and the lexical test that tells whether a
// "config.toml" link text leads outside the home folder.
// Pure functions; thread-safe.

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationLocator.hpp"

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

class DesktopExternalConfigurationSelection {
public:
    explicit DesktopExternalConfigurationSelection(DesktopExternalConfigurationLocator locator)
        : locator_(std::move(locator)) {}

    const DesktopExternalConfigurationLocator& locator() const noexcept { return locator_; }
    // Always unsupportedLocation.
    void validate(const std::filesystem::path& loginRoot, const std::filesystem::path& userHome) const;

    std::string description() const { return "DesktopExternalConfigurationSelection(redacted)"; }

private:
    DesktopExternalConfigurationLocator locator_;
};

std::ostream& operator<<(std::ostream& stream, const DesktopExternalConfigurationSelection& selection);

namespace DesktopExternalConfigurationAccess {

// Always unsupportedLocation; reads nothing.
DesktopExternalConfigurationSelection qualify(const std::filesystem::path& selectedFile,
                                              const std::filesystem::path& loginRoot,
                                              const std::filesystem::path& userHome);
void validate(const DesktopExternalConfigurationLocator& locator, const std::filesystem::path& loginRoot,
              const std::filesystem::path& userHome);

// True when the link text, resolved lexically against the folder that holds
// the link (loginParts; an absolute text starts from the root), does not lie
// in the home folder. "." is skipped, ".." drops a component (never above the
// root), empty pieces add nothing. Never consults the file system. Empty
// homeParts name no home folder at all, so every destination counts as
// external.
bool isExternal(std::string_view destination, const std::vector<std::string>& loginParts,
                const std::vector<std::string>& homeParts);

} // namespace DesktopExternalConfigurationAccess

} // namespace tessory::storage
