#pragma once
// The read-only contract through which the system may ask the owning host
// (the official Codex host application) which account is signed in, and the
// rule that turns its answer into an account-session snapshot.
//
// Wire values: the request (never asks for a token refresh), the safe account
// record (kind, safe label, login status, observation time, host event
// identifier) and the response. The client seam reports an unreachable host
// as `unavailable` and an unusable answer as `degraded`, never as an error; the
// production client is always unavailable. The bridge reads once and never
// throws; the sanitiser accepts a response only when it names exactly one
// signed-in account, observed within the window and without conflicting
// events, and otherwise fails closed with a diagnostic code.
//
// Immutable values and pure functions; any thread. read() suspends only while
// its client works.

#include "TessoryCodexIntegration/accounts/CodexOfficialCurrentAccountEvidence.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessory::codexintegration {

enum class CodexSafeAccountKind { chatGPT, apiKey, unknown };
enum class CodexSafeLoginStatus { signedIn, signedOut, unknown };

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexSafeAccountKind> {
    using Kind = codexintegration::CodexSafeAccountKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 3> entries{{
        {Kind::chatGPT, "chatgpt"},
        {Kind::apiKey, "api_key"},
        {Kind::unknown, "unknown"},
    }};
};
template <>
struct RawValueTable<codexintegration::CodexSafeLoginStatus> {
    using Status = codexintegration::CodexSafeLoginStatus;
    static constexpr std::array<std::pair<Status, std::string_view>, 3> entries{{
        {Status::signedIn, "signed_in"},
        {Status::signedOut, "signed_out"},
        {Status::unknown, "unknown"},
    }};
};

} // namespace tessory::platform

namespace tessory::codexintegration {

// Always {"refreshToken":false} on the wire.
class CodexOwningHostAccountReadRequest {
public:
    CodexOwningHostAccountReadRequest() = default;
    bool refreshToken() const noexcept { return false; }
    friend bool operator==(const CodexOwningHostAccountReadRequest&, const CodexOwningHostAccountReadRequest&) {
        return true;
    }

    nlohmann::ordered_json toJson() const { return nlohmann::ordered_json{{"refreshToken", false}}; }
    // Other keys ignored. Throws CodexAccountSessionContractError for
    // "refreshToken" true; the reader's own errors when it is missing or not a Boolean.
    static CodexOwningHostAccountReadRequest fromJson(const platform::JsonValueReader& reader);
};

class CodexSafeHostEventID {
public:
    static constexpr std::size_t maximumBytes = 96;

    // 1 to 96 bytes of ASCII letters, digits, "-", ".", "_", ":", beginning
    // with a letter or digit, no "mail", "token", "cookie", "password",
    // "secret" or "path" in any case; kept exactly as given. Nothing otherwise.
    static std::optional<CodexSafeHostEventID> make(std::string_view text);

    const std::string& rawValue() const noexcept { return rawValue_; }
    friend bool operator==(const CodexSafeHostEventID&, const CodexSafeHostEventID&) = default;
    friend auto operator<=>(const CodexSafeHostEventID&, const CodexSafeHostEventID&) = default;

    // Throws CodexAccountSessionContractError for a text that breaks the rule.
    static CodexSafeHostEventID fromJson(const platform::JsonValueReader& reader);

private:
    explicit CodexSafeHostEventID(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

class CodexSafeHostAccountRecord {
public:
    // Throws CodexAccountSessionContractError when kind or status is unknown or
    // the label (as given, untrimmed) is not safe.
    static CodexSafeHostAccountRecord make(CodexSafeAccountKind kind, std::string safeLabel,
                                           CodexSafeLoginStatus loginStatus, foundation::FoundationDate observedAt,
                                           CodexSafeHostEventID hostEventID);

    CodexSafeAccountKind kind() const noexcept { return kind_; }
    const std::string& safeLabel() const noexcept { return safeLabel_; }
    CodexSafeLoginStatus loginStatus() const noexcept { return loginStatus_; }
    foundation::FoundationDate observedAt() const noexcept { return observedAt_; }
    const CodexSafeHostEventID& hostEventID() const noexcept { return hostEventID_; }

    // Texts compare by canonical equivalence, dates exactly.
    friend bool operator==(const CodexSafeHostAccountRecord& left, const CodexSafeHostAccountRecord& right);

    nlohmann::ordered_json toJson() const;
    // Every key required, others ignored; the record rule as in make().
    static CodexSafeHostAccountRecord fromJson(const platform::JsonValueReader& reader);

private:
    CodexSafeHostAccountRecord(CodexSafeAccountKind kind, std::string safeLabel, CodexSafeLoginStatus loginStatus,
                               foundation::FoundationDate observedAt, CodexSafeHostEventID hostEventID)
        : kind_(kind), safeLabel_(std::move(safeLabel)), loginStatus_(loginStatus), observedAt_(observedAt),
          hostEventID_(std::move(hostEventID)) {}

    CodexSafeAccountKind kind_;
    std::string safeLabel_;
    CodexSafeLoginStatus loginStatus_;
    foundation::FoundationDate observedAt_;
    CodexSafeHostEventID hostEventID_;
};

struct CodexOwningHostAccountReadResponse {
    std::vector<CodexSafeHostAccountRecord> records;

    friend bool operator==(const CodexOwningHostAccountReadResponse&,
                           const CodexOwningHostAccountReadResponse&) = default;

    nlohmann::ordered_json toJson() const;
    static CodexOwningHostAccountReadResponse fromJson(const platform::JsonValueReader& reader);
};

struct CodexOwningHostAccountReadUnavailable {
    friend bool operator==(const CodexOwningHostAccountReadUnavailable&,
                           const CodexOwningHostAccountReadUnavailable&) = default;
};
struct CodexOwningHostAccountReadDegraded {
    friend bool operator==(const CodexOwningHostAccountReadDegraded&,
                           const CodexOwningHostAccountReadDegraded&) = default;
};
using CodexOwningHostAccountReadResult =
    std::variant<CodexOwningHostAccountReadResponse, CodexOwningHostAccountReadUnavailable,
                 CodexOwningHostAccountReadDegraded>;

// An integration with the owning host. accountRead() never throws.
class CodexOwningHostAccountReadClient {
public:
    virtual ~CodexOwningHostAccountReadClient() = default;
    virtual platform::Task<CodexOwningHostAccountReadResult>
    accountRead(CodexOwningHostAccountReadRequest request) const = 0;
};

// The production client: no owning host is reachable.
class CodexUnavailableOwningHostAccountReadClient final : public CodexOwningHostAccountReadClient {
public:
    platform::Task<CodexOwningHostAccountReadResult>
    accountRead(CodexOwningHostAccountReadRequest request) const override;
};

namespace CodexOwningHostAccountReadSanitizer {

inline constexpr std::size_t maximumRecords = 8;

// Never throws; a refused response gives a degraded snapshot whose diagnostic
// code names the first check that failed.
CodexAccountSessionSnapshot sanitize(const CodexOwningHostAccountReadResponse& response, foundation::FoundationDate now,
                                     double freshForSeconds);

} // namespace CodexOwningHostAccountReadSanitizer

class CodexOwningHostAccountReadBridge {
public:
    // Requires: client is set.
    explicit CodexOwningHostAccountReadBridge(std::shared_ptr<const CodexOwningHostAccountReadClient> client);

    // Asks the client once, with a request that never refreshes, and
    // sanitises the answer with a 300-second window. Never throws.
    platform::Task<CodexAccountSessionSnapshot> read(foundation::FoundationDate now) const;

private:
    std::shared_ptr<const CodexOwningHostAccountReadClient> client_;
};

} // namespace tessory::codexintegration
