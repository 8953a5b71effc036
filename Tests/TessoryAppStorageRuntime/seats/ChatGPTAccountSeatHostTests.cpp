// The seat's own Codex home and its prepared invocations; the managed login values.

#include "TessoryAppStorageRuntime/seats/SeatTestSupport.hpp"

#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatHost.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTManagedLoginChallenge.hpp"
#include "TessoryFoundation/seats/AccountSeatRecord.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::storage {
namespace {

using namespace seattesting;
using ChatGPTAccountSeatHostError = ChatGPTAccountSeatHostAdmissionError;
using namespace std::chrono_literals;

// Checks that a seat's host admission turns a registry, a storage session and a timed
// authorization into a private directory tree and two prepared invocations, or refuses with a
// typed error. The fixture supplies one consistent set of those inputs for seat "a", and each
// refusal swaps a single one of them. Inputs are judged before the disk is touched, so the refusal
// test runs the input cases first and the directory cases after them. The login test needs no
// fixture, since identifiers, challenge and presenter work on values alone.
class ChatGPTAccountSeatHostTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    // Built from directory, so it has to stay declared after it; the session below in turn copies
    // from root.
    std::filesystem::path root = directory / "seat-root";
    // Seat "b" is registered as well, so a session for it is a valid one that merely belongs to
    // another seat.
    foundation::AccountSeatRegistry registry = registryWith({{"a", "root-a"}, {"b", "root-b"}});
    AccountSeatStorageSession session =
        AccountSeatStorageSession::makeForTesting(seatID("a"), appManaged("root-a"), root);
    FoundationDate now = seconds(3'000'000);

    // Runs after the members are built: the session already names root while the directory does
    // not exist yet. prepare() does not create root itself, as the ENOENT case in Refusals shows.
    void SetUp() override { std::filesystem::create_directory(root); }

    // The authorization is stamped with the fixture's fixed time. Passing another rootText gives
    // one that is well formed but meant for a different root.
    AppManagedStorageOperationAuthorization configure(const std::string& rootText = "root-a") const {
        return authorization(appManaged(rootText), StorageConsentPurpose::configureRoot, now);
    }
};

TEST_F(ChatGPTAccountSeatHostTests, PreparesThePrivateHome) {
    // The outermost directory is made in advance with mode 0755, so the test proves that prepare()
    // tightens an existing directory and does not just pick a mode for the ones it creates. The
    // explicit chmod keeps the starting mode independent of the umask.
    std::filesystem::create_directories(root / "ChatGPTHost");
    ::chmod((root / "ChatGPTHost").c_str(), 0755);
    const ChatGPTAccountSeatHostAdmission admission(registry, session);
    const auto profile = admission.prepare(registry, session, configure(), now);
    EXPECT_EQ(profile.codexHomeURL, root / "ChatGPTHost" / "v1" / "codex-home");
    // Covers the directory that existed and the two levels below it that prepare() had to add.
    for (const auto& path : {root / "ChatGPTHost", profile.hostRootURL, profile.codexHomeURL}) {
        EXPECT_EQ(modeOf(path), 0700u) << path;
    }
    // The inner quotes belong to the argument itself: 26 characters of key, the equals sign and 6
    // for the quoted value make the 33 checked next.
    const std::string override = "cli_auth_credentials_store=\"file\"";
    EXPECT_EQ(override.size(), 33u);
    EXPECT_EQ(profile.loginInvocation.arguments, (std::vector<std::string>{"-c", override, "login", "--device-auth"}));
    EXPECT_EQ(profile.appServerInvocation.arguments, (std::vector<std::string>{"-c", override, "app-server"}));
    // Compared as a whole map, so one additional variable in either invocation fails the test.
    const std::map<std::string, std::string> environment{{"CODEX_HOME", profile.codexHomeURL.string()}};
    EXPECT_EQ(profile.loginInvocation.environment, environment);
    EXPECT_EQ(profile.appServerInvocation.environment, environment);
    // The field count makes a newly added projection field show up here, even if nobody asserts
    // its value.
    EXPECT_EQ(profile.projection.toJson().size(), 10u);
    EXPECT_EQ(profile.projection.toJson()["willExecute"], false);
    EXPECT_EQ(profile.description(), "ChatGPTAccountSeatHostProfile(seat: opaque, root: opaque, executable: false)");

    // A trailing slash on the runtime root must not change the resulting home. This is also a
    // second prepare() over a finished tree, so it has to succeed when all directories are already
    // there.
    const auto trailing =
        AccountSeatStorageSession::makeForTesting(seatID("a"), appManaged("root-a"), root.string() + "/");
    EXPECT_EQ(
        ChatGPTAccountSeatHostAdmission(registry, trailing).prepare(registry, trailing, configure(), now).codexHomeURL,
        profile.codexHomeURL);
}

TEST_F(ChatGPTAccountSeatHostTests, Refusals) {
    // Bound to seat "a" at root; the table then offers it sessions and registries that disagree
    // with that binding.
    const ChatGPTAccountSeatHostAdmission admission(registry, session);
    // Retires the seat in a copy, because the cases after the table still need the active one in
    // registry.
    auto retired = registry;
    retired.retireSeat(seatID("a"), millis(2000));
    const auto otherSeat = AccountSeatStorageSession::makeForTesting(seatID("b"), appManaged("root-b"), root);
    // Seat and root reference both match and only the path differs, which is why the expected
    // error speaks of the root and not of the seat.
    const auto otherPlace =
        AccountSeatStorageSession::makeForTesting(seatID("a"), appManaged("root-a"), directory / "x");
    const auto removed = registryWith({{"b", "root-b"}});
    const struct {
        const char* name;
        std::function<void()> attempt;
        ChatGPTAccountSeatHostError expected;
    } cases[] = {
        {"other seat", [&] { admission.prepare(registry, otherSeat, configure(), now); },
         ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::seatBindingMismatch)},
        {"other runtime root", [&] { admission.prepare(registry, otherPlace, configure(), now); },
         ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::rootBindingMismatch)},
        {"retired", [&] { admission.prepare(retired, session, configure(), now); }, ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::retiredSeat)},
        {"removed", [&] { admission.prepare(removed, session, configure(), now); }, ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::unknownSeat)},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf<ChatGPTAccountSeatHostError>(c.attempt), c.expected) << c.name;
    // The session is right and the authorization names root-b, so this comes from the
    // authorization check with its own error type.
    EXPECT_EQ(
        errorOf<AppManagedStorageRuntimeError>([&] { admission.prepare(registry, session, configure("root-b"), now); }),
        AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::invalidAuthorization));
    // The authorization was issued at now, and exactly 60 seconds later it already counts as
    // expired.
    EXPECT_EQ(
        errorOf<AppManagedStorageRuntimeError>([&] { admission.prepare(registry, session, configure(), now + 60s); }),
        AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::expiredAuthorization));
    EXPECT_FALSE(std::filesystem::exists(root / "ChatGPTHost")) << "nothing touched before the checks pass";

    // The link points to a real, usable directory, so what gets refused is the link itself and not
    // a broken target.
    std::filesystem::create_directory(directory / "elsewhere");
    std::filesystem::create_directory_symlink(directory / "elsewhere", root / "ChatGPTHost");
    EXPECT_EQ(errorOf<ChatGPTAccountSeatHostError>([&] { admission.prepare(registry, session, configure(), now); }),
              ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::symbolicLinkRejected));
    // Removes the link only; filesystem::remove does not follow it to the target.
    std::filesystem::remove(root / "ChatGPTHost");
    std::filesystem::create_directories(root / "ChatGPTHost" / "v1");
    // A regular file sits where the innermost directory belongs, while its parents are fine.
    writeFixtureFile(root / "ChatGPTHost" / "v1" / "codex-home", "x");
    EXPECT_EQ(errorOf<ChatGPTAccountSeatHostError>([&] { admission.prepare(registry, session, configure(), now); }),
              ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::invalidDirectory));
    // With the root gone the failure comes from the system, and the error carries errno along with
    // its case.
    std::filesystem::remove_all(root);
    EXPECT_EQ(errorOf<ChatGPTAccountSeatHostError>([&] { admission.prepare(registry, session, configure(), now); }),
              ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::ioFailure, ENOENT));
}

TEST(ChatGPTManagedLoginTests, IdentifiersAndPresenter) {
    using LoginError = ChatGPTManagedLoginDeviceCodeAdapterError;
    // Length runs from 8 to 128 inclusive: 7 and 129 characters fail. The other rejected texts are
    // long enough, so their characters decide: space, slash, at sign, plus and a non-ASCII letter.
    // The leading space shows that input is not trimmed first.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"abcdefgh", true},   {"abcdefg", false},       {std::string(128, 'a'), true}, {std::string(129, 'a'), false},
        {"aZ09-._:", true},   {"abcd efgh", false},     {"abcd/efgh", false},          {"abcd@efgh", false},
        {"abcd+efgh", false}, {"abcd\u00e9fgh", false}, {" abcdefgh", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf<LoginError>([&] { ChatGPTManagedLoginID::validating(c.text); }).has_value(), !c.valid)
            << c.text;
    }
    // The first text is a JSON number, the second a string of only 5 characters. Both end in the
    // same message, so a wrong type and a bad value cannot be told apart from it.
    for (const std::string text : {"12345", "\"short\""}) {
        const auto tree = platform::parseStrictJson(text);
        EXPECT_EQ(errorOf<foundation::AccountSeatDecodingError>([&] {
                      foundation::decodeJson<ChatGPTManagedLoginID>(foundation::JsonValueReader(tree));
                  })->description(),
                  "Invalid managed-login identifier");
    }
    const ChatGPTManagedLoginDeviceCodeChallenge challenge("https://example.invalid/device", "CODE-1234",
                                                           ChatGPTManagedLoginID::validating("login-0001"));
    // The description must reveal neither the address nor the user code, as text like this easily
    // ends up in logs.
    EXPECT_EQ(challenge.description(), "ChatGPTManagedLoginDeviceCodeChallenge(redacted)");
    EXPECT_EQ(ChatGPTUnavailableManagedLoginChallengePresenter().present(challenge),
              ChatGPTManagedLoginChallengePresentationResult::unavailable);
}

} // namespace
} // namespace tessory::storage
