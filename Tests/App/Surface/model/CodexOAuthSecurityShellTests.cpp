// The local OAuth add-account simulation: its starting value, the request it
// composes (six query items in order, an S256 pair), the seat events, the
// add-account status machine, and the receipts each step leaves.

#include "Surface/model/CodexOAuthSecurityShell.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tessory::app {
namespace {

using Status = CodexOAuthAddAccountStatus;
using AddOutcome = CodexOAuthAddAccountOutcome;
using SeatOutcome = CodexOAuthSimulationOutcome;
using SeatStatus = CodexOAuthSeatStatus;

// 2026-01-01T00:00:00.75Z: a fraction to cut, well after 1970.
const platform::SwiftDate kNow = platform::SwiftDate::fromUnixSeconds(1'767'225'600.75);

// Moves a date by a number of seconds and returns a new value; a fraction is kept.
platform::SwiftDate plus(platform::SwiftDate date, double seconds) {
    return {date.secondsSinceReferenceDate + seconds};
}

// The query of a URL as its items, in order.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> items;
    const auto question = url.find('?');
    if (question == std::string::npos) return items;
    // The views point into the caller's URL, which outlives the loop, and each name and value is
    // copied into a string of its own. Nothing is percent-decoded, so tests compare the text
    // exactly as the URL carries it.
    std::string_view rest = std::string_view(url).substr(question + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto item = rest.substr(0, amp);
        const auto equals = item.find('=');
        // An item without an equals sign becomes a name with an empty value. Only the first sign
        // splits, so later ones stay in the value.
        items.emplace_back(std::string(item.substr(0, equals)),
                           equals == std::string_view::npos ? std::string() : std::string(item.substr(equals + 1)));
        // The last item has no ampersand after it, and the rest must then be emptied explicitly:
        // npos + 1 wraps to 0, which would give the same text again and never end the loop.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return items;
}

TEST(CodexOAuthShellModel, TheStartingValueHasTwoUnknownSeatsAndAnIdleFlowOnTheTestEndpoints) {
    const auto shell = CodexOAuthShellModel::localPreview(kNow);
    ASSERT_EQ(shell.seats.size(), 2u);
    EXPECT_EQ(
        shell.seats[0],
        (CodexOAuthSeat{"oauth-seat-a", "OAuth 模拟席位 A", SeatStatus::unknown, CodexOAuthUsageSnapshot::unknown()}));
    EXPECT_EQ(
        shell.seats[1],
        (CodexOAuthSeat{"oauth-seat-b", "OAuth 模拟席位 B", SeatStatus::unknown, CodexOAuthUsageSnapshot::unknown()}));
    EXPECT_EQ(shell.addAccountStatus, Status::idle);
    EXPECT_FALSE(shell.receipt);
    EXPECT_FALSE(shell.addAccountOutcome);
    EXPECT_FALSE(shell.browserLaunchPlan);
    EXPECT_EQ(shell.authorization.endpointConfiguration, CodexOAuthEndpointConfiguration::test());
    EXPECT_EQ(shell.authorization.createdAt, kNow);
    // The request lives for ten minutes from the time passed in.
    EXPECT_EQ(shell.authorization.expiresAt, plus(kNow, 600));
    EXPECT_EQ(shell.liveLink, CodexOAuthLiveLinkConfiguration::official());
    // The live link is only described: its network use stays off.
    EXPECT_FALSE(shell.liveLink.networkEnabled);
    EXPECT_TRUE(shell.liveLink.requiresExplicitUserAction);
    EXPECT_EQ(shell.liveLink.keychainFieldLabels,
              (std::vector<std::string>{"access_token", "refresh_token", "expires_at"}));
    EXPECT_EQ(shell.liveLink.callback, CodexOAuthRedirectBoundary::localhost(43817, "/oauth/callback"));
}

TEST(CodexOAuthAuthorizationRequest, CarriesExactlySixQueryItemsInOrderOnTheChosenEndpoints) {
    // Both endpoint sets must give the same query layout; only the address in front of the
    // question mark follows the chosen set.
    for (const auto& endpoints :
         {CodexOAuthEndpointConfiguration::test(), CodexOAuthEndpointConfiguration::official()}) {
        SCOPED_TRACE(platform::toRaw(endpoints.mode));
        const auto request = CodexOAuthAuthorizationRequest::localPreview(kNow, endpoints);
        EXPECT_TRUE(request.authorizationURL.starts_with(endpoints.authorizeURL + "?")) << request.authorizationURL;
        const auto items = queryItems(request.authorizationURL);
        // An ASSERT, because the checks below index items 0 to 5.
        ASSERT_EQ(items.size(), 6u) << request.authorizationURL;
        const std::vector<std::string> names{"client_id",      "response_type",         "redirect_uri",
                                             "code_challenge", "code_challenge_method", "state"};
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(items[i].first, names[i]);
        // A client of its own: 15 lower-case characters with one hyphen.
        EXPECT_EQ(items[0].second.size(), 15u);
        EXPECT_EQ(std::count(items[0].second.begin(), items[0].second.end(), '-'), 1);
        EXPECT_EQ(items[1].second, "code");
        // The redirect stands in the query unescaped, since queryItems does not decode it.
        EXPECT_EQ(items[2].second, "http://127.0.0.1:43817/oauth/callback");
        // The query carries the challenge, while the verifier is not among the six items.
        EXPECT_EQ(items[3].second, request.pkce.challenge);
        EXPECT_EQ(items[4].second, "S256");
        EXPECT_EQ(items[5].second, request.state);
        EXPECT_EQ(request.redirect, CodexOAuthRedirectBoundary::localhost(43817, "/oauth/callback"));
    }
    EXPECT_TRUE(CodexOAuthEndpointConfiguration::test().authorizeURL.starts_with("https://"));
    EXPECT_TRUE(CodexOAuthEndpointConfiguration::test().authorizeURL.ends_with("/authorize"));
    EXPECT_EQ(CodexOAuthEndpointConfiguration::official().authorizeURL, "https://auth.openai.com/oauth/authorize");
}

TEST(CodexOAuthAuthorizationRequest, TheStateCountsWholeSecondsAndThePairNeverChanges) {
    struct Case {
        const char* name;
        double unixSeconds;
        std::string suffix;
    };
    // The time is cut toward zero, not rounded down: -1.5 gives "-1", where rounding down would
    // give "-2".
    for (const auto& c : {Case{"fractionCut", 1'767'225'600.75, "1767225600"}, Case{"epoch", 0, "0"},
                          Case{"beforeEpochTowardZero", -1.5, "-1"}}) {
        SCOPED_TRACE(c.name);
        const auto request = CodexOAuthAuthorizationRequest::localPreview(
            platform::SwiftDate::fromUnixSeconds(c.unixSeconds), CodexOAuthEndpointConfiguration::test());
        ASSERT_TRUE(request.state.ends_with(c.suffix)) << request.state;
        // What stands before the seconds must be 14 characters ending in a hyphen. Without this
        // check the suffix "0" would also match any longer number that ends in 0.
        const auto prefix = request.state.substr(0, request.state.size() - c.suffix.size());
        EXPECT_EQ(prefix.size(), 14u);
        EXPECT_TRUE(prefix.ends_with("-"));
    }
    const auto first = CodexOAuthAuthorizationRequest::localPreview(kNow, CodexOAuthEndpointConfiguration::test());
    // 0.75 + 0.2 is still within the same second, so the state stays the same. The other endpoint
    // set is used on purpose: neither the state nor the pair depends on it.
    const auto sameSecond =
        CodexOAuthAuthorizationRequest::localPreview(plus(kNow, 0.2), CodexOAuthEndpointConfiguration::official());
    EXPECT_EQ(first.state, sameSecond.state);
    EXPECT_EQ(first.pkce, sameSecond.pkce);
    // The URL-safe alphabet uses a hyphen and an underscore in place of plus and slash, and the
    // padding is dropped, so the challenge needs no escaping in a query.
    EXPECT_EQ(first.pkce.challenge.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(first.pkce.verifier.find('-'), std::string::npos);
}

TEST(CodexOAuthPKCEChallenge, IsTheUnpaddedBase64UrlOfTheVerifiersDigest) {
    // Expected values from Python's hashlib and base64.urlsafe_b64encode.
    const auto pair = CodexOAuthPKCEChallenge::localPreview("ab-c-def");
    EXPECT_EQ(pair.verifier, "abcdef");
    EXPECT_EQ(pair.challenge, "vvV-x_U6bUC-tkCngKY5yDvCmsipgW8fxsXG3Nk8RyE");
}

TEST(CodexOAuthShellModel, ASeatEventSetsTheSeatsStatusUsageAndReceipt) {
    struct Case {
        SeatOutcome outcome;
        SeatStatus status;
        CodexOAuthUsageSnapshot usage;
        std::string message;
    };
    // A usage whose date lies the given number of seconds after kNow and which also carries that
    // number itself, so the two must agree.
    const auto measured = [](double used, int after) {
        return CodexOAuthUsageSnapshot{"preview-plan", used, plus(kNow, after), after, false};
    };
    const auto unknown = CodexOAuthUsageSnapshot::unknown();
    // Only the two successes bring a measured usage; the other five outcomes put the unknown one
    // in its place, even on a seat measured before.
    for (const auto& c : {
             Case{SeatOutcome::success, SeatStatus::authorized, measured(42, 3600),
                  "本地模拟成功；令牌未写入 UI 或日志"},
             Case{SeatOutcome::refreshSuccess, SeatStatus::authorized, measured(38, 3300),
                  "本地模拟刷新成功；已更新账号摘要"},
             Case{SeatOutcome::refreshing, SeatStatus::refreshing, unknown, "本地模拟刷新中；可等待或重试"},
             Case{SeatOutcome::denied, SeatStatus::denied, unknown, "本地模拟授权被拒绝；可重试"},
             Case{SeatOutcome::stateMismatch, SeatStatus::stateMismatch, unknown,
                  "本地模拟 state 不匹配；拒绝回调，可重试"},
             Case{SeatOutcome::expired, SeatStatus::expired, unknown, "本地模拟授权已过期；可重试"},
             Case{SeatOutcome::refreshFailed, SeatStatus::refreshFailed, unknown,
                  "本地模拟 refresh_token 刷新失败；可重试"},
         }) {
        SCOPED_TRACE(platform::toRaw(c.outcome));
        // From a seat that was measured, so an unknown usage really replaces it.
        const auto start = CodexOAuthShellModel::localPreview(kNow)
                               .simulating(SeatOutcome::success, "oauth-seat-b", kNow)
                               .preparingAddAccount(CodexOAuthEndpointMode::test, kNow);
        const auto next = start.simulating(c.outcome, "oauth-seat-b", kNow);
        // The event is aimed at seat B, so seat A must stay equal in every compared field.
        EXPECT_EQ(next.seats[0], start.seats[0]);
        EXPECT_EQ(next.seats[1].status, c.status);
        EXPECT_EQ(next.seats[1].usage, c.usage);
        EXPECT_EQ(next.seats[1].label, "OAuth 模拟席位 B");
        EXPECT_EQ(next.receipt, (CodexOAuthSimulationReceipt{c.outcome, "oauth-seat-b", c.message}));
        // The flow is untouched by seat events.
        EXPECT_EQ(next.addAccountStatus, start.addAccountStatus);
        EXPECT_EQ(next.authorization, start.authorization);
        EXPECT_EQ(next.browserLaunchPlan, start.browserLaunchPlan);
    }
}

TEST(CodexOAuthShellModel, AnEventOrRemovalForAMissingSeatChangesNoSeat) {
    // One seat is removed first so that the model already holds a receipt, which the event below
    // then replaces.
    const auto start = CodexOAuthShellModel::localPreview(kNow).removingSeat("oauth-seat-a");
    const auto event = start.simulating(SeatOutcome::denied, "nobody", kNow);
    EXPECT_EQ(event.seats, start.seats);
    // The event still leaves a receipt with its own outcome and the id that was asked for; only
    // the message tells that there was no such seat.
    EXPECT_EQ(event.receipt, (CodexOAuthSimulationReceipt{SeatOutcome::denied, "nobody", "目标席位不存在；可重试"}));
    // Removal of a missing seat keeps even the receipt.
    EXPECT_EQ(event.removingSeat("nobody"), event);
    EXPECT_EQ(start.receipt,
              (CodexOAuthSimulationReceipt{SeatOutcome::success, "oauth-seat-a", "已移除 OAuth 席位占位；可重新添加"}));
}

// The add-account flow's status after each operation from each status.
TEST(CodexOAuthShellModel, TheAddAccountStatusMovesAsEachOperationSays) {
    using Operation = std::function<CodexOAuthShellModel(const CodexOAuthShellModel&)>;
    // The shortest way from a new model to each status. The four end statuses are reached straight
    // from idle, because a simulated callback does not need a prepared or confirmed flow.
    const std::map<Status, Operation> reach{
        {Status::idle, [](const auto& s) { return s; }},
        {Status::awaitingConfirmation,
         [](const auto& s) { return s.preparingAddAccount(CodexOAuthEndpointMode::test, kNow); }},
        {Status::prepared,
         [](const auto& s) {
             return s.preparingAddAccount(CodexOAuthEndpointMode::test, kNow).confirmingAddAccount(kNow);
         }},
        {Status::succeeded, [](const auto& s) { return s.simulatingAddAccount(AddOutcome::success, kNow); }},
        {Status::cancelled, [](const auto& s) { return s.simulatingAddAccount(AddOutcome::cancelled, kNow); }},
        {Status::rejected, [](const auto& s) { return s.simulatingAddAccount(AddOutcome::denied, kNow); }},
        {Status::failed, [](const auto& s) { return s.simulatingAddAccount(AddOutcome::timeout, kNow); }},
    };
    // Seven outcomes fall into four statuses: a denial and a state mismatch are both rejected,
    // while expired, timeout and failed all end as failed. The exact outcome remains readable in
    // addAccountOutcome.
    const std::map<AddOutcome, Status> callback{
        {AddOutcome::success, Status::succeeded}, {AddOutcome::cancelled, Status::cancelled},
        {AddOutcome::denied, Status::rejected},   {AddOutcome::stateMismatch, Status::rejected},
        {AddOutcome::expired, Status::failed},    {AddOutcome::timeout, Status::failed},
        {AddOutcome::failed, Status::failed},
    };
    for (const auto& [from, make] : reach) {
        SCOPED_TRACE(platform::toRaw(from));
        const auto start = make(CodexOAuthShellModel::localPreview(kNow));
        // Makes sure the steps in the table really led to the status named, or the checks below
        // would describe another one.
        ASSERT_EQ(start.addAccountStatus, from);

        // Preparing is allowed from every status and starts afresh: the plan and outcome of an
        // earlier round are cleared, the seats stay, and the official endpoints replace those used
        // before.
        const auto prepared = start.preparingAddAccount(CodexOAuthEndpointMode::official, kNow);
        EXPECT_EQ(prepared.addAccountStatus, Status::awaitingConfirmation);
        EXPECT_FALSE(prepared.browserLaunchPlan);
        EXPECT_FALSE(prepared.addAccountOutcome);
        EXPECT_EQ(prepared.seats, start.seats);
        EXPECT_EQ(prepared.authorization.endpointConfiguration, CodexOAuthEndpointConfiguration::official());
        EXPECT_EQ(prepared.receipt->seatID, "pending");

        const auto confirmed = start.confirmingAddAccount(kNow);
        if (from == Status::awaitingConfirmation) {
            EXPECT_EQ(confirmed.addAccountStatus, Status::prepared);
            ASSERT_TRUE(confirmed.browserLaunchPlan);
            // The plan takes the URL of the request already prepared, so the state and challenge
            // to be opened are those the model holds.
            EXPECT_EQ(confirmed.browserLaunchPlan->url, start.authorization.authorizationURL);
            EXPECT_TRUE(confirmed.browserLaunchPlan->requiresExplicitUserAction);
        } else {
            // The whole model is compared, so a confirmation out of turn may not even leave a
            // receipt.
            EXPECT_EQ(confirmed, start) << "confirming outside awaitingConfirmation changes nothing";
        }

        for (const auto& [outcome, status] : callback) {
            const auto called = start.simulatingAddAccount(outcome, kNow);
            EXPECT_EQ(called.addAccountStatus, status) << platform::toRaw(outcome);
            EXPECT_EQ(called.addAccountOutcome, outcome);
            // The receipt says success for all seven outcomes, denials included; what came of the
            // flow is read from addAccountOutcome and the status.
            EXPECT_EQ(called.receipt->outcome, SeatOutcome::success);
            EXPECT_EQ(called.receipt->seatID, "add-account");
            EXPECT_EQ(called.browserLaunchPlan, start.browserLaunchPlan);
            // Only a success appends a seat, and it does so from any status, so a flow that
            // already succeeded goes from three seats to four.
            EXPECT_EQ(called.seats.size(), start.seats.size() + (outcome == AddOutcome::success ? 1 : 0));
        }
    }
}

TEST(CodexOAuthShellModel, AppendedSeatsAreNumberedByTheCountSoARemovalCanRepeatANumber) {
    // The new seat's number is the count after adding: two seats at the start, so the third
    // becomes oauth-seat-3.
    auto shell = CodexOAuthShellModel::localPreview(kNow).simulatingAddAccount(AddOutcome::success, kNow);
    ASSERT_EQ(shell.seats.size(), 3u);
    EXPECT_EQ(shell.seats[2],
              (CodexOAuthSeat{"oauth-seat-3", "OAuth 模拟席位 3", SeatStatus::authorized,
                              CodexOAuthUsageSnapshot::unknown()}));
    // Removing seat A brings the count back to two, so the next seat is numbered 3 again. The
    // earlier oauth-seat-3 has moved to index 1 and the new one stands at index 2.
    shell = shell.removingSeat("oauth-seat-a").simulatingAddAccount(AddOutcome::success, kNow);
    ASSERT_EQ(shell.seats.size(), 3u);
    EXPECT_EQ(shell.seats[1].id, "oauth-seat-3");
    EXPECT_EQ(shell.seats[2].id, "oauth-seat-3");
    // Both seats of the shared id take an event, and a removal drops both.
    shell = shell.simulating(SeatOutcome::expired, "oauth-seat-3", kNow);
    EXPECT_EQ(shell.seats[1].status, SeatStatus::expired);
    EXPECT_EQ(shell.seats[2].status, SeatStatus::expired);
    // Seats are removed by id, so one call takes out both and leaves only seat B.
    shell = shell.removingSeat("oauth-seat-3");
    ASSERT_EQ(shell.seats.size(), 1u);
    EXPECT_EQ(shell.seats[0].id, "oauth-seat-b");
}

TEST(CodexOAuthShellModel, EnumerationsReadBackFromTheirCaseNames) {
    // The tables in the tests above list seven entries for each of these two enumerations; a new
    // case changes the count here and shows that they need one as well.
    EXPECT_EQ(platform::allCases<SeatOutcome>().size(), 7u);
    EXPECT_EQ(platform::allCases<AddOutcome>().size(), 7u);
    for (const auto outcome : platform::allCases<AddOutcome>())
        EXPECT_EQ(platform::fromRaw<AddOutcome>(platform::toRaw(outcome)), outcome);
    EXPECT_EQ(platform::fromRaw<Status>("awaitingConfirmation"), Status::awaitingConfirmation);
    // Reading back is case-sensitive, and a name that matches no case gives nullopt instead of a
    // default.
    EXPECT_EQ(platform::fromRaw<SeatStatus>("Unknown"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<CodexOAuthEndpointMode>("official"), CodexOAuthEndpointMode::official);
}

} // namespace
} // namespace tessory::app
