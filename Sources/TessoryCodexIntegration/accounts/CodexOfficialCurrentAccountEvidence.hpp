#pragma once
// How a report of the official host's signed-in account enters the system,
// and the request and reader seam through which account-session evidence is
// read.
//
// The evidence always comes from the official account read and holds only
// safe labels (1 to 96 bytes, no "@", "/", "\", no credential words; not
// trimmed). snapshot(now) turns it into the account-session snapshot: an
// active, high-confidence subject while the report is at most 300 seconds old,
// a degraded snapshot otherwise. The authentication mode and plan are checked
// and carried but never enter the snapshot.
//
// A read request never allows a refresh. A reader reports every failure inside
// the snapshot it returns and never throws; until an official reader is
// supplied, the unavailable provider answers with nothing observed.
//
// Immutable values; any thread. Decoding evidence reads the given time only.

#include "TessoryCodexIntegration/accounts/CodexAccountSessionSnapshot.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace tessory::codexintegration {

class CodexOfficialCurrentAccountEvidence {
public:
    struct Fields {
        std::string safeLabel;
        std::string authenticationModeLabel;
        std::optional<std::string> planLabel{};
        foundation::FoundationDate observedAt{};
        CodexAccountSessionEvidenceSource source = CodexAccountSessionEvidenceSource::officialAppServerAccountRead;
    };

    // Throws CodexAccountSessionContractError when the source is not the
    // official account read or a label is not safe. Reads no clock.
    static CodexOfficialCurrentAccountEvidence make(Fields fields);

    const std::string& safeLabel() const noexcept { return fields_.safeLabel; }
    const std::string& authenticationModeLabel() const noexcept { return fields_.authenticationModeLabel; }
    const std::optional<std::string>& planLabel() const noexcept { return fields_.planLabel; }
    foundation::FoundationDate observedAt() const noexcept { return fields_.observedAt; }
    CodexAccountSessionEvidenceSource source() const noexcept { return fields_.source; }

    // Throws CodexAccountSessionContractError when the trimmed label is not
    // safe (a label of white space alone).
    CodexAccountSessionSnapshot snapshot(foundation::FoundationDate now) const;

    friend bool operator==(const CodexOfficialCurrentAccountEvidence& left,
                           const CodexOfficialCurrentAccountEvidence& right) {
        return left.fields_.safeLabel == right.fields_.safeLabel &&
            left.fields_.authenticationModeLabel == right.fields_.authenticationModeLabel &&
            left.fields_.planLabel == right.fields_.planLabel && left.fields_.observedAt == right.fields_.observedAt &&
            left.fields_.source == right.fields_.source;
    }

    nlohmann::ordered_json toJson() const;
    // "unknown_current_account_evidence_field", then the reader's own errors,
    // then "future_current_account_evidence" (observed after `now`), then
    // "invalid_current_account_evidence".
    static CodexOfficialCurrentAccountEvidence fromJson(const platform::JsonValueReader& reader,
                                                        foundation::FoundationDate now);

private:
    explicit CodexOfficialCurrentAccountEvidence(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class CodexAccountSessionReadRequest {
public:
    CodexAccountSessionReadRequest(bool includeAccounts, bool includeSessions)
        : includeAccounts_(includeAccounts), includeSessions_(includeSessions) {}

    bool includeAccounts() const noexcept { return includeAccounts_; }
    bool includeSessions() const noexcept { return includeSessions_; }
    bool allowRefresh() const noexcept { return false; }

    friend bool operator==(const CodexAccountSessionReadRequest&, const CodexAccountSessionReadRequest&) = default;

    nlohmann::ordered_json toJson() const;
    // "unknown_account_session_request_field", the reader's own errors (all
    // three keys required), "account_session_refresh_not_allowed".
    static CodexAccountSessionReadRequest fromJson(const platform::JsonValueReader& reader);

private:
    bool includeAccounts_;
    bool includeSessions_;
};

// A reader of account-session evidence. read() never throws: failures are
// reported in the snapshot.
class CodexAccountSessionReadProviding {
public:
    virtual ~CodexAccountSessionReadProviding() = default;
    virtual platform::Task<CodexAccountSessionSnapshot> read(CodexAccountSessionReadRequest request) const = 0;
};

// Nothing observed, "official-provider-not-injected", for every request.
class CodexUnavailableAccountSessionProvider final : public CodexAccountSessionReadProviding {
public:
    platform::Task<CodexAccountSessionSnapshot> read(CodexAccountSessionReadRequest request) const override;
    static CodexAccountSessionSnapshot unavailableSnapshot();
};

} // namespace tessory::codexintegration
