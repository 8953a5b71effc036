#pragma once
// A pasted text of credential JSON turned into a batch of 1 to 32 rows: one
// per account-like item, each with the kind of credential it holds and either
// a candidate account or the user text that says why it cannot be added.
//
// Accepted: one Codex credential file, a list of them, or objects that wrap one
// or several (wrapper keys "auth", "auth_json", "credentials", "account",
// "data", "accounts"; unwrapped at four levels at most). The whole text may
// carry a byte-order mark, a Markdown code fence, CRLF line ends and no-break
// spaces between tokens (as copied from a web page); it is at most 1 MiB, a
// one-item batch at most 256 KiB, and every list it expands holds at most 32
// elements. Whole-text faults are thrown (ZudoRerazJSONImportError, no rows);
// everything about one item stays in its row. Items with the same refresh
// token are merged when they are the same login, and all refused when not.
//
// No network, no file, no state: a pure function of the text; any thread. A
// row prints as "ZudoRerazImportRow(credentials: redacted)".

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::app {

enum class ZudoRerazCredentialKind { chatGPT, apiKey, personalAccessToken, agentIdentity, mixed, unknown };

struct ZudoRerazImportRow {
    std::int64_t ordinal = 0;
    ZudoRerazCredentialKind kind = ZudoRerazCredentialKind::unknown;
    std::optional<ZudoRerazAccount> candidate;
    std::optional<std::string> error;

    std::string description() const { return "ZudoRerazImportRow(credentials: redacted)"; }
};

std::ostream& operator<<(std::ostream& stream, const ZudoRerazImportRow& row);

struct ZudoRerazImportPreview {
    std::int64_t id = 0;
    ZudoRerazCredentialKind kind = ZudoRerazCredentialKind::unknown;
    std::string result;
    bool ready = false;

    friend bool operator==(const ZudoRerazImportPreview&, const ZudoRerazImportPreview&) = default;
};

namespace ZudoRerazImportDocument {

inline constexpr std::size_t kMaximumBatchBytes = 1'048'576;
inline constexpr std::size_t kMaximumItemBytes = 262'144;
inline constexpr std::size_t kMaximumItems = 32;
inline constexpr std::string_view kMergedText = "同批重复，已合并到前一项。";
inline constexpr std::string_view kConflictText = "同一会话出现相互冲突的身份或凭据，未核验。";
inline constexpr std::string_view kAwaitingVerificationText = "待官方核验";

// Throws ZudoRerazJSONImportError (tooLarge, invalidJSON, duplicateKey, tooDeep, tooMany).
std::vector<ZudoRerazImportRow> parse(std::string_view text, platform::WallTime now);
std::vector<ZudoRerazImportRow> parse(std::string_view text);

// The items a decoded value expands into. Throws tooMany.
std::vector<nlohmann::json> expand(const nlohmann::json& value, int depth);
ZudoRerazCredentialKind classify(const nlohmann::json& value, int depth);

} // namespace ZudoRerazImportDocument

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ZudoRerazCredentialKind> {
    using Kind = tessory::app::ZudoRerazCredentialKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 6> entries{{
        {Kind::chatGPT, "chatGPT"},
        {Kind::apiKey, "apiKey"},
        {Kind::personalAccessToken, "personalAccessToken"},
        {Kind::agentIdentity, "agentIdentity"},
        {Kind::mixed, "mixed"},
        {Kind::unknown, "unknown"},
    }};
};
