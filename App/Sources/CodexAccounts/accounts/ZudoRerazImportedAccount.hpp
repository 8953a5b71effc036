#pragma once
// One pasted credential object turned into a saved-account candidate, and the
// identity rules a refreshed login must still meet.
//
// importedAccount reads the Codex command line's credential file
// ("auth.json"), the same tokens given directly, and either inside up to four
// wrapper objects ("auth", "auth_json", "credentials", "account", "data", or
// "accounts" holding a list of one). It is strict: a field of the wrong type is
// refused, never skipped or repaired; both spellings of a field must agree;
// every account and user identifier anywhere in the object must agree with the
// ID token; no network. It reports only the first failure, as a
// ZudoRerazJSONImportError whose text holds nothing of the input.
//
// ImportTokenResponse is the tolerant reading of a refresh answer: it never
// fails on a field and records what came back and whether it was well formed.
//
// Pure functions (the refresh-date fallback reads the given time); any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct ZudoRerazImportedAccount {
    static constexpr std::size_t kMaximumItemBytes = 262'144;
    static constexpr std::size_t kMaximumTokenBytes = 32'768;
    static constexpr std::size_t kMaximumIdentifierBytes = 1'024;
    static constexpr int kDeepestTokenLevel = 4;

    // Throws ZudoRerazJSONImportError.
    static ZudoRerazAccount importedAccount(std::string_view json, platform::WallTime now);
    static ZudoRerazAccount importedAccount(std::string_view json);
    // The same rules over a value the strict credential reader already decoded
    // (a batch item: written back, it would read as this very value).
    static ZudoRerazAccount importedAccountFromValue(const nlohmann::json& document, platform::WallTime now);

    // Throws ZudoRerazError(identityMismatch) at the first rule that fails.
    static void validateImportIdentity(const ZudoRerazAccount& account, const ZudoRerazAccount& expected);

    // Non-empty, at most 32,768 bytes, no white space, line break or control character.
    static bool isWellFormedToken(std::string_view text);
    // At most 1,024 bytes, no white space, line break or control character.
    static bool isWellFormedIdentifier(std::string_view text);
};

// The body of a successful refresh, read tolerantly.
struct ZudoRerazImportTokenResponse {
    std::optional<std::string> access;
    std::optional<std::string> refresh;
    std::optional<std::string> identity;
    bool malformed = false;
    bool latestRefreshKnown = true;
    std::vector<std::string> returnedFields;

    // Throws std::invalid_argument when the answer is not an object.
    static ZudoRerazImportTokenResponse fromJson(const nlohmann::json& answer);
};

} // namespace tessory::app
