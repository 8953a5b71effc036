#pragma once
// Whether an announcement from the owning host that its account was updated
// warrants reading the current account again: a fresh `accountUpdated` event
// plans a re-read with a request that never refreshes a token; anything else
// is ignored. The planner only plans; it reads nothing and remembers nothing.
//
// Immutable values and a pure function; any thread.

#include "TessoryCodexIntegration/accounts/CodexOwningHostAccountRead.hpp"

#include <variant>

namespace tessory::codexintegration {

enum class CodexSafeAccountHostEventKind { accountUpdated, unknown };

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexSafeAccountHostEventKind> {
    using Kind = codexintegration::CodexSafeAccountHostEventKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 2> entries{{
        {Kind::accountUpdated, "account_updated"},
        {Kind::unknown, "unknown"},
    }};
};

} // namespace tessory::platform

namespace tessory::codexintegration {

struct CodexSafeAccountHostEvent {
    CodexSafeAccountHostEventKind kind;
    CodexSafeHostEventID eventID;
    foundation::FoundationDate observedAt;

    friend bool operator==(const CodexSafeAccountHostEvent&, const CodexSafeAccountHostEvent&) = default;

    nlohmann::ordered_json toJson() const;
    // Every key required, others ignored; an event identifier that breaks its
    // rule throws CodexAccountSessionContractError.
    static CodexSafeAccountHostEvent fromJson(const platform::JsonValueReader& reader);
};

class CodexAccountRereadPlan {
public:
    static CodexAccountRereadPlan reread(CodexOwningHostAccountReadRequest request) {
        return CodexAccountRereadPlan(request);
    }
    static CodexAccountRereadPlan ignore() { return CodexAccountRereadPlan(std::nullopt); }

    bool isReread() const noexcept { return request_.has_value(); }
    const std::optional<CodexOwningHostAccountReadRequest>& request() const noexcept { return request_; }

    friend bool operator==(const CodexAccountRereadPlan&, const CodexAccountRereadPlan&) = default;

    // {"reread":{"_0":{"refreshToken":false}}} or {"ignore":{}}.
    nlohmann::ordered_json toJson() const;
    // Exactly one of "reread" and "ignore" (other keys not counted), else
    // JsonReadError typeMismatch at the object; the request's own errors pass.
    static CodexAccountRereadPlan fromJson(const platform::JsonValueReader& reader);

private:
    explicit CodexAccountRereadPlan(std::optional<CodexOwningHostAccountReadRequest> request) : request_(request) {}
    std::optional<CodexOwningHostAccountReadRequest> request_;
};

namespace CodexAccountUpdatedRereadPlanner {

// reread when the event is accountUpdated, the window is not negative or NaN,
// and the event was observed at most `freshForSeconds` before `now` (not after).
CodexAccountRereadPlan plan(const CodexSafeAccountHostEvent& event, foundation::FoundationDate now,
                            double freshForSeconds);

} // namespace CodexAccountUpdatedRereadPlanner

} // namespace tessory::codexintegration
