#include "CodexAccounts/accounts/ChatGPTDisplayMatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace tessory::app {
namespace {

using ChatGPTDisplayMatcher::completeValue;
using ChatGPTDisplayMatcher::Field;
using Reason = ChatGPTDisplayUnavailable;
using Region = ChatGPTDisplayObservation::Region;
using namespace std::chrono_literals;

TEST(ChatGPTDisplayMatcherTests, CompleteValueTable) {
    struct Case {
        std::string value;
        Field field;
        bool complete;
    };
    const std::string name128 = std::string(127, 'n') + "\u00e9";       // 128 characters, 129 bytes
    const std::string combined = "e\u0301"; // one character, three bytes
    const Case cases[] = {
        {"ada@example.com", Field::email, true},
        {"Ada@Example.com", Field::email, true},
        {"\u00e9l\u00e8ve@exemple.fr", Field::email, true},
        {"ada@example", Field::email, false},
        {" ada@example.com", Field::email, false},
        {"ada@example.com ", Field::email, false},
        {"ada@exam\u2026", Field::email, false},
        {"ada@example...", Field::email, false},
        {"ada@ex...ample.com", Field::email, false},
        {"ada@@example.com", Field::email, false},
        {"a@b@example.com", Field::email, false},
        {"@example.com", Field::email, false},
        {"ad a@example.com", Field::email, false},
        {"ada\t@example.com", Field::email, false},
        {"ada@example.com\n", Field::email, false},
        {"ada\u200B@example.com", Field::email, false}, // format character (Cf)
        {"", Field::email, false},
        {"a@" + std::string(314, 'b') + ".com", Field::email, true},  // 320 bytes
        {"a@" + std::string(315, 'b') + ".com", Field::email, false}, // 321 bytes
        {"Ada Lovelace", Field::username, false},                    // a space inside
        {"AdaLovelace", Field::username, true},
        {"ada@example.com", Field::username, false},
        {"Ada\u2026", Field::username, false},
        {"Ada...", Field::username, false},
        {name128, Field::username, true},
        {name128 + "x", Field::username, false},
        {std::string(127, 'x') + combined, Field::username, true}, // counted in characters, not bytes
        {std::string(128, 'x') + combined, Field::username, false},
        {"Ada\u200DLovelace", Field::username, false}, // format character (Cf)
        {std::string(321, 'x'), Field::username, false},
        {"", Field::username, false},
    };
    for (const auto& testCase : cases) {
        const auto result = completeValue(testCase.value, testCase.field);
        EXPECT_EQ(result.has_value(), testCase.complete) << testCase.value;
        if (result) {
            EXPECT_EQ(*result, testCase.value);
        }
    }
    EXPECT_FALSE(completeValue(std::nullopt, Field::email));
    EXPECT_FALSE(completeValue(std::string("\xff@example.com"), Field::email));
}

const platform::WallTime kChatGPTDisplayMatcherNow{std::chrono::seconds(1'800'000'000)};
const platform::Uuid kChatGPTDisplayMatcherRevision = platform::Uuid::parse("11111111-2222-4333-8444-555555555555").value();

ChatGPTDisplayInstance instance() {
    return {4242, platform::WallTime{std::chrono::seconds(1'799'990'000)}, "/opt/ChatGPT", "/opt/ChatGPT/chatgpt"};
}

ChatGPTDisplaySubject subject(std::string seat, std::string workspace) {
    return {std::move(seat), "primary", platform::Uuid::parse("0f1e2d3c-4b5a-4978-8796-a5b4c3d2e1f0"), 3,
            std::move(workspace), "user-" + seat};
}

struct ChatGPTDisplayMatcherFixture {
    ChatGPTDisplayObservation observation{instance(), kChatGPTDisplayMatcherRevision, kChatGPTDisplayMatcherNow - 1s, Field::email, "ada@example.com",
                                          std::nullopt, Region::profileMenu};
    ChatGPTDisplayInstance current = instance();
    platform::Uuid revision = kChatGPTDisplayMatcherRevision;
    std::vector<ChatGPTDisplaySubject> subjects{subject("seat-a", "ws-1"), subject("seat-b", "ws-2"),
                                                subject("seat-c", "ws-1")};
    std::map<std::string, ChatGPTDisplayProfile> profiles;
    platform::WallTime now = kChatGPTDisplayMatcherNow;
    bool requiresWorkspace = false;

    ChatGPTDisplayMatcherFixture() {
        const char* emails[] = {"ada@example.com", "bob@example.com", "cy@example.com"};
        for (std::size_t index = 0; index < subjects.size(); ++index) {
            profiles[subjects[index].seatID] = {subjects[index], std::nullopt, emails[index], kChatGPTDisplayMatcherNow - 60s};
        }
    }

    ChatGPTDisplayMatch run() const {
        return ChatGPTDisplayMatcher::match(observation, current, revision, subjects, profiles, now, requiresWorkspace);
    }
};

TEST(ChatGPTDisplayMatcherTests, MatchTable) {
    struct Case {
        const char* name;
        std::function<void(ChatGPTDisplayMatcherFixture&)> change;
        ChatGPTDisplayMatch expected;
    };
    const auto matched = [](const char* seat) { return ChatGPTDisplayMatch::matched(seat); };
    const auto none = [](Reason reason) { return ChatGPTDisplayMatch::unavailable(reason); };
    const Case cases[] = {
        {"profile menu e-mail", [](ChatGPTDisplayMatcherFixture&) {}, matched("seat-a")},
        {"account settings region", [](ChatGPTDisplayMatcherFixture& f) { f.observation.region = Region::accountSettings; },
         matched("seat-a")},
        {"workspace narrows the candidates",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.observation.workspaceID = "ws-2";
             f.observation.value = "bob@example.com";
             f.requiresWorkspace = true;
         },
         matched("seat-b")},
        {"username field before anything else",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.observation.field = Field::username;
             f.current.processID = 1;
         },
         none(Reason::unsupportedAccountRegion)},
        {"account control region",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.observation.region = Region::accountControl;
             f.revision = platform::Uuid();
         },
         none(Reason::unsupportedAccountRegion)},
        {"another process", [](ChatGPTDisplayMatcherFixture& f) { f.current.processID = 1; }, none(Reason::instanceChanged)},
        {"relaunched", [](ChatGPTDisplayMatcherFixture& f) { f.current.launchedAt += 1s; }, none(Reason::instanceChanged)},
        {"other catalogue", [](ChatGPTDisplayMatcherFixture& f) { f.revision = platform::Uuid(); }, none(Reason::catalogChanged)},
        {"exactly 3 s old is fresh", [](ChatGPTDisplayMatcherFixture& f) { f.observation.observedAt = kChatGPTDisplayMatcherNow - 3s; }, matched("seat-a")},
        {"3.001 s old", [](ChatGPTDisplayMatcherFixture& f) { f.observation.observedAt = kChatGPTDisplayMatcherNow - 3001ms; }, none(Reason::staleObservation)},
        {"dated in the future", [](ChatGPTDisplayMatcherFixture& f) { f.observation.observedAt = kChatGPTDisplayMatcherNow + 1s; },
         none(Reason::staleObservation)},
        {"dated now", [](ChatGPTDisplayMatcherFixture& f) { f.observation.observedAt = kChatGPTDisplayMatcherNow; }, matched("seat-a")},
        {"workspace required, none observed", [](ChatGPTDisplayMatcherFixture& f) { f.requiresWorkspace = true; },
         none(Reason::workspaceUnconfirmed)},
        {"workspace required, empty observed",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.requiresWorkspace = true;
             f.observation.workspaceID = "";
         },
         none(Reason::workspaceUnconfirmed)},
        {"truncated e-mail", [](ChatGPTDisplayMatcherFixture& f) { f.observation.value = "ada@exa\u2026"; },
         none(Reason::incompleteProfiles)},
        {"no subjects", [](ChatGPTDisplayMatcherFixture& f) { f.subjects.clear(); }, none(Reason::incompleteProfiles)},
        {"seat twice, before profiles",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.subjects.push_back(f.subjects[0]);
             f.profiles.clear();
         },
         none(Reason::incompleteProfiles)},
        {"unknown workspace", [](ChatGPTDisplayMatcherFixture& f) { f.observation.workspaceID = "ws-9"; }, none(Reason::noMatchingAccount)},
        {"no profile carries it", [](ChatGPTDisplayMatcherFixture& f) { f.observation.value = "zed@example.com"; },
         none(Reason::noMatchingAccount)},
        {"letter case differs", [](ChatGPTDisplayMatcherFixture& f) { f.observation.value = "Ada@example.com"; },
         none(Reason::noMatchingAccount)},
        {"unicode e-mail byte for byte",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.observation.value = "\u00e9l\u00e8ve@exemple.fr";
             f.profiles["seat-c"].email = "\u00e9l\u00e8ve@exemple.fr";
         },
         matched("seat-c")},
        {"decomposed form is other bytes",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.observation.value = "e\u0301l\u00e8ve@exemple.fr";
             f.profiles["seat-c"].email = "\u00e9l\u00e8ve@exemple.fr";
         },
         none(Reason::noMatchingAccount)},
        {"two seats carry it", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-c"].email = "ada@example.com"; },
         none(Reason::ambiguousAccount)},
        {"profile 3690 s old is usable", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-b"].observedAt = kChatGPTDisplayMatcherNow - 3690s; },
         matched("seat-a")},
        {"profile 3691 s old spoils the match", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-b"].observedAt = kChatGPTDisplayMatcherNow - 3691s; },
         none(Reason::incompleteProfiles)},
        {"stale profile outside the workspace is not looked at",
         [](ChatGPTDisplayMatcherFixture& f) {
             f.observation.workspaceID = "ws-1";
             f.profiles["seat-b"].observedAt = kChatGPTDisplayMatcherNow - 9000s;
         },
         matched("seat-a")},
        {"profile dated in the future", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-c"].observedAt = kChatGPTDisplayMatcherNow + 1s; },
         none(Reason::incompleteProfiles)},
        {"profile missing", [](ChatGPTDisplayMatcherFixture& f) { f.profiles.erase("seat-c"); }, none(Reason::incompleteProfiles)},
        {"profile without e-mail", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-b"].email.reset(); },
         none(Reason::incompleteProfiles)},
        {"profile e-mail truncated", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-b"].email = "bob@exa..."; },
         none(Reason::incompleteProfiles)},
        {"profile read for another binding epoch", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-b"].subject.bindingEpoch = 4; },
         none(Reason::incompleteProfiles)},
        {"profile read for another binding", [](ChatGPTDisplayMatcherFixture& f) { f.profiles["seat-a"].subject.bindingID.reset(); },
         none(Reason::incompleteProfiles)},
    };
    for (const auto& testCase : cases) {
        ChatGPTDisplayMatcherFixture fixture;
        testCase.change(fixture);
        EXPECT_EQ(fixture.run(), testCase.expected) << testCase.name;
    }
}

TEST(ChatGPTDisplayMatcherTests, UnavailableRawValues) {
    for (const auto reason : platform::allCases<Reason>()) {
        EXPECT_EQ(platform::fromRaw<Reason>(platform::toRaw(reason)), reason);
    }
    EXPECT_EQ(platform::allCases<Reason>().size(), 16u);
    EXPECT_EQ(platform::toRaw(Reason::profileAccessHeld), "profileAccessHeld");
    EXPECT_FALSE(platform::fromRaw<Reason>("NotObserved"));
}

} // namespace
} // namespace tessory::app
