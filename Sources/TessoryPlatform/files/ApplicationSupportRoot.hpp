#pragma once
// The per-user folders that stand in for the Application Support container
// and for the preferences folder.
//
// The Application Support root is $XDG_DATA_HOME, or $HOME/.local/share when
// that variable is unset, empty or not an absolute path (the XDG rule). Every
// folder name the application keeps lives below it. The defaults root is
// $XDG_CONFIG_HOME (default $HOME/.config) with the same rule.
//
// Guarantees: prepareApplicationSupportRoot returns an existing real folder:
// it creates the root (and missing parents) with mode 0700 and refuses a
// symbolic link or a non-folder at the root itself. An existing root keeps its
// mode. Links in the root's ancestors are the user's own and are followed.
// The environment is passed in, so tests point everything at temporary folders.
// Thread-safe: the functions keep no state.

#include "TessoryPlatform/base/CaseError.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessory::platform {

// The environment variables that place the user's folders.
struct UserFolderEnvironment {
    std::optional<std::string> home; // $HOME
    std::optional<std::string> xdgDataHome; // $XDG_DATA_HOME
    std::optional<std::string> xdgConfigHome; // $XDG_CONFIG_HOME

    // Reads the three variables of this process.
    static UserFolderEnvironment current();
};

enum class ApplicationSupportErrorCase { homeUnavailable, rootUnusable };

class ApplicationSupportError : public CaseError<ApplicationSupportErrorCase, std::runtime_error> {
public:
    ApplicationSupportError(Case errorCase, const std::string& message, int errorNumber = 0);

    int errorNumber() const noexcept { return errorNumber_; }

    friend bool operator==(const ApplicationSupportError& left, const ApplicationSupportError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.errorNumber_ == right.errorNumber_;
    }

private:
    int errorNumber_;
};

// Where the Application Support root is; touches nothing.
// Throws ApplicationSupportError (homeUnavailable) when the XDG variable does
// not apply and $HOME is unset, empty or relative.
std::filesystem::path applicationSupportRoot(const UserFolderEnvironment& environment);

// The same root, created 0700 when missing. Throws ApplicationSupportError.
std::filesystem::path prepareApplicationSupportRoot(const UserFolderEnvironment& environment);

// Why an existing folder of the user's cannot be used for their data: it is
// another user's, its mode keeps the user out (read, write or enter), or it
// is no folder. Nothing for a missing folder (it is made when needed) or a
// usable one. Looks only; changes nothing.
enum class FolderProblem { permission, otherOwner, notAFolder };
std::optional<FolderProblem> unusableFolder(const std::filesystem::path& folder);

// Where the user's configuration folder is ($XDG_CONFIG_HOME); touches nothing.
std::filesystem::path userConfigurationRoot(const UserFolderEnvironment& environment);

} // namespace tessory::platform
