#pragma once
// The account switcher of the Codex home. For now: the line check that every
// captured "config.toml" passes before a login is read or written.

#include "TessoryPlatform/base/Bytes.hpp"

#include <optional>

namespace tessory::storage {

class DesktopAccountSwitcher {
public:
    // Absent bytes pass. Bytes that are not UTF-8 are refused. Every line
    // (split at every line-break character, trimmed of white space, comment
    // lines skipped) that names "cli_auth_credentials_store" must read, before
    // any "#", exactly `cli_auth_credentials_store = "file"` (or 'file'), up to
    // white space; a line that names "forced_chatgpt_workspace_id" or
    // "forced_login_method" anywhere (a value or a comment included) is
    // refused. Refusals are DesktopSwitchError(unsupportedConfiguration).
    static void checkConfiguration(const std::optional<platform::Bytes>& configuration);
};

} // namespace tessory::storage
