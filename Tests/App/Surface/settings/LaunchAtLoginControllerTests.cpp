// The start-at-login switch over a login-item service: the step each status
// and wish take, the notice that follows success, failure or an unconfirmed
// change, refreshes that keep or replace a failure notice, the remembered
// choice, and the test mode without a service. The real autostart entry is
// driven at the end.

#include "Surface/settings/LaunchAtLoginController.hpp"
#include "App/Surface/support/MemoryLaunchAtLoginDefaults.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessory::app {
namespace {

using boundary::LaunchAtLoginNotice;
using boundary::LaunchAtLoginStatus;
using Status = LaunchAtLoginStatus;
using Notice = LaunchAtLoginNotice;
using tessory::testing::MemoryLaunchAtLoginDefaults;

// Runs LaunchAtLoginController against a scripted login-item service. A test puts the fake into a
// starting status, optionally arms a failure, and calls refresh, prepareFirstChoice,
// chooseFirstLaunch or setEnabled. It then compares the controller's status and notice with the
// counted service calls and the choice string in the in-memory defaults. Service and defaults are
// shared pointers that the test keeps, so it can change the item behind the controller's back and
// see what was stored. The last test swaps the fake for the XDG autostart service on a temporary
// folder.
struct FakeService final : boundary::LaunchAtLoginService {
    // Tests assign this directly to stand for a change made outside the controller, which sees it
    // at its next refresh.
    Status current = Status::notRegistered;
    // The status the service reports after a successful change.
    std::optional<Status> afterRegister = Status::enabled;
    // An empty value, here or in afterRegister, leaves current as it was. Setting the old status
    // instead, such as enabled here, gives a call that returns normally but changes nothing.
    std::optional<Status> afterUnregister = Status::notRegistered;
    // A failing call throws before current is assigned, so the status from before the attempt
    // stays.
    bool failRegister = false;
    bool failUnregister = false;
    // Both counters count attempts, not successes: they go up before the failure flag is looked
    // at.
    int registers = 0;
    int unregisters = 0;

    Status status() const override { return current; }
    Status registerItem() override {
        ++registers;
        if (failRegister) throw boundary::LaunchAtLoginServiceError(boundary::LaunchAtLoginServiceError::Case::writeFailed);
        current = afterRegister.value_or(current);
        return current;
    }
    Status unregisterItem() override {
        ++unregisters;
        if (failUnregister) {
            throw boundary::LaunchAtLoginServiceError(boundary::LaunchAtLoginServiceError::Case::removeFailed);
        }
        current = afterUnregister.value_or(current);
        return current;
    }
};

// Every row gets a fresh service, store and controller, so the call counts start at zero and no
// notice or choice carries over from the row before.
TEST(LaunchAtLoginControllerTests, TheSwitchTakesTheStepItsStatusAsksFor) {
    struct Case {
        const char* name;
        Status status;
        bool enable;
        // Rows with nothing to arm leave this empty. Calling an empty std::function throws, so the
        // loop tests it first.
        std::function<void(FakeService&)> setup;
        int registers;
        int unregisters;
        Status after;
        // No value means that the controller must show no notice at all.
        std::optional<Notice> notice;
    };
    // Enabling registers from notRegistered and notFound; disabling unregisters from enabled and
    // requiresApproval. A wish that is already met makes no call. After a call, the returned
    // status picks the notice: registering from notRegistered and getting requiresApproval back
    // gives needsSystemApproval, while getting notRegistered back gives changeNotConfirmed, with
    // one register call in both rows.
    const Case cases[] = {
        {"enable from not registered", Status::notRegistered, true, {}, 1, 0, Status::enabled, std::nullopt},
        {"enable when enabled", Status::enabled, true, {}, 0, 0, Status::enabled, std::nullopt},
        {"disable when enabled", Status::enabled, false, {}, 0, 1, Status::notRegistered, std::nullopt},
        {"disable when not registered", Status::notRegistered, false, {}, 0, 0, Status::notRegistered, std::nullopt},
        {"enable awaiting approval", Status::requiresApproval, true, {}, 0, 0, Status::requiresApproval,
         Notice::needsSystemApproval},
        {"disable awaiting approval", Status::requiresApproval, false, {}, 0, 1, Status::notRegistered, std::nullopt},
        {"enable not found", Status::notFound, true, {}, 1, 0, Status::enabled, std::nullopt},
        {"unknown refuses both", Status::unknown, true, {}, 0, 0, Status::unknown, Notice::serviceUnavailable},
        {"register fails", Status::notRegistered, true, [](FakeService& s) { s.failRegister = true; }, 1, 0,
         Status::notRegistered, Notice::registrationFailed},
        {"unregister fails", Status::enabled, false, [](FakeService& s) { s.failUnregister = true; }, 0, 1,
         Status::enabled, Notice::unregistrationFailed},
        {"register not confirmed", Status::notRegistered, true,
         [](FakeService& s) { s.afterRegister = Status::notRegistered; }, 1, 0, Status::notRegistered,
         Notice::changeNotConfirmed},
        {"register awaits approval", Status::notRegistered, true,
         [](FakeService& s) { s.afterRegister = Status::requiresApproval; }, 1, 0, Status::requiresApproval,
         Notice::needsSystemApproval},
        {"unregister not confirmed", Status::enabled, false,
         [](FakeService& s) { s.afterUnregister = Status::enabled; }, 0, 1, Status::enabled,
         Notice::changeNotConfirmed},
    };
    for (const auto& testCase : cases) {
        auto service = std::make_shared<FakeService>();
        service->current = testCase.status;
        if (testCase.setup) testCase.setup(*service);
        auto defaults = std::make_shared<MemoryLaunchAtLoginDefaults>();
        LaunchAtLoginController controller(service, defaults);
        // Gives the controller the row's starting status before the switch is moved.
        controller.refresh();
        controller.setEnabled(testCase.enable);
        EXPECT_EQ(service->registers, testCase.registers) << testCase.name;
        EXPECT_EQ(service->unregisters, testCase.unregisters) << testCase.name;
        EXPECT_EQ(controller.status(), testCase.after) << testCase.name;
        EXPECT_EQ(controller.notice(), testCase.notice) << testCase.name;
        // The rows whose service call throws pass through here too, so a failure must also end the
        // busy state.
        EXPECT_FALSE(controller.busy()) << testCase.name;
        // The stored choice records the wish, not the outcome: "register fails" still stores
        // "allow", and "disable when not registered" stores "notNow" without any service call.
        EXPECT_EQ(defaults->string(boundary::LaunchAtLoginPreferences::choiceKey),
                  testCase.enable ? "allow" : "notNow")
            << testCase.name;
    }
}

// The notice is tied to the status it arose under. Registration fails at notRegistered, a refresh
// that reads notRegistered again keeps the notice, and one that reads enabled drops it.
TEST(LaunchAtLoginControllerTests, AFailureNoticeSurvivesARefreshOfTheSameStatusOnly) {
    auto service = std::make_shared<FakeService>();
    service->failRegister = true;
    // The controller must also work without a preference store.
    LaunchAtLoginController controller(service, nullptr);
    int changes = 0;
    controller.onChange = [&] { ++changes; };
    controller.refresh();
    controller.setEnabled(true);
    EXPECT_EQ(controller.notice(), Notice::registrationFailed);
    // Only that listeners were told matters here; how many times is left open.
    EXPECT_GT(changes, 0);
    controller.refresh();
    EXPECT_EQ(controller.notice(), Notice::registrationFailed);
    service->current = Status::enabled; // the user fixed it elsewhere
    controller.refresh();
    EXPECT_EQ(controller.notice(), std::nullopt);
    EXPECT_EQ(controller.status(), Status::enabled);
}

TEST(LaunchAtLoginControllerTests, WithoutAServiceNothingIsTouchedAndTheNoticeSaysSo) {
    LaunchAtLoginController controller(nullptr, nullptr);
    controller.refresh();
    EXPECT_EQ(controller.status(), Status::unknown);
    EXPECT_EQ(controller.notice(), Notice::notSupported);
    EXPECT_FALSE(controller.canChangeSetting());
    // Without a service the switch must be harmless: the call returns and the same notice stays.
    controller.setEnabled(true);
    EXPECT_EQ(controller.notice(), Notice::notSupported);
    EXPECT_EQ(launchAtLoginNoticeText(Notice::notSupported, product::ProductLanguage::english),
              "This test mode does not change login items.");
    EXPECT_EQ(launchAtLoginNoticeText(Notice::registrationFailed, product::ProductLanguage::simplifiedChinese),
              "未能开启随开机启动，请重试。");
}

// The login item lives in this computer's desktop session: no text of the
// row, its notices or the first-launch question speaks of a Mac or macOS.
TEST(LaunchAtLoginControllerTests, NoTextSpeaksOfAMac) {
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        const auto choice = launchAtLoginChoiceTexts(language);
        const auto row = launchAtLoginRowTexts(language);
        std::vector<std::string> texts{choice.title, choice.explanation, choice.notNow, choice.allow, row.help, row.busy};
        // The notices are listed by hand, so a new one is checked only once it is added here.
        for (const auto notice : {Notice::needsSystemApproval, Notice::serviceUnavailable, Notice::notSupported,
                                  Notice::notFoundCanAttempt, Notice::registrationFailed,
                                  Notice::unregistrationFailed, Notice::changeNotConfirmed}) {
            texts.push_back(launchAtLoginNoticeText(notice, language));
        }
        for (const auto& text : texts) {
            // The search is case sensitive and "Mac" does not match "macOS", so both spellings are
            // looked for.
            EXPECT_EQ(text.find("Mac"), std::string::npos) << text;
            EXPECT_EQ(text.find("macOS"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(launchAtLoginChoiceTexts(product::ProductLanguage::english).title,
              "Open Tessory when you sign in to your computer?");
    EXPECT_EQ(launchAtLoginChoiceTexts(product::ProductLanguage::simplifiedChinese).title, "登录电脑后自动启动 Tessory？");
}

// The first-launch question: asked once on a fresh installation whose item
// is not registered, never on an earlier one or when the system already has
// the item, and closed for good by an answer, the switch or such a refresh.
TEST(LaunchAtLoginControllerTests, TheFirstLaunchQuestionIsAskedOnceOnAFreshInstallationOnly) {
    using Choice = boundary::LaunchAtLoginChoice;
    // Yields no value when nothing has been stored under the key, which is different from a stored
    // "pending".
    const auto stored = [](const MemoryLaunchAtLoginDefaults& defaults) {
        return defaults.string(boundary::LaunchAtLoginPreferences::choiceKey);
    };
    struct Row {
        const char* name;
        bool existingInstallation;
        Status status;
        bool offered;
        std::optional<std::string> choice; // after preparing
    };
    // Only notRegistered and notFound lead to the question. An item the system already holds
    // settles it as "systemConfigured", while an unknown status offers nothing yet leaves the
    // choice "pending" instead of settling it.
    const Row rows[] = {
        {"fresh, not registered", false, Status::notRegistered, true, "pending"},
        {"fresh, not found", false, Status::notFound, true, "pending"},
        {"earlier installation", true, Status::notRegistered, false, "existingInstallation"},
        {"already enabled", false, Status::enabled, false, "systemConfigured"},
        {"awaiting approval", false, Status::requiresApproval, false, "systemConfigured"},
        {"unreadable status", false, Status::unknown, false, "pending"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto service = std::make_shared<FakeService>();
        service->current = row.status;
        auto defaults = std::make_shared<MemoryLaunchAtLoginDefaults>();
        LaunchAtLoginController controller(service, defaults, row.existingInstallation);
        // The constructor alone already marks a fresh installation "pending"; for an earlier one
        // nothing is written until prepareFirstChoice stores "existingInstallation". The explicit
        // optional gives both branches of the conditional a common type.
        EXPECT_EQ(stored(*defaults), row.existingInstallation ? std::nullopt : std::optional<std::string>("pending"));
        // A pending choice is not enough to ask: the question opens only after the preparation.
        EXPECT_FALSE(controller.shouldOfferFirstChoice());
        controller.prepareFirstChoice();
        EXPECT_EQ(controller.shouldOfferFirstChoice(), row.offered);
        EXPECT_EQ(stored(*defaults), row.choice);
        // The sum is zero only if neither call was made, so preparing the question may read the
        // item but not change it.
        EXPECT_EQ(service->registers + service->unregisters, 0);
    }

    // "Not now" stores the answer and never touches the item; the question
    // is not asked again, not even by a second preparation.
    auto service = std::make_shared<FakeService>();
    auto defaults = std::make_shared<MemoryLaunchAtLoginDefaults>();
    LaunchAtLoginController controller(service, defaults);
    controller.prepareFirstChoice();
    // Stops the test here, because the answers below mean nothing unless a question is open.
    ASSERT_TRUE(controller.shouldOfferFirstChoice());
    controller.chooseFirstLaunch(false);
    EXPECT_FALSE(controller.shouldOfferFirstChoice());
    // This is the same "notNow" that switching off in the settings stores.
    EXPECT_EQ(stored(*defaults), std::string(platform::toRaw(Choice::notNow)));
    EXPECT_EQ(controller.notice(), std::nullopt);
    EXPECT_EQ(service->registers, 0);
    // The item is still notRegistered, a status that would otherwise lead to the question, so it
    // is the earlier answer that keeps it closed.
    controller.prepareFirstChoice();
    EXPECT_FALSE(controller.shouldOfferFirstChoice());
    controller.chooseFirstLaunch(true); // no question open: nothing happens
    EXPECT_EQ(service->registers, 0);
}

TEST(LaunchAtLoginControllerTests, AllowingEnablesTheItemAndARefreshThatFindsItSettledClosesTheQuestion) {
    auto service = std::make_shared<FakeService>();
    auto defaults = std::make_shared<MemoryLaunchAtLoginDefaults>();
    LaunchAtLoginController controller(service, defaults);
    int changes = 0;
    controller.onChange = [&] { ++changes; };
    controller.prepareFirstChoice();
    ASSERT_TRUE(controller.shouldOfferFirstChoice());
    // Saying yes goes all the way to the service: one registration, status enabled and "allow"
    // stored, the same result as turning the switch on.
    controller.chooseFirstLaunch(true);
    EXPECT_EQ(service->registers, 1);
    EXPECT_EQ(controller.status(), Status::enabled);
    EXPECT_EQ(controller.notice(), std::nullopt);
    EXPECT_EQ(defaults->string(boundary::LaunchAtLoginPreferences::choiceKey), "allow");
    EXPECT_GT(changes, 0);

    // Another controller: the user enabled the item elsewhere meanwhile.
    auto other = std::make_shared<FakeService>();
    LaunchAtLoginController offered(other, std::make_shared<MemoryLaunchAtLoginDefaults>());
    offered.prepareFirstChoice();
    ASSERT_TRUE(offered.shouldOfferFirstChoice());
    // Awaiting approval counts as settled just as enabled does, since the system already has the
    // item. The refresh alone must close the open question.
    other->current = Status::requiresApproval;
    offered.refresh();
    EXPECT_FALSE(offered.shouldOfferFirstChoice());

    // The settings switch answers the question too.
    auto third = std::make_shared<FakeService>();
    LaunchAtLoginController switched(third, std::make_shared<MemoryLaunchAtLoginDefaults>());
    switched.prepareFirstChoice();
    // The item is not registered, so there is nothing to remove, but moving the switch still
    // counts as an answer.
    switched.setEnabled(false);
    EXPECT_FALSE(switched.shouldOfferFirstChoice());
}

// With a service, the constructor would already have stored "pending" for this fresh installation.
// Without one, neither it nor the preparation may write.
TEST(LaunchAtLoginControllerTests, WithoutAServiceTheQuestionIsNeverAsked) {
    auto defaults = std::make_shared<MemoryLaunchAtLoginDefaults>();
    LaunchAtLoginController controller(nullptr, defaults);
    controller.prepareFirstChoice();
    EXPECT_FALSE(controller.shouldOfferFirstChoice());
    EXPECT_TRUE(defaults->values.empty()); // nothing is stored in test mode
}

TEST(LaunchAtLoginControllerTests, OnlyTheProductsOwnChannelsTouchTheLoginItem) {
    // The identifier decides whether the service may be used. The comparison is case sensitive,
    // the development channel may carry a number as in "dev2", and a missing identifier is
    // refused.
    const struct {
        const char* name;
        std::optional<std::string> identifier;
        bool allowed;
    } cases[] = {
        {"stable", "tessory.mac.stable", true},
        {"plain", "tessory.mac", true},
        {"development", "tessory.mac.dev2", true},
        {"preview", "tessory.mac.preview", false},
        {"another case", "Tessory.mac.stable", false},
        {"none", std::nullopt, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto service = std::make_shared<FakeService>();
        auto defaults = std::make_shared<MemoryLaunchAtLoginDefaults>();
        // The tests above leave out the identifier and still reach the service, so the default
        // argument permits it.
        LaunchAtLoginController controller(service, defaults, false, entry.identifier);
        EXPECT_EQ(controller.allowsSystemService(), entry.allowed);
        // A fresh installation that may not use the service asks nothing.
        EXPECT_EQ(defaults->values.empty(), !entry.allowed);
        controller.refresh();
        controller.prepareFirstChoice();
        EXPECT_EQ(controller.shouldOfferFirstChoice(), entry.allowed);
        // The fake reports notRegistered in every row. A refused controller shows unknown instead,
        // exactly as if it had been given no service.
        EXPECT_EQ(controller.status(), entry.allowed ? Status::notRegistered : Status::unknown);
        EXPECT_EQ(controller.notice(), entry.allowed ? std::nullopt : std::optional(Notice::notSupported));
        controller.setEnabled(true);
        // Moving the switch on a refused channel must not reach the service even once.
        EXPECT_EQ(service->registers, entry.allowed ? 1 : 0);
    }
}

TEST(LaunchAtLoginControllerTests, TheAutostartEntryIsWrittenReadBackAndRemoved) {
    const tessory::testing::TemporaryDirectory home("tessory-login");
    // The entry goes into the temporary folder, so the user's own autostart entries are not
    // touched. The executable's path contains a space, so writing and reading back must cope with
    // one.
    auto service = std::make_shared<boundary::LaunchAtLoginXdgAutostart>(boundary::LaunchAtLoginXdgAutostart::Options{
        .autostartFolder = home.path() / "autostart", .entryName = "tessory.mac.stable.desktop",
        .executable = "/opt/Tessory App/tessory"});
    LaunchAtLoginController controller(service, nullptr);
    controller.refresh();
    EXPECT_EQ(controller.status(), Status::notRegistered);
    EXPECT_TRUE(controller.canChangeSetting());
    controller.setEnabled(true);
    EXPECT_EQ(controller.status(), Status::enabled);
    EXPECT_EQ(controller.notice(), std::nullopt);
    // A second controller (the next start) reads the same state back.
    LaunchAtLoginController restarted(service, nullptr);
    // The new controller learns the state from the service here; nothing is handed over from the
    // first controller, and neither has a preference store.
    restarted.refresh();
    EXPECT_EQ(restarted.status(), Status::enabled);
    restarted.setEnabled(false);
    EXPECT_EQ(restarted.status(), Status::notRegistered);
    // Turning off must delete the entry's file, not leave a disabled one behind.
    EXPECT_FALSE(std::filesystem::exists(service->entryPath()));
}

} // namespace
} // namespace tessory::app
