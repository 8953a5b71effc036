/*
 * Feeds scripted server output to the account reader, without a process or a real clock, and
 * checks the events it returns or the failure it throws. A script is a list of phases: run cuts
 * each phase into chunks, passes them to receive, calls beginAccountRead when an event asks for a
 * new round, and calls finish at the end. runInEveryChunking repeats a script under different cuts
 * and holds the outcomes against the uncut one, so a test built on it also checks that line
 * assembly does not depend on chunk borders. The last group of tests calls the two static decoders
 * directly on parsed JSON.
 */
#include "TessoryAppBoundary/accounts/CodexCLIAccountProtocol.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace tessory::boundary {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in the namespace
// of their types and not in the unnamed one below.
void PrintTo(CodexCLIAccountReadFailure failure, std::ostream* stream) { *stream << toString(failure); }

void PrintTo(const CodexCLIAccountProtocol::Event& event, std::ostream* stream) {
    // Indexed by the numeric value of the kind, so the order must match the enumeration, and a new
    // kind needs a name here or the lookup runs past the end.
    static constexpr const char* kNames[] = {"readUsage", "confirmAccount", "account", "initialized", "resampleAccount"};
    *stream << kNames[static_cast<int>(event.kind)] << "(" << event.id;
    if (event.account) *stream << ", " << platform::toRaw(event.account->mode) << " " << event.account->email.value_or("-");
    *stream << ")";
}

namespace {

using platform::SwiftDate;
using Event = CodexCLIAccountProtocol::Event;
using Failure = CodexCLIAccountReadFailure;
using Mode = CodexCLIAccountMetadata::Mode;

// A fixed time of receipt, so that observedAt and usageObservedAt can be compared exactly.
constexpr SwiftDate kAt{700'000'000};
const platform::Uuid kInstance = *platform::Uuid::parse("0A0B0C0D-0000-4000-8000-000000000001");

// What the command line writes between two requests of ours: the driver acts
// only on the events of a whole phase, as it would when the peer waits for its
// next request.
using Phase = std::string;
using Script = std::vector<Phase>;

// Splits one phase into chunks.
using Chunker = std::function<std::vector<std::string>(const std::string&)>;

// A failure does not clear the events: those returned by earlier receive calls stay, while a call
// that throws contributes none.
struct Outcome {
    std::vector<Event> events;
    std::optional<Failure> failure;
};

// Plays the driver's part for one script. The ids in a script are written out by hand, so the id
// returned by beginAccountRead is not needed.
Outcome run(const Script& script, const Chunker& chunker, bool includeUsage = true) {
    CodexCLIAccountProtocol reader(kInstance, includeUsage);
    Outcome outcome;
    try {
        for (const auto& phase : script) {
            for (const auto& chunk : chunker(phase)) {
                for (auto& event : reader.receive(platform::asBytes(chunk), kAt)) {
                    // This happens between chunks. With one-byte chunks the reader is already
                    // waiting for the account while the rest of the phase, such as the
                    // configWarning line in kInitialized, is still to come; with an uncut phase it
                    // is not. Both must end the same way.
                    if (event.kind == Event::Kind::initialized || event.kind == Event::Kind::resampleAccount) {
                        reader.beginAccountRead();
                    }
                    outcome.events.push_back(std::move(event));
                }
            }
        }
        // A script that stops before the account is complete, or in the middle of a line, fails
        // only here, with incomplete.
        reader.finish();
    } catch (const CodexCLIAccountReadError& error) {
        outcome.failure = error.errorCase();
    }
    return outcome;
}

// The uncut variant must stay first, because runInEveryChunking takes the front entry as its
// reference.
std::vector<std::pair<std::string, Chunker>> chunkers() {
    std::vector<std::pair<std::string, Chunker>> all{
        {"whole", [](const std::string& phase) { return std::vector<std::string>{phase}; }},
        {"bytes",
         [](const std::string& phase) {
             std::vector<std::string> chunks;
             for (const char byte : phase) chunks.emplace_back(1, byte);
             return chunks;
         }},
    };
    // For these sizes the last chunk may be shorter, as substr stops at the end of the phase: 10
    // bytes in sizes of 7 give 7 and 3.
    for (const std::size_t size : {2u, 3u, 7u}) {
        all.emplace_back("size " + std::to_string(size), [size](const std::string& phase) {
            std::vector<std::string> chunks;
            for (std::size_t offset = 0; offset < phase.size(); offset += size) chunks.push_back(phase.substr(offset, size));
            return chunks;
        });
    }
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        all.emplace_back("random " + std::to_string(seed), [seed](const std::string& phase) {
            // The seed depends only on the variant and the phase length, so a failing cut comes
            // back on the next run.
            std::mt19937 random(seed + static_cast<unsigned>(phase.size()));
            std::vector<std::string> chunks;
            for (std::size_t offset = 0; offset < phase.size();) {
                // A size of 0 is intended: it hands the reader an empty chunk, which must have no
                // effect. The offset then stays put and the next draw moves on.
                const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 40)(random);
                chunks.push_back(phase.substr(offset, size));
                offset += size;
            }
            return chunks;
        });
    }
    return all;
}

// Every chunking gives the same outcome; returns it.
Outcome runInEveryChunking(const Script& script, bool includeUsage = true) {
    // The temporary list lives until the end of this full expression, so the chunker is still
    // valid while run uses it.
    const auto reference = run(script, chunkers().front().second, includeUsage);
    for (const auto& [name, chunker] : chunkers()) {
        const auto outcome = run(script, chunker, includeUsage);
        EXPECT_EQ(outcome.failure, reference.failure) << name;
        // Events are compared only on success. When a phase fails part way, small chunks have
        // already delivered the events of its earlier lines, while the uncut phase loses them with
        // the throwing call. With kInitialized sent twice, single bytes yield one initialized
        // event and the whole phase yields none.
        if (!reference.failure) {
            EXPECT_EQ(outcome.events, reference.events) << name;
        }
    }
    return reference;
}

// The reader acts on a line once its newline arrives, so the scripts end their messages with one.
std::string line(const std::string& json) { return json + "\n"; }
// The response to id 0 is followed by an unrelated notification, so scripts that begin with this
// also check that such a line is passed over.
const std::string kInitialized =
    line(R"({"id":0,"result":{"userAgent":"codex"}})") + line(R"({"method":"configWarning","params":{}})");
std::string response(int id, const std::string& result) { return line(R"({"id":)" + std::to_string(id) + R"(,"result":)" + result + "}"); }
// The workspace sits beside the account object, not inside it. The values are pasted in without
// escaping and must be plain text.
std::string chatgpt(const std::string& email, const std::string& plan = "plus", const std::string& workspace = "ws") {
    return R"({"account":{"type":"chatgpt","email":")" + email + R"(","planType":")" + plan +
        R"("},"requiresOpenaiAuth":true,"workspaceRouting":{"chatgptAccountId":")" + workspace + R"("}})";
}
// std::to_string writes 40 as 40.000000, which is still a JSON number. The plan named here is the
// one the usage belongs to and may differ from the account's plan.
std::string limits(double used, const std::string& plan = "plus") {
    return R"({"rateLimits":{"primary":{"usedPercent":)" + std::to_string(used) +
        R"(,"resetsAt":1800000000},"planType":")" + plan + R"("},"rateLimitResetCredits":{"availableCount":2}})";
}
// The notification that makes a round stale, unlike configWarning and the other methods used in
// these scripts.
const std::string kUpdated = line(R"({"method":"account/updated","params":{}})");

std::vector<Event::Kind> kinds(const std::vector<Event>& events) {
    std::vector<Event::Kind> result;
    for (const auto& event : events) result.push_back(event.kind);
    return result;
}

TEST(CodexCLIAccountProtocolTests, SignedOutCompletesAfterOneRead) {
    // The blanks, carriage return and empty line after the response check that white space is
    // still accepted once the account is complete.
    const auto outcome = runInEveryChunking(
        {kInitialized, response(1, R"({"account":null,"requiresOpenaiAuth":true})") + "  \r\n\n"});
    ASSERT_FALSE(outcome.failure);
    // ASSERT and not EXPECT, as the next line indexes the events and must not run on a shorter
    // list.
    ASSERT_EQ(kinds(outcome.events), (std::vector{Event::Kind::initialized, Event::Kind::account}));
    const auto& accountCodexCLIAccountProtocol = *outcome.events[1].account;
    EXPECT_EQ(accountCodexCLIAccountProtocol.mode, Mode::signedOut);
    EXPECT_EQ(accountCodexCLIAccountProtocol.sourceInstance, kInstance);
    EXPECT_EQ(accountCodexCLIAccountProtocol.observedAt, kAt);
}

TEST(CodexCLIAccountProtocolTests, ChatGPTAccountIsReadTwiceWithUsageBetween) {
    // One full round: id 1 reads the account, id 2 the usage, and id 3 reads the account again to
    // confirm it.
    const auto outcome = runInEveryChunking({kInitialized, response(1, chatgpt("ada@example.com")),
                                             response(2, limits(40)), response(3, chatgpt("ada@example.com"))});
    ASSERT_FALSE(outcome.failure);
    ASSERT_EQ(outcome.events.size(), 4u);
    EXPECT_EQ(outcome.events[1], Event::readUsage(2));
    EXPECT_EQ(outcome.events[2], Event::confirmAccount(3));
    const auto& accountCodexCLIAccountProtocol = *outcome.events[3].account;
    EXPECT_EQ(accountCodexCLIAccountProtocol.mode, Mode::chatGPT);
    EXPECT_EQ(accountCodexCLIAccountProtocol.email, "ada@example.com");
    EXPECT_EQ(accountCodexCLIAccountProtocol.workspaceID, "ws");
    ASSERT_TRUE(accountCodexCLIAccountProtocol.usage.has_value());
    // The remainder is 100 less the used share, here 100 - 40 = 60.
    EXPECT_EQ(accountCodexCLIAccountProtocol.usage->remainingPercent, 60);
    EXPECT_EQ(accountCodexCLIAccountProtocol.usage->resetCount, 2);
    EXPECT_EQ(accountCodexCLIAccountProtocol.usage->resetsAt, SwiftDate::fromUnixSeconds(1'800'000'000));
    EXPECT_EQ(accountCodexCLIAccountProtocol.usageObservedAt, kAt);
    EXPECT_TRUE(accountCodexCLIAccountProtocol.workspaceVerified);
}

TEST(CodexCLIAccountProtocolTests, WithoutUsageTheIdsAreZeroOneThree) {
    const auto outcome = runInEveryChunking(
        {kInitialized, response(1, chatgpt("ada@example.com")), response(3, chatgpt("ada@example.com"))}, false);
    ASSERT_FALSE(outcome.failure);
    // Id 2 stays reserved for the usage request even when none is made, so the confirmation keeps
    // id 3.
    EXPECT_EQ(outcome.events[1], Event::confirmAccount(3));
    EXPECT_EQ(outcome.events[2].account->usage, std::nullopt);
}

TEST(CodexCLIAccountProtocolTests, NotificationsLeadToOneFreshRound) {
    // Before the first round: no effect.
    auto outcome = runInEveryChunking({kUpdated + kInitialized, response(1, chatgpt("a@x.com")), response(2, limits(1)),
                                       response(3, chatgpt("a@x.com"))});
    EXPECT_FALSE(outcome.failure);
    // Four events mean initialized, readUsage, confirmAccount and account, with no resample among
    // them.
    EXPECT_EQ(outcome.events.size(), 4u);

    // During the first round: a resample at the round's next response, then ids 4 to 6.
    outcome = runInEveryChunking({kInitialized, response(1, chatgpt("a@x.com")), kUpdated + response(2, limits(1)),
                                  response(4, chatgpt("a@x.com")), response(5, limits(10)),
                                  response(6, chatgpt("a@x.com"))});
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(kinds(outcome.events),
              (std::vector{Event::Kind::initialized, Event::Kind::readUsage, Event::Kind::resampleAccount,
                           Event::Kind::readUsage, Event::Kind::confirmAccount, Event::Kind::account}));
    EXPECT_EQ(outcome.events[3], Event::readUsage(5));
    // The usage comes from response 5, so 100 - 10 = 90. Response 2, with 1 percent used, arrived
    // after the notification and is discarded with its round; keeping it would give 99.
    EXPECT_EQ(outcome.events[5].account->usage->remainingPercent, 90);

    // During the second round: the read fails.
    outcome = runInEveryChunking({kInitialized, response(1, chatgpt("a@x.com")), kUpdated + response(2, limits(1)),
                                  response(4, chatgpt("a@x.com")), kUpdated + response(5, limits(10))});
    // Only one fresh round is granted, so a second change during the read ends it and no third
    // round begins.
    EXPECT_EQ(outcome.failure, Failure::changedDuringRead);

    // After completion, also later in the completing chunk.
    outcome = runInEveryChunking(
        {kInitialized, response(1, R"({"account":null,"requiresOpenaiAuth":false})") + kUpdated});
    EXPECT_EQ(outcome.failure, Failure::notificationAfterSnapshot);
    // run would report the same failure if it came from finish. Calling the reader directly shows
    // that receive itself throws, so the account completed earlier in that chunk never reaches the
    // driver.
    CodexCLIAccountProtocol reader(kInstance, true);
    reader.receive(platform::asBytes(kInitialized), kAt);
    reader.beginAccountRead();
    EXPECT_THROW(reader.receive(platform::asBytes(response(1, R"({"account":null,"requiresOpenaiAuth":false})") + kUpdated), kAt),
                 CodexCLIAccountReadError);
}

TEST(CodexCLIAccountProtocolTests, ConfirmationMustAgree) {
    // Three ways to disagree: the email in another letter case, another email, and another
    // workspace. The first shows that emails are compared exactly.
    for (const auto& confirming : {chatgpt("Ada@example.com"), chatgpt("bob@example.com"),
                                   chatgpt("ada@example.com", "plus", "other")}) {
        const auto outcome = runInEveryChunking({kInitialized, response(1, chatgpt("ada@example.com")),
                                                 response(2, limits(1)), response(3, confirming)});
        // The disagreement itself asks for a new round. The failure is incomplete only because the
        // script ends there and that round gets no answer.
        EXPECT_EQ(outcome.failure, Failure::incomplete);
        EXPECT_EQ(outcome.events.back(), Event::resample());
    }
}

TEST(CodexCLIAccountProtocolTests, UsageIsKeptOnlyForTheConfirmedPlan) {
    struct Case {
        std::string firstPlan, confirmingPlan, usagePlan;
        bool kept;
    };
    // Usage is dropped in the first case alone: the plan moved from plus to pro and the usage
    // still belongs to plus. It is kept when it matches the confirmed plan, when the first plan
    // was unknown, and when both reads name the same plan, even if the usage says team.
    const Case cases[] = {
        {"plus", "pro", "plus", false},
        {"plus", "pro", "pro", true},
        {"unknown", "pro", "plus", true},
        {"plus", "plus", "team", true},
    };
    for (const auto& testCase : cases) {
        const auto outcome = runInEveryChunking({kInitialized, response(1, chatgpt("a@x.com", testCase.firstPlan)),
                                                 response(2, limits(1, testCase.usagePlan)),
                                                 response(3, chatgpt("a@x.com", testCase.confirmingPlan))});
        ASSERT_FALSE(outcome.failure);
        const auto& accountCodexCLIAccountProtocol = *outcome.events.back().account;
        EXPECT_EQ(accountCodexCLIAccountProtocol.usage.has_value(), testCase.kept) << testCase.firstPlan << testCase.confirmingPlan;
        // The plan reported is that of the confirming read, whatever the first read said.
        EXPECT_EQ(accountCodexCLIAccountProtocol.plan, testCase.confirmingPlan);
        EXPECT_EQ(accountCodexCLIAccountProtocol.usageObservedAt.has_value(), testCase.kept);
    }
}

TEST(CodexCLIAccountProtocolTests, ErrorResponses) {
    // A failed usage request does not fail the read: the reader goes on to the confirmation and
    // returns the account without usage.
    const std::string rateError = line(R"({"id":2,"error":{"code":-32000,"message":"offline"}})");
    auto outcome = runInEveryChunking({kInitialized, response(1, chatgpt("a@x.com")), rateError,
                                       response(3, chatgpt("a@x.com"))});
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(outcome.events.back().account->usage, std::nullopt);

    // A rate-limit result that does not decode is absorbed the same way.
    outcome = runInEveryChunking({kInitialized, response(1, chatgpt("a@x.com")),
                                  response(2, R"({"rateLimits":{"planType":"plus "}})"), response(3, chatgpt("a@x.com"))});
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(outcome.events.back().account->usage, std::nullopt);

    // A well-formed error, with an integer code and a text message, to the opening request or an
    // account read counts as rejected. A code given as text, a missing message, an error that is
    // not an object, a result that is not an object, and both or neither of result and error count
    // as malformed.
    const std::pair<Script, Failure> failures[] = {
        {{kInitialized, line(R"({"id":1,"error":{"code":1,"message":"no"}})")}, Failure::rejected},
        {{line(R"({"id":0,"error":{"code":1,"message":"no"}})")}, Failure::rejected},
        {{kInitialized, line(R"({"id":1,"error":{"code":"1","message":"no"}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":1,"error":{"code":1}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":1,"error":"no"})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":1,"error":{"code":1,"message":"no"},"result":{}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":1,"result":[]})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":1})")}, Failure::malformed},
        {{kInitialized, response(1, chatgpt("a@x.com")), response(2, limits(1)),
          line(R"({"id":3,"error":{"code":1,"message":"no"}})")},
         Failure::rejected},
    };
    for (const auto& [script, failure] : failures) {
        // The last phase is the one that causes the failure, so it is printed to identify the
        // case.
        EXPECT_EQ(runInEveryChunking(script).failure, failure) << script.back();
    }
}

TEST(CodexCLIAccountProtocolTests, LineShapesAndIds) {
    // Used below to complete a read, so that a repeated response or an unfinished line after
    // completion can be tried.
    const std::string signedOut = response(1, R"({"account":null,"requiresOpenaiAuth":true})");
    // Skipped: ids out of range, lines without an id, other notifications; CRLF endings parse.
    auto outcome = runInEveryChunking({kInitialized + line(R"({"id":7,"result":{}})") + line(R"({"id":-1,"x":1})"),
                                       line(R"({"method":"other","params":{}})") + "\r\n \t\n" +
                                           line(R"({"id":1,"result":{"account":null,"requiresOpenaiAuth":true}})" "\r")});
    EXPECT_FALSE(outcome.failure);
    // Just initialized and account: the lines to be skipped produced no event.
    EXPECT_EQ(outcome.events.size(), 2u);
    // A line with another method and the awaited id is a response.
    outcome = runInEveryChunking(
        {kInitialized, line(R"({"id":1,"method":"x","result":{"account":null,"requiresOpenaiAuth":true}})")});
    EXPECT_FALSE(outcome.failure);

    // Ids within the range the reader uses are strict: 2 while 1 is awaited, a repeated 0, or 1
    // before initialisation is malformed, whereas 7 and -1 above are skipped. An id must be an
    // integer that fits its type. Invalid UTF-8 and a repeated key are refused as well. The last
    // two cases are cut short, so it is finish that reports them.
    const std::pair<Script, Failure> failures[] = {
        {{"[1,2]\n"}, Failure::malformed},
        {{"not json\n"}, Failure::malformed},
        {{"{\"id\":0,\"result\":{\"a\":\"\xff\"}}\n"}, Failure::malformed},
        {{R"({"id":0,"result":{},"x":1,"x":2})" "\n"}, Failure::malformed},
        {{kInitialized, line(R"({"id":"1","result":{}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":1.5,"result":{}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":true,"result":{}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":null,"result":{}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":99999999999999999999,"result":{}})")}, Failure::malformed},
        {{kInitialized, line(R"({"id":2,"result":{}})")}, Failure::malformed},
        {{kInitialized + kInitialized}, Failure::malformed},
        {{line(R"({"id":1,"result":{}})")}, Failure::malformed},
        {{kInitialized, signedOut + signedOut}, Failure::malformed},
        {{kInitialized, response(1, R"({"account":"x","requiresOpenaiAuth":true})")}, Failure::malformed},
        {{kInitialized}, Failure::incomplete},
        {{kInitialized, signedOut + "{\"partial\":"}, Failure::incomplete},
    };
    for (const auto& [script, failure] : failures) {
        EXPECT_EQ(runInEveryChunking(script).failure, failure) << script.back();
    }
}

TEST(CodexCLIAccountProtocolTests, LimitsOfLinesAndOfTheWholeStream) {
    // Builds a JSON line of exactly the given length, newline not counted. Head and tail take 17
    // bytes, so 65,536 leaves 65,519 letters of padding; a length below 17 would wrap around.
    const auto padded = [](std::size_t bytes) {
        const std::string head = R"({"id":7,"pad":")";
        const std::string tail = "\"}";
        return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
    };
    // The limit of 65,536 bytes is inclusive and leaves out the newline. The long line is accepted
    // and skipped for its id, and the read then fails only because the script ends. One byte more
    // is oversized.
    EXPECT_EQ(runInEveryChunking({line(padded(65'536)) + kInitialized}).failure, Failure::incomplete);
    EXPECT_EQ(runInEveryChunking({line(padded(65'537))}).failure, Failure::oversized);

    // The same limit applies to a line that has not ended yet, so input without a newline cannot
    // make the buffer grow without bound.
    CodexCLIAccountProtocol rest(kInstance, true);
    EXPECT_NO_THROW(rest.receive(platform::asBytes(std::string(65'536, ' ')), kAt));
    CodexCLIAccountProtocol longer(kInstance, true);
    EXPECT_THROW(longer.receive(platform::asBytes(std::string(65'537, ' ')), kAt), CodexCLIAccountReadError);

    CodexCLIAccountProtocol total(kInstance, true);
    const std::string blankLine = std::string(1'023, ' ') + "\n";
    // Each line is 1,023 spaces and a newline, so 1,024 of them make 1,048,576 bytes, exactly the
    // limit of the whole stream. Blank lines count towards it too.
    for (int index = 0; index < 1'024; ++index) total.receive(platform::asBytes(blankLine), kAt);
    try {
        total.receive(platform::asBytes(" "), kAt);
        ADD_FAILURE() << "one byte past the limit was accepted";
    } catch (const CodexCLIAccountReadError& error) {
        EXPECT_EQ(error.errorCase(), Failure::oversized);
    }
    // The refused chunk was not counted: an empty one still passes.
    EXPECT_NO_THROW(total.receive({}, kAt));
}

// A call out of turn throws but leaves the reader usable: after the first refusal initialisation
// still works and the next call returns id 1. The last call is refused because that read is still
// awaiting its response.
TEST(CodexCLIAccountProtocolTests, BeginAccountReadOnlyInTurn) {
    CodexCLIAccountProtocol reader(kInstance, true);
    EXPECT_THROW(reader.beginAccountRead(), CodexCLIAccountReadError);
    reader.receive(platform::asBytes(kInitialized), kAt);
    EXPECT_EQ(reader.beginAccountRead(), 1);
    EXPECT_THROW(reader.beginAccountRead(), CodexCLIAccountReadError);
}

// --- The two result decoders ---------------------------------------------------

std::optional<CodexCLIAccountMetadata> accountCodexCLIAccountProtocol(const std::string& json) {
    // Turns a refusal into an empty optional, so a test can compare against nullopt. JSON that
    // does not parse is a mistake in the test itself, and its exception is not caught here.
    try {
        return CodexCLIAccountProtocol::decodeAccount(nlohmann::json::parse(json), kInstance, kAt);
    } catch (const CodexCLIAccountReadError& error) {
        // A refusal with another failure code would otherwise look the same as the expected one.
        EXPECT_EQ(error.errorCase(), Failure::malformed);
        return std::nullopt;
    }
}

// The email is pasted in unescaped, so a quote or backslash in it would break the JSON before the
// email rule is reached.
std::string withEmail(const std::string& email) {
    return R"({"requiresOpenaiAuth":true,"account":{"type":"chatgpt","email":")" + email + R"("}})";
}

TEST(CodexCLIAccountResultsTests, AccountModesAndRefusals) {
    // With a null account the flag decides the mode: true means signed out, false means that no
    // login is needed.
    EXPECT_EQ(accountCodexCLIAccountProtocol(R"({"account":null,"requiresOpenaiAuth":true})")->mode, Mode::signedOut);
    EXPECT_EQ(accountCodexCLIAccountProtocol(R"({"account":null,"requiresOpenaiAuth":false})")->mode, Mode::authenticationNotRequired);
    EXPECT_EQ(accountCodexCLIAccountProtocol(R"({"account":{"type":"apiKey"},"requiresOpenaiAuth":true})")->mode, Mode::otherAuthentication);
    // The type is compared with its letter case. Any other spelling counts as another kind of
    // login, and email and workspace are then left out although the JSON has them.
    const auto capitalised = accountCodexCLIAccountProtocol(
        R"({"account":{"type":"ChatGPT","email":"a@x.com","planType":"plus"},"workspaceRouting":{"chatgptAccountId":"w"},"requiresOpenaiAuth":true})");
    EXPECT_EQ(capitalised->mode, Mode::otherAuthentication);
    EXPECT_EQ(capitalised->email, std::nullopt);
    EXPECT_EQ(capitalised->workspaceID, std::nullopt);
    const auto noEmail = accountCodexCLIAccountProtocol(R"({"account":{"type":"chatgpt"},"requiresOpenaiAuth":true})");
    EXPECT_EQ(noEmail->mode, Mode::chatGPT);
    EXPECT_EQ(noEmail->email, std::nullopt);
    // When both places name a workspace, the routing entry wins over the one inside the account.
    const auto routed = accountCodexCLIAccountProtocol(
        R"({"account":{"type":"chatgpt","chatgptAccountId":"inner"},"workspaceRouting":{"chatgptAccountId":"outer"},"requiresOpenaiAuth":true})");
    EXPECT_EQ(routed->workspaceID, "outer");
    // A routing entry of the wrong type is ignored and does not refuse the account.
    EXPECT_EQ(accountCodexCLIAccountProtocol(R"({"account":{"type":"chatgpt"},"workspaceRouting":5,"requiresOpenaiAuth":true})")->workspaceID,
              std::nullopt);

    // The flag must be present and a real boolean, so 1 and "true" are refused. The account key
    // must be present too, even if null, and a non-null account must be an object with a type.
    for (const char* refused : {R"({"account":null})", R"({"account":null,"requiresOpenaiAuth":1})",
                                R"({"account":null,"requiresOpenaiAuth":"true"})", R"({"requiresOpenaiAuth":true})",
                                R"({"account":"chatgpt","requiresOpenaiAuth":true})",
                                R"({"account":{"email":"a@x.com"},"requiresOpenaiAuth":true})"}) {
        EXPECT_EQ(accountCodexCLIAccountProtocol(refused), std::nullopt) << refused;
    }
}

TEST(CodexCLIAccountResultsTests, EmailAndTextRules) {
    // An email needs exactly one @ with text on both sides and no white space, the no-break space
    // included. The last entry is 2 + 319 = 321 characters, one over the limit.
    for (const std::string& refused : std::vector<std::string>{"ada.example.com", "a@b@c.com", "@x.com", "ada@", "ada @x.com", "ada\u00a0b@x.com",
                                      "ada\u2026@x.com", " ada@x.com", "a@" + std::string(319, 'b')}) {
        EXPECT_EQ(accountCodexCLIAccountProtocol(withEmail(refused)), std::nullopt) << refused;
    }
    // 2 + 318 = 320 characters is the longest email accepted. It also shows that the part after
    // the @ needs no dot.
    EXPECT_TRUE(accountCodexCLIAccountProtocol(withEmail("a@" + std::string(318, 'b'))).has_value());

    // Takes the raw JSON value, quotes included, so that numbers and null can be tried as well as
    // text.
    const auto plan = [](const std::string& value) {
        return accountCodexCLIAccountProtocol(R"({"requiresOpenaiAuth":true,"account":{"type":"chatgpt","planType":)" + value + "}}");
    };
    EXPECT_EQ(plan('"' + std::string(80, 'p') + '"')->plan, std::string(80, 'p'));
    EXPECT_EQ(plan('"' + std::string(81, 'p') + '"'), std::nullopt);
    // Invisible characters are refused too: this one is a zero-width joiner in the middle of the
    // word.
    EXPECT_EQ(plan("\"pl\u200dus\""), std::nullopt);
    EXPECT_EQ(plan("\"\""), std::nullopt);
    // The doubled backslash leaves a JSON escape, so the decoded plan ends in a real newline.
    EXPECT_EQ(plan("\"plus\\n\""), std::nullopt);
    EXPECT_EQ(plan("5"), std::nullopt);
    // Null counts as a plan that was not given and leaves the account valid, while the refused
    // values above cost the whole account.
    EXPECT_EQ(plan("null")->plan, std::nullopt);
}

// Works like the account helper above: malformed becomes nullopt, and another failure code fails
// the test.
std::optional<CodexCLIUsageMetadata> rateLimits(const std::string& json) {
    try {
        return CodexCLIAccountProtocol::decodeRateLimits(nlohmann::json::parse(json));
    } catch (const CodexCLIAccountReadError& error) {
        EXPECT_EQ(error.errorCase(), Failure::malformed);
        return std::nullopt;
    }
}

// Both arguments are raw JSON, so a window can also be null, a number or an array.
std::string windows(const std::string& primary, const std::string& secondary) {
    return R"({"rateLimits":{"primary":)" + primary + R"(,"secondary":)" + secondary + "}}";
}

TEST(CodexCLIAccountResultsTests, RateLimitWindows) {
    const auto at = [](double unix) { return SwiftDate::fromUnixSeconds(unix); };
    // The window with more used decides both values: 75 against 40 gives 100 - 75 = 25, and the
    // reset time comes from that same window.
    auto usage = rateLimits(windows(R"({"usedPercent":40,"resetsAt":100})", R"({"usedPercent":75,"resetsAt":200})"));
    EXPECT_EQ(usage->remainingPercent, 25);
    EXPECT_EQ(usage->resetsAt, at(200));
    // With equal use the reset is the primary window's, which here is also the earlier one.
    usage = rateLimits(windows(R"({"usedPercent":75,"resetsAt":100})", R"({"usedPercent":75,"resetsAt":200})"));
    EXPECT_EQ(usage->resetsAt, at(100));
    // A window that breaks a rule is ignored as a whole and the other one counts, so 100 - 10 =
    // 90. Several of these claim 90 percent used and would give 10 if they were let through.
    for (const char* bad : {R"({"usedPercent":101,"resetsAt":100})", R"({"usedPercent":-1,"resetsAt":100})",
                            R"({"usedPercent":90,"resetsAt":0})", R"({"usedPercent":90,"resetsAt":253402300800})",
                            R"({"usedPercent":"90"})", R"({"resetsAt":100})", "null", "5", "[1]"}) {
        usage = rateLimits(windows(bad, R"({"usedPercent":10,"resetsAt":200})"));
        EXPECT_EQ(usage->remainingPercent, 90) << bad;
        EXPECT_EQ(usage->resetsAt, at(200)) << bad;
    }
    // The reset time is optional, and fractions are kept: 100 - 10.5 = 89.5.
    usage = rateLimits(windows(R"({"usedPercent":10.5})", "null"));
    EXPECT_EQ(usage->remainingPercent, 89.5);
    EXPECT_EQ(usage->resetsAt, std::nullopt);
    // Without a usable window there is still a result, only with no remaining share.
    usage = rateLimits(windows("null", "null"));
    EXPECT_EQ(usage->remainingPercent, std::nullopt);
}

TEST(CodexCLIAccountResultsTests, RateLimitSnapshotCountsAndPlan) {
    // The entry under codex is preferred to the general one: 100 - 5 = 95, where the general
    // limits would give 50.
    EXPECT_EQ(rateLimits(R"({"rateLimitsByLimitId":{"codex":{"primary":{"usedPercent":5}}},"rateLimits":{"primary":{"usedPercent":50}}})")
                  ->remainingPercent,
              95);
    EXPECT_EQ(rateLimits(R"({"rateLimitsByLimitId":{"other":{}},"rateLimits":{"primary":{"usedPercent":50}}})")
                  ->remainingPercent,
              50);
    // A codex entry that is present but null refuses the result. There is no fallback to
    // rateLimits, although an empty object there decodes, as the counts below show.
    EXPECT_EQ(rateLimits(R"({"rateLimitsByLimitId":{"codex":null},"rateLimits":{}})"), std::nullopt);
    EXPECT_EQ(rateLimits(R"({})"), std::nullopt);
    EXPECT_EQ(rateLimits(R"({"rateLimits":[]})"), std::nullopt);

    // A count that is negative, fractional or text is left out, and the rest of the usage
    // survives.
    const std::pair<std::string, std::optional<std::int64_t>> counts[] = {
        {"-3", std::nullopt}, {"0", 0}, {"2.5", std::nullopt}, {"\"2\"", std::nullopt}, {"7", 7}};
    for (const auto& [count, expected] : counts) {
        EXPECT_EQ(rateLimits(R"({"rateLimits":{},"rateLimitResetCredits":{"availableCount":)" + count + "}}")->resetCount,
                  expected)
            << count;
    }
    EXPECT_EQ(rateLimits(R"({"rateLimits":{"planType":"pro"}})")->plan, "pro");
    // A plan with a trailing space, by contrast, refuses the whole result.
    EXPECT_EQ(rateLimits(R"({"rateLimits":{"planType":"pro "}})"), std::nullopt);
}

} // namespace
} // namespace tessory::boundary
