#pragma once
// The login item on Linux: an XDG autostart desktop entry,
// "$XDG_CONFIG_HOME/autostart/<channel bundle identifier>.desktop", that
// starts this executable when the user's desktop session begins.
//
// The status is read back from the file every time it is asked for, never
// remembered, so a file the user removed or disabled in their session's
// settings is seen at once:
// - `enabled`: a regular file of the user's, not writable by others, that is
//   a desktop entry of type Application, not hidden, not disabled for the
//   session ("X-GNOME-Autostart-enabled=false"), whose Exec starts exactly
//   this executable;
// - `notRegistered`: no file, or one that is hidden or disabled, or one that
//   starts another program (a moved installation: registering replaces it);
// - `unknown`: the folder or file cannot be read or trusted (a link, a file of
//   another user or writable by others, an I/O error, larger than 64 KiB, not
//   a desktop entry).
// The other statuses of the login-item service (approval, not found) do not
// exist here.
//
// Registering writes the whole entry durably through
// platform::XdgAutostartFile (temporary file, flush, rename, folder flush; the
// folder is created owner-only when missing) and reads the status back;
// unregistering removes the file and flushes the folder. Neither follows a
// link at the file's name. An executable path that cannot be
// written into an Exec line safely (not absolute, control characters, not
// UTF-8) is refused before anything is written.
//
// Thread-compatible: callers serialise (the main thread).

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryAppBoundary/identity/LaunchAtLoginPolicy.hpp"
#include "TessoryPlatform/login/XdgAutostartFile.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::boundary {

// What the application asks of its login item; fixtures implement it in tests.
class LaunchAtLoginService {
public:
    virtual ~LaunchAtLoginService() = default;
    virtual LaunchAtLoginStatus status() const = 0;
    // Each answers the status read back afterwards; throws
    // LaunchAtLoginServiceError when the change could not be made.
    virtual LaunchAtLoginStatus registerItem() = 0;
    virtual LaunchAtLoginStatus unregisterItem() = 0;
};

enum class LaunchAtLoginServiceErrorCase { unsafeExecutablePath, writeFailed, removeFailed };

class LaunchAtLoginServiceError : public platform::CaseError<LaunchAtLoginServiceErrorCase, std::runtime_error> {
public:
    explicit LaunchAtLoginServiceError(Case code);
};

class LaunchAtLoginXdgAutostart final : public LaunchAtLoginService {
public:
    static constexpr std::size_t kMaximumEntrySize = 64 * 1024;

    struct Options {
        std::filesystem::path autostartFolder; // "$XDG_CONFIG_HOME/autostart"
        std::string entryName; // "<bundle identifier>.desktop"
        std::filesystem::path executable; // absolute
        std::string displayName = "Tessory";
    };

    explicit LaunchAtLoginXdgAutostart(Options options);

    LaunchAtLoginStatus status() const override;
    LaunchAtLoginStatus registerItem() override;
    LaunchAtLoginStatus unregisterItem() override;

    std::filesystem::path entryPath() const { return file_.path(); }

    // The entry's bytes for `executable`; nothing when the path cannot be
    // written safely.
    static std::optional<std::string> entryText(const std::filesystem::path& executable,
                                                std::string_view displayName);
    // The status that the entry `text` gives for `executable`: `enabled`,
    // `notRegistered` or `unknown` (not a desktop entry).
    static LaunchAtLoginStatus statusOfEntry(std::string_view text, const std::filesystem::path& executable);

private:
    Options options_;
    platform::XdgAutostartFile file_;
};

} // namespace tessory::boundary
