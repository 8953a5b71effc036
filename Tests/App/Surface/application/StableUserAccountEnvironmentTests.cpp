// The application's own-account stack: the device identifier is made once
// and then read as stored, never repaired; a build without an account
// service gets no controller; the test build's development service gets one
// over the user's keychain, which restores an empty vault without a request.

#include "Surface/application/StableUserAccountEnvironment.hpp"
#include "UserAccounts/editor/UserProfileEditor.hpp"

#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using useraccounts::AccountError;
using useraccounts::AccountErrorCase;

class StableUserAccountEnvironmentTests : public ::testing::Test {
protected:
    platform::UserFolderEnvironment folders() const {
        return {.home = home.path().string(),
                .xdgDataHome = (home / "data").string(),
                .xdgConfigHome = (home / "config").string()};
    }
    platform::UserDefaults suite() const { return platform::UserDefaults(StableUserAccountEnvironment::kDefaultsSuite, folders()); }

    testing::TemporaryDirectory home{"tessory-own-account"};
};

TEST_F(StableUserAccountEnvironmentTests, TheDeviceIdentifierIsMadeOnceAndThenReadAsStored) {
    auto defaults = suite();
    const auto made = StableUserAccountEnvironment::deviceID(defaults, "userAccountDeviceID.v1.production");
    const auto stored = suite().object("userAccountDeviceID.v1.production");
    ASSERT_TRUE(stored && stored->asString());
    EXPECT_EQ(*stored->asString(), made.lowercaseString());
    auto again = suite();
    EXPECT_EQ(StableUserAccountEnvironment::deviceID(again, "userAccountDeviceID.v1.production"), made);

    const std::string upper = "7F3C2B1A-0D4E-4F5A-8B6C-9D0E1F2A3B4C";
    defaults.set("upper", platform::UserDefaultsValue::string(upper));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(StableUserAccountEnvironment::deviceID(defaults, "upper").lowercaseString(),
              "7f3c2b1a-0d4e-4f5a-8b6c-9d0e1f2a3b4c");
    EXPECT_EQ(*suite().object("upper")->asString(), upper) << "not rewritten in lower case";
}

TEST_F(StableUserAccountEnvironmentTests, AStoredIdentifierThatIsNoUuidTextRefusesEveryCall) {
    auto defaults = suite();
    const std::vector<std::pair<const char*, platform::UserDefaultsValue>> stored{
        {"not a uuid", platform::UserDefaultsValue::string("device-one")},
        {"a number", platform::UserDefaultsValue::integer(7)},
    };
    for (const auto& [name, value] : stored) {
        SCOPED_TRACE(name);
        defaults.set("key", value);
        for (int call = 0; call < 2; ++call) {
            const auto error = testing::errorOf<AccountError>([&] { StableUserAccountEnvironment::deviceID(defaults, "key"); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCase(), AccountErrorCase::storageUnavailable);
        }
        EXPECT_EQ(*defaults.object("key"), value) << "never replaced";
    }
}

TEST_F(StableUserAccountEnvironmentTests, ABuildWithoutAnAccountServiceGetsNoController) {
    ASSERT_FALSE(accounthttp::AccountHTTPConfiguration::production()) << "the test build names no service";
    bool asked = false;
    const auto controller = StableUserAccountEnvironment::makeController(
        {.developmentService = std::nullopt, .folders = folders(), .keychain = [&] {
             asked = true;
             return std::make_shared<platform::KeychainMemoryBackend>();
         }});
    EXPECT_EQ(controller, nullptr);
    EXPECT_FALSE(asked) << "no keychain is opened for no service";
    EXPECT_FALSE(suite().object("userAccountDeviceID.v1.production")) << "no device identifier is made";
}

TEST_F(StableUserAccountEnvironmentTests, TheTestBuildsServiceGetsAControllerThatChoosesTheKeychainWhenItRestores) {
    // The prepared Application Support root, as the application's start leaves it.
    std::filesystem::create_directories(home / "data");
    const UserAccountServiceEndpoint service{"https://127.0.0.1:9", std::nullopt};
    const auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    int asked = 0;
    bool reachable = false;
    const auto controller = StableUserAccountEnvironment::makeController(
        {.developmentService = service, .folders = folders(), .keychain = [&]() -> std::shared_ptr<platform::Keychain> {
             ++asked;
             return reachable ? keychain : nullptr;
         }});
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(asked, 0) << "building the stack chooses no keychain";
    EXPECT_EQ(controller->environment(), useraccounts::AccountEnvironment::dev2());
    EXPECT_TRUE(suite().object(StableUserAccountEnvironment::kDevelopmentDeviceIDKey));

    // No keychain yet: the vault cannot be read, and a retry asks again.
    controller->restore();
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(controller->state().storageFailure);
    EXPECT_EQ(controller->state().error, AccountErrorCase::storageUnavailable);

    // Nothing stored: the restore ends signed out without a request (the
    // service's port is closed, so one would fail).
    reachable = true;
    controller->restore();
    const auto state = controller->state();
    EXPECT_EQ(state.phase, useraccounts::AccountPhase::signedOut);
    EXPECT_FALSE(state.error);
    EXPECT_FALSE(state.storageFailure);
    // The pending-profile vault is in the stack: the editor reads it.
    const auto editor = controller->profileEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->appear());
    EXPECT_FALSE(editor->state().hasPending);
    EXPECT_FALSE(editor->state().readError);
}

} // namespace
} // namespace tessory::app
