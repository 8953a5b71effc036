// The panel builds the own account's controller itself: a stack that cannot
// be built leaves none and an account page that says so and offers a retry,
// which builds it once it can (one controller, however often it is asked);
// a build that names no service gets the page that says so, and no retry;
// storage held by another running Tessory gets the page that says Tessory
// already runs, and no retry either.
// The account page on screen reloads the account when the application
// becomes active, and puts the focus in the field its phase awaits only
// while the panel window is key.

#include "Surface/panel/PanelModel.hpp"
#include "Surface/decisions/WorkspaceProfileEntry.hpp"

#include "App/Surface/support/XvfbChild.hpp"
#include "App/UserAccounts/UserAccountControllerTestSupport.hpp"
#include "TessoryUserAccountStorage/UserAccountStorageTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <filesystem>
#include <fstream>

#include <stdexcept>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::app {
namespace {

using namespace useraccounts;
using namespace useraccounts::controllertesting;

// Flattens the page's rows into one list of identifiers in display order. An item without an
// identifier adds an empty string, so tests ask whether a name is contained and do not count
// entries.
QStringList identifiersOf(const UserAccountPageModel& page) {
    QStringList identifiers;
    for (const auto& row : page.rows())
        for (const auto& item : row.toList()) identifiers.push_back(item.toMap().value("identifier").toString());
    return identifiers;
}

// Holds the surface model and the scripted parts that panels are built from. Each test keeps its
// panel in a local variable, so the panel is gone before the members its build function refers to.
class PanelModelUserAccountSetupTests : public ::testing::Test {
protected:
    // The language is fixed because some tests compare displayed text, such as "Signed out", word
    // for word.
    PanelModelUserAccountSetupTests() { model.setProductLanguage(product::ProductLanguage::english); }

    // Wraps the test's build function so that attempts are counted. The counter rises before the
    // function runs, so a build that throws counts as well. The lambda captures the fixture, which
    // must therefore outlive the panel.
    std::unique_ptr<PanelModel> panelBuilding(std::function<std::shared_ptr<UserAccountController>()> make) {
        PanelModel::Actions actions;
        actions.makeUserAccounts = [this, make = std::move(make)] {
            ++builds;
            return make();
        };
        return std::make_unique<PanelModel>(model, std::move(actions));
    }

    int builds = 0;
    platform::ManualClock clock;
    std::shared_ptr<ScriptedAccountService> service = std::make_shared<ScriptedAccountService>();
    std::shared_ptr<FaultyVault> vault = std::make_shared<FaultyVault>();
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, PreviewRuntimeDependencies{}};
};

// Follows one panel through two failed builds and a successful one, checking at each stage what
// the page offers and what the model reports about the account.
TEST_F(PanelModelUserAccountSetupTests, AStackThatCannotBeBuiltIsOfferedAgainUntilItIsBuiltOnce) {
    int failures = 2;
    auto panel = panelBuilding([&]() -> std::shared_ptr<UserAccountController> {
        // The value is compared before it is lowered: builds one and two see 2 and 1 and throw,
        // the third sees 0 and succeeds.
        if (failures-- > 0) throw std::runtime_error("no secure storage");
        return std::make_shared<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                       platform::Uuid::random(), clock);
    });
    auto* page = panel->userAccount();
    // Nothing has asked for the account yet, so this first build comes from the panel's
    // constructor. Its exception must not escape from there, or no panel would exist to show the
    // offer.
    EXPECT_EQ(builds, 1) << "built once as the panel is made";
    EXPECT_FALSE(page->configured());
    EXPECT_FALSE(model.workspaceProfileFacts().userAccountsPresent);
    EXPECT_TRUE(identifiersOf(*page).contains("tessory.user.retry-setup"));
    EXPECT_TRUE(identifiersOf(*page).contains("tessory.user.setup-unavailable"));
    EXPECT_EQ(model.workspaceUserPresentation().status, "Signed out") << "the presentation stays signed out";
    EXPECT_EQ(panel->dashboard()->userCard()->detail().value("servicePaused").toString(),
              QStringLiteral("Tessory account service is paused"));

    // The panel's own method and the page's action below are two ways to the same build. One is
    // used for the failing retry and the other for the successful one, so both are covered.
    panel->retryStableUserAccountSetup();
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(page->configured()) << "a second failure leaves the offer";
    EXPECT_TRUE(identifiersOf(*page).contains("tessory.user.retry-setup"));

    page->act("retrySetup");
    EXPECT_EQ(builds, 3);
    EXPECT_TRUE(page->configured());
    EXPECT_TRUE(model.workspaceProfileFacts().userAccountsPresent);
    EXPECT_FALSE(identifiersOf(*page).contains("tessory.user.retry-setup"));
    EXPECT_TRUE(identifiersOf(*page).contains("tessory.user.email")) << "the sign-in form takes its place";

    // With a controller in place both ways must do nothing. Another build would give a second
    // controller over the same service and vault.
    panel->retryStableUserAccountSetup();
    page->act("retrySetup");
    EXPECT_EQ(builds, 3) << "one controller, however often the setup is asked for";
}

// A null controller is a different outcome from an exception: it means there is no service to use,
// so trying again could not help. The action is sent anyway, to show that it is ignored and not
// just missing from the page.
TEST_F(PanelModelUserAccountSetupTests, ABuildWithoutAServiceSaysSoAndOffersNoRetry) {
    auto panel = panelBuilding([] { return std::shared_ptr<UserAccountController>(); });
    auto* page = panel->userAccount();
    EXPECT_FALSE(page->configured());
    EXPECT_TRUE(identifiersOf(*page).contains("tessory.user.unconfigured"));
    EXPECT_FALSE(identifiersOf(*page).contains("tessory.user.retry-setup"));
    page->act("retrySetup");
    EXPECT_EQ(builds, 1);
}

TEST_F(PanelModelUserAccountSetupTests, StorageHeldByAnotherRunningTessorySaysSoAndOffersNoRetry) {
    // Another process holds the storage's lease, as a second Tessory finds it.
    const useraccounts::testing::StorageRoot storage;
    // Two pipes keep the processes in step. Through the first the child reports that it holds the
    // lease; the second keeps it waiting until the parent closes its end.
    int ready[2];
    int quit[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(quit), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // Each process closes the pipe ends it does not use. If the child kept its copy of the writing
    // end of quit, its read would never see end of file and it would wait for ever.
    if (other == 0) {
        ::close(ready[0]);
        ::close(quit[1]);
        // The lease has to stay in scope while the child blocks in the read below. The child
        // leaves through _exit, so it neither returns into the test runner nor runs destructors
        // for objects copied from the parent, such as the storage root.
        const auto held = storage.scope();
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        (void)::read(quit[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(quit[0]);
    char byte = 0;
    // Blocks until the lease is taken, so the build below is certain to meet it. As the parent has
    // closed its writing end, a child that dies early makes this read return 0 and the assertion
    // fail, instead of leaving the test hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other process took no lease";

    // Opening the scope is the step expected to fail here, before any controller is made. The
    // failure reaches the panel as it was raised, and the panel picks the page from it.
    auto panel = panelBuilding([&]() -> std::shared_ptr<UserAccountController> {
        const auto scope = storage.scope();
        return std::make_shared<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                       platform::Uuid::random(), clock);
    });
    auto* page = panel->userAccount();
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(page->configured());
    const auto shown = identifiersOf(*page);
    EXPECT_TRUE(shown.contains("tessory.user.already-running")) << shown.join(", ").toStdString();
    EXPECT_FALSE(shown.contains("tessory.user.setup-unavailable")) << "not the storage that could not be opened";
    EXPECT_FALSE(shown.contains("tessory.user.retry-setup")) << "no retry that cannot succeed";
    EXPECT_FALSE(shown.contains("tessory.user.email"));
    // Sent although the page offers no such control: the count must stay at 1, so the refusal lies
    // in the action itself.
    page->act("retrySetup");
    EXPECT_EQ(builds, 1);

    ::close(quit[1]);
    // The writing end of quit is closed before this wait, and that order matters: the close ends
    // the child's read and lets it exit. Waiting first would leave each process waiting for the
    // other.
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ::close(ready[0]);
    // Exit status 0 confirms that the child reported its lease and ended normally; it uses 1 when
    // the report could not be written.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Gives the text of the first item with this identifier, or an empty string when there is none, so
// a comparison with the expected sentence fails plainly if the item is missing.
QString textOf(const UserAccountPageModel& page, const QString& identifier) {
    for (const auto& row : page.rows())
        for (const auto& item : row.toList())
            if (item.toMap().value("identifier").toString() == identifier) return item.toMap().value("text").toString();
    return {};
}

// A damaged main.lock is busy too, yet no other Tessory: the page says what
// is wrong with the file and offers a retry, which builds once it is mended.
TEST_F(PanelModelUserAccountSetupTests, ADamagedLockFileIsSaidAsWhatItIsNotAsAnotherTessory) {
    const useraccounts::testing::StorageRoot storage;
    // The folder and lock file are laid out by hand before any scope is opened. Access is limited
    // to the owner on both, so the extra hard link made below is the only thing wrong with them.
    const auto folder = storage.root() / "tessory.mac.stable.UserAccounts";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const auto lock = folder / "main.lock";
    { std::ofstream(lock.string()); }
    ::chmod(lock.c_str(), 0600);
    // A second name for the same file raises its link count from 1 to 2, which is the damage the
    // page's message has to name.
    std::filesystem::create_hard_link(lock, folder / "second");

    auto panel = panelBuilding([&]() -> std::shared_ptr<UserAccountController> {
        const auto scope = storage.scope();
        return std::make_shared<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                       platform::Uuid::random(), clock);
    });
    auto* page = panel->userAccount();
    EXPECT_EQ(builds, 1);
    auto shown = identifiersOf(*page);
    EXPECT_FALSE(shown.contains("tessory.user.already-running")) << shown.join(", ").toStdString();
    ASSERT_TRUE(shown.contains("tessory.user.damaged-lock")) << shown.join(", ").toStdString();
    // The whole sentence is compared, as it has to tell the user which file is meant, what is
    // wrong with it, and that no other Tessory is the cause.
    EXPECT_EQ(textOf(*page, "tessory.user.damaged-lock").toStdString(),
              "The account storage's lock file main.lock has more than one hard link. This is not another running "
              "Tessory: mend or remove the file, then retry.");
    EXPECT_TRUE(shown.contains("tessory.user.retry-setup"));

    // Removing the extra name brings the link count back to 1 and leaves main.lock in place. The
    // same build function then succeeds, so the second build is the one that configures the page.
    std::filesystem::remove(folder / "second");
    page->act("retrySetup");
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(page->configured());
}

// With isolatedClipboard set in the runtime, the build function must not be called at all, neither
// by the constructor nor by an explicit retry. This differs from a build that yields no
// controller, where the count would be 1.
TEST(PanelModelUserAccountIsolationTests, AnIsolatedRuntimeBuildsNoAccount) {
    PreviewRuntimeDependencies runtime;
    runtime.isolatedClipboard = true;
    PreviewSurfaceModel isolated{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, std::move(runtime)};
    int builds = 0;
    PanelModel::Actions actions;
    actions.makeUserAccounts = [&] {
        ++builds;
        return std::shared_ptr<UserAccountController>();
    };
    PanelModel panel(isolated, std::move(actions));
    panel.retryStableUserAccountSetup();
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(panel.userAccount()->configured());
}

TEST_F(PanelModelUserAccountSetupTests, AControllerWithAnEditorBringsTheProfileSectionWhenTheRetryBuildsIt) {
    bool fails = true;
    // Static storage lets the scope outlive the vault that is made from it and the controller that
    // uses the vault.
    static const DEV2StagingScope staging("https://staging.tessory.test", AccountEnvironment::dev2());
    // One device id goes to both the pending vault and the controller, so the two are set up for
    // the same device.
    const auto device = platform::Uuid::random();
    auto pending = std::make_shared<AtomicProfilePendingVault>(staging, device,
                                                               std::make_shared<MemoryProtectedBlobStorage>());
    auto panel = panelBuilding([&]() -> std::shared_ptr<UserAccountController> {
        // The exchange returns the old value and stores false, so the first build throws and later
        // ones do not.
        if (std::exchange(fails, false)) throw std::runtime_error("no secure storage");
        return std::make_shared<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                       device, clock, UserAccountController::StorageReset{}, pending);
    });
    EXPECT_EQ(panel->stableProfile(), nullptr);
    int changed = 0;
    // Connected after the constructor's failed build, so the counter sees only what the retry
    // emits: one change, from no profile to one.
    QObject::connect(panel.get(), &PanelModel::stableProfileChanged, [&] { ++changed; });
    panel->userAccount()->act("retrySetup");
    EXPECT_NE(panel->stableProfile(), nullptr);
    EXPECT_EQ(changed, 1);
}

// The profile section's card opens an entry only while the panel may take
// the keyboard: the control centre shown, as for the sign-in's focus.
TEST_F(PanelModelUserAccountSetupTests, TheProfileSectionOpensEntriesOnlyInTheShownControlCentre) {
    static const DEV2StagingScope staging("https://staging.tessory.test", AccountEnvironment::dev2());
    const auto device = platform::Uuid::random();
    auto pending = std::make_shared<AtomicProfilePendingVault>(staging, device,
                                                               std::make_shared<MemoryProtectedBlobStorage>());
    auto panel = panelBuilding([&] {
        return std::make_shared<UserAccountController>(service, vault, AccountEnvironment::dev2(), device, clock,
                                                       UserAccountController::StorageReset{}, pending);
    });
    auto* section = panel->stableProfileSection();
    ASSERT_NE(section, nullptr);
    // True if any of the three ways to an entry is available, so a false result means that the
    // card, the focus gate and a direct open all refused. The real open comes last and is tried
    // only when the other two said no.
    const auto opens = [&] {
        return section->cardModel().canOpen() || section->panelAllowsFocus() ||
            section->open({profileviews::ProfileEntry::Kind::account, std::nullopt});
    };
    EXPECT_FALSE(opens()) << "the panel hidden";
    model.setProductSurfaceVisible(true);
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    // Only the gate is asked here. Surface visibility and the control centre stage are both needed
    // for it, and the checks that follow take them away one at a time.
    EXPECT_TRUE(section->panelAllowsFocus()) << "the control centre shown";
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::presence),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    EXPECT_FALSE(opens()) << "collapsed to the strip";
    // The control centre is restored before the surface is hidden, so the refusal that follows
    // comes from visibility and not from the earlier collapse.
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    model.setProductSurfaceVisible(false);
    EXPECT_FALSE(opens()) << "the product surface hidden";
}

// The home's user card builds its account form when the open profile shows
// it: the form names the profile entry current then and claims that one
// only, once; a form built before the profile opened again for another
// entry claims nothing, nor does a form that no longer stands.
TEST_F(PanelModelUserAccountSetupTests, TheUserCardsFormClaimsOnlyTheEntryItWasBuiltWithAndOnce) {
    // This panel has no account controller; claiming an entry concerns only the panel and the
    // surface model.
    auto panel = panelBuilding([] { return std::shared_ptr<UserAccountController>(); });
    const app::ProfileEditAuthority authority{"user-1", "controller-1", 4};
    ASSERT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::edit(authority)));
    EXPECT_FALSE(panel->claimWorkspaceFormEntry()) << "no form stands yet";
    // Marks a form as standing and ties it to the entry current at this moment, the edit entry.
    panel->workspaceAccountFormBuilt();
    // The profile closes and opens for another entry under the form built before.
    ASSERT_TRUE(model.closeWorkspaceUserProfile());
    ASSERT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::chooseAvatar(authority)));
    EXPECT_FALSE(panel->claimWorkspaceFormEntry()) << "the older form names the entry of its own time";
    // A refused claim must leave the entry where it is, or the form built for it later would find
    // nothing to claim.
    EXPECT_EQ(model.workspaceProfileEntry(), WorkspaceProfileEntry::chooseAvatar(authority)) << "and takes nothing";
    // The old form is reported gone before the new one is reported built. The new one is thereby
    // tied to the avatar entry, and its claim succeeds.
    panel->workspaceAccountFormGone();
    panel->workspaceAccountFormBuilt();
    EXPECT_TRUE(panel->claimWorkspaceFormEntry()) << "the form built for it claims it";
    // A claim uses the entry up: the model falls back to the plain profile entry, so the second
    // attempt below finds nothing although the same form still stands.
    EXPECT_EQ(model.workspaceProfileEntry(), WorkspaceProfileEntry::profile());
    EXPECT_FALSE(panel->claimWorkspaceFormEntry()) << "once";
    panel->workspaceAccountFormGone();
    EXPECT_FALSE(panel->claimWorkspaceFormEntry()) << "a form that is gone claims nothing";
}

// The page's operations run on threads of their own and their states come
// back through the event loop, which needs an application: the page is
// driven in a child of its own.
int driveThePageHooks(const std::filesystem::path&) {
    using tessory::testing::expect;
    // QGuiApplication keeps references to argc and argv, so they are locals declared before it and
    // live until after its destruction.
    int argc = 1;
    char name[] = "account-page-hooks";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const auto eventually = [](const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what);
    };
    platform::ManualClock clock;
    auto service = std::make_shared<ScriptedAccountService>();
    auto vault = std::make_shared<FaultyVault>();
    // The service's answers are scripted before the page is made. Starting gives a flow, verifying
    // gives a session with its profile, and each snapshot is counted by the service, which is how
    // reloads are observed below.
    service->onStart = [&](const ProtectedLoginContext&) { return flowAt(clock); };
    service->onVerify = [&](const ProtectedLoginContext&) {
        return VerificationResult::authenticated({sessionAt(clock), profileOf()});
    };
    service->onSnapshot = [&] {
        // Reads the session back from the vault, so a snapshot may be asked for only after a
        // verified sign-in has stored one there.
        return AuthenticatedResponse<AccountSnapshot>{{profileOf(), {}},
                                                      activityFor(clock, *vault->inner->read().session)};
    };
    auto controller = std::make_shared<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                              platform::Uuid::random(), clock);
    UserAccountPageModel page(controller, clock);
    bool key = true;
    // The second gate reads the variable by reference, so a later change to it is seen the next
    // time the page asks. Changing the variable does not move the focus by itself; the page also
    // has to be told through panelKeyChanged.
    page.setFocusGates([] { return true; }, [&] { return key; });

    // Off screen, the application's activation reloads nothing.
    page.applicationBecameActive();
    expect(service->count("snapshot") == 0, "off screen, no reload");
    page.appear();
    expect(page.loginFocus() == QStringLiteral("tessory.user.email"), "signed out, the address is awaited");
    // The gate still answers true here, so it is the notice itself that must empty the focus.
    page.panelKeyChanged(false);
    expect(page.loginFocus().isEmpty(), "the panel resigned key: no field");
    page.panelKeyChanged(true);
    expect(page.loginFocus() == QStringLiteral("tessory.user.email"), "the panel became key again");

    // A phase that awaits the code moves the focus there, once the panel is key.
    key = false;
    page.setEmail(QStringLiteral("ada@example.com"));
    page.act(QStringLiteral("start"));
    // The code step and all that follows depend on this phase, so the function stops here with the
    // failures so far instead of piling up further ones.
    if (!eventually([&] { return page.state().phase == AccountPhase::awaitingCode; }, "a code is awaited"))
        return tessory::testing::xvfbChildFailures();
    // The phase changed while the gate was closed, so the focus stays on the address field until
    // the panel is reported key again.
    expect(page.loginFocus() == QStringLiteral("tessory.user.email"), "another window is key: left as it was");
    key = true;
    page.panelKeyChanged(true);
    expect(page.loginFocus() == QStringLiteral("tessory.user.code"), "the code field takes the focus");

    // Signed in, the page's own reload runs once for the new user ...
    page.setCode(QStringLiteral("12345678"));
    page.act(QStringLiteral("verify"));
    if (!eventually([&] { return page.state().phase == AccountPhase::signedIn; }, "signed in"))
        return tessory::testing::xvfbChildFailures();
    // Waits for the page to be idle as well as for the count, so the activation below does not
    // arrive while the first reload is still running.
    eventually([&] { return service->count("snapshot") == 1 && !page.working(); }, "the new user's reload");
    expect(page.loginFocus().isEmpty(), "signed in, no field holds the focus");
    // ... and again each time the application becomes active.
    page.applicationBecameActive();
    eventually([&] { return service->count("snapshot") == 2 && !page.working(); }, "the activation's reload");

    // Gone from the screen: neither the focus nor a reload.
    page.disappear();
    expect(page.loginFocus().isEmpty(), "off screen, no field");
    page.applicationBecameActive();
    // That something does not happen cannot be waited for, so the event loop is run for 20 short
    // rounds of at most about 5 ms each. A reload wrongly started by the activation gets the
    // chance to raise the count above 2.
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    expect(service->count("snapshot") == 2, "off screen, the activation reloads nothing");
    return tessory::testing::xvfbChildFailures();
}

// Xvfb supplies the display that the child's application needs. If it is not installed the test
// fails and is not skipped, so the page's hooks cannot go unchecked unnoticed.
TEST(PanelModelUserAccountPageHooksTests, TheShownPageReloadsOnActivationAndFocusesOnlyInTheKeyPanel) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb")) << "Xvfb is part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-page-hooks");
    EXPECT_TRUE(tessory::testing::underXvfb(driveThePageHooks, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
