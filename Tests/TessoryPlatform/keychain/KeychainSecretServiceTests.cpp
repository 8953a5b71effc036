// The Secret Service backend against a real gnome-keyring on a private bus:
// locking, persistence across a daemon restart, and the backend selection.

#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"
#include "TessoryPlatform/keychain/KeychainSelection.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tessory::platform {
namespace {

using testing::PrivateBus;
using testing::PrivateSecretServiceSession;

// Runs each test against the one private keyring session of the process, reached through
// keychain_, a direct connection to the Secret Service. SetUp obtains that session, connects and
// deletes the items earlier tests left, so tests share the daemon but not its contents. Tests of
// the backend use keychain_ alone, while tests of the selection build an environment from home_
// and a bus address and use keychain_ as an independent witness of what reached the keyring.
// Changes and message counts that keychain_ cannot supply itself come from session_, through its
// other client and its bus monitor.
class KeychainSecretServiceTests : public ::testing::Test {
protected:
    // A machine that cannot run the daemons skips the test, and the body then never sees a null
    // session_. Once the session exists, a failed connection or clean-up is a real failure, hence
    // the assertions after the skip.
    void SetUp() override {
        std::string reason;
        session_ = PrivateSecretServiceSession::shared(reason);
        if (session_ == nullptr) GTEST_SKIP() << reason;
        keychain_ = connect();
        ASSERT_TRUE(keychain_);
        ASSERT_TRUE(session_->removeAllKeychainItems());
    }

    // Returns null after recording a failure, so callers assert the result before using it. A
    // fatal assertion cannot be used here because the function returns a value. The error text is
    // read only when the expectation fails, as gtest evaluates the streamed message only then.
    std::unique_ptr<KeychainSecretService> connect() {
        KeychainSecretService::Options options;
        options.busAddress = session_->busAddress();
        // Connections made by this helper name the same lock file, in the bus's folder and not
        // under home_.
        options.lockFile = session_->folder() / "keychain.lock";
        auto connected = KeychainSecretService::connect(options);
        EXPECT_TRUE(connected) << connected.error();
        return connected ? std::move(*connected) : nullptr;
    }

    // Describes a user whose home is the current home_ and whose session bus is `address`; nullopt
    // stands for a session without a bus. The home path is copied as a string at the call, so
    // replacing home_ later affects only environments built afterwards.
    KeychainEnvironment environmentWithBus(std::optional<std::string> address) {
        KeychainEnvironment environment;
        environment.folders.home = home_->path().string();
        environment.secretServiceWait = std::chrono::milliseconds::zero(); // one attempt: tests do not wait
        environment.sessionBusAddress = std::move(address);
        return environment;
    }

    // The service is fixed, so an account name alone tells the items of a test apart. The optional
    // fields stay unset; a test that needs a revision sets `generic` on the result.
    static KeychainNewItem item(std::string account, std::string_view data) {
        return {"tessory.locking", std::move(account), KeychainSecretBytes(data), std::nullopt, std::nullopt};
    }

    // Not owned: the session belongs to the process and outlives the fixture.
    PrivateSecretServiceSession* session_ = nullptr;
    std::unique_ptr<KeychainSecretService> keychain_;
    // Held by pointer so that a test can replace or swap the folder and so become another user.
    // gtest builds a new fixture for each test, so a backend choice recorded in one home does not
    // reach the next test.
    std::unique_ptr<tessory::testing::TemporaryDirectory> home_ = std::make_unique<tessory::testing::TemporaryDirectory>();
};

// The item is stored before the lock, so that reading, updating and deleting have a target that
// exists. The refusals alone would not prove that nothing was written; the reads after the daemon
// restart do that.
TEST_F(KeychainSecretServiceTests, ALockedKeyringAnswersWithoutAskingWhileInteractionIsOff) {
    ASSERT_EQ(keychain_->add(item("present", "secret")), KeychainStatus::success);
    ASSERT_TRUE(session_->lockDefaultCollection());
    ASSERT_EQ(keychain_->setUserInteractionAllowed(false), KeychainStatus::success);

    const KeychainQuery present{"tessory.locking", "present", {}};
    KeychainChanges changes;
    changes.data = KeychainSecretBytes(std::string_view("changed"));
    EXPECT_EQ(keychain_->copyMatching(present, KeychainMatchLimit::one, true).status,
              KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain_->update(present, changes), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain_->deleteMatching(present), KeychainStatus::interactionNotAllowed);
    // The pair is not in the keyring, so the refusal comes from the lock and not from a duplicate.
    EXPECT_EQ(keychain_->add(item("new", "x")), KeychainStatus::interactionNotAllowed);

    // With interaction allowed the keyring asks for its password; this session
    // has no prompter, so the unlock is refused and nothing changes.
    ASSERT_EQ(keychain_->setUserInteractionAllowed(true), KeychainStatus::success);
    // Both calls run, in this order, while the list is built, before the first status is checked.
    // Either refusal is accepted.
    for (const auto status : {keychain_->copyMatching(present, KeychainMatchLimit::one, true).status,
                              keychain_->add(item("new", "x"))}) {
        EXPECT_TRUE(status == KeychainStatus::authFailed || status == KeychainStatus::notAvailable) << status;
    }

    // A new daemon unlocks the keyring with the test password again: the item
    // survived, unchanged, in the keyring file.
    keychain_.reset();
    std::string reason;
    // The old client was released above and a new one is made after the restart, so the reads
    // below use a connection opened to the new daemon. The restart also leaves the shared session
    // unlocked for the tests that follow.
    ASSERT_TRUE(session_->restartKeyringDaemon(reason)) << reason;
    keychain_ = connect();
    ASSERT_TRUE(keychain_);
    auto result = keychain_->copyMatching(present, KeychainMatchLimit::one, true);
    ASSERT_EQ(result.status, KeychainStatus::success);
    EXPECT_EQ(result.items.front().data->view(), "secret");
    // This pair was refused twice, with interaction off and then on; finding it would mean that a
    // refused add had still stored it.
    EXPECT_EQ(keychain_->copyMatching({"tessory.locking", "new", {}}, KeychainMatchLimit::one, false).status,
              KeychainStatus::itemNotFound);
}

// Nothing the keychain read before may answer for the daemon now: each call
// must see what another program changed since the last one.
TEST_F(KeychainSecretServiceTests, EachCallSeesWhatAnotherClientChangedSinceTheLast) {
    using Client = PrivateSecretServiceSession::OtherClient;
    const std::string service = "tessory.locking";
    const KeychainQuery stored{service, "stored", {}};
    const KeychainQuery anyAccount{service, {}, {}};
    // Folds status and data into one string, so that a single comparison checks both: "ours" when
    // the read succeeds, "itemNotFound" when it does not. The first item is touched only after
    // success.
    const auto dataOf = [&](const KeychainQuery& query) -> std::string {
        const auto result = keychain_->copyMatching(query, KeychainMatchLimit::one, true);
        if (result.status != KeychainStatus::success) return std::string(statusName(result.status));
        return std::string(result.items.front().data->view());
    };
    // Sorted, so the checks do not depend on the order in which the daemon lists items. The status
    // is ignored: with nothing found the list is simply empty, which the deletion case expects.
    const auto accounts = [&] {
        std::vector<std::string> names;
        for (const auto& found : keychain_->copyMatching(anyAccount, KeychainMatchLimit::all, true).items)
            names.push_back(found.account);
        std::sort(names.begin(), names.end());
        return names;
    };
    // One change by the other program and what keychain_ must then report. `make` answers false
    // when the change was refused, which ends the test before `check` could judge an unchanged
    // item.
    struct Case {
        std::string change;
        std::function<bool(Client&)> make;
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"the data replaced", [&](Client& other) { return other.setData(service, "stored", "from elsewhere"); },
         [&] { EXPECT_EQ(dataOf(stored), "from elsewhere"); }},
        {"the revision changed",
         [&](Client& other) { return other.setAttribute(service, "stored", "generic", "0a0b"); },
         [&] {
             const auto result = keychain_->copyMatching(stored, KeychainMatchLimit::one, false);
             // Inside this lambda a failed assertion leaves only the lambda; the loop goes on with
             // the next case.
             ASSERT_EQ(result.status, KeychainStatus::success);
             // The other client wrote the text "0a0b", which must be read as the two bytes 0x0a
             // and 0x0b.
             EXPECT_EQ(result.items.front().generic, (Bytes{0x0a, 0x0b}));
             // The item was stored with revision 0x01, so a query that names 0x01 matched before
             // the change and must not match now.
             EXPECT_EQ(dataOf({service, "stored", Bytes{0x01}}), "itemNotFound");
             KeychainChanges changes;
             changes.data = KeychainSecretBytes(std::string_view("swapped"));
             // A swap that depends on the revision: the update naming the stale 0x01 finds nothing
             // and writes nothing, while the one naming 0x0a 0x0b replaces the data. An update
             // that trusted an earlier read would overwrite the other program's change.
             EXPECT_EQ(keychain_->update({service, "stored", Bytes{0x01}}, changes), KeychainStatus::itemNotFound);
             EXPECT_EQ(keychain_->update({service, "stored", Bytes{0x0a, 0x0b}}, changes), KeychainStatus::success);
             EXPECT_EQ(dataOf(stored), "swapped");
         }},
        {"the accessibility made unreadable",
         [&](Client& other) { return other.setAttribute(service, "stored", "accessibility", "never heard of"); },
         [&] { EXPECT_EQ(dataOf(stored), "decodeFailure"); }},
        {"the item deleted", [&](Client& other) { return other.remove(service, "stored"); },
         [&] {
             EXPECT_EQ(dataOf(stored), "itemNotFound");
             EXPECT_EQ(accounts(), std::vector<std::string>{});
             EXPECT_EQ(keychain_->deleteMatching(stored), KeychainStatus::itemNotFound);
             // The pair must be free again: a remembered item would turn this add into a
             // duplicate.
             EXPECT_EQ(keychain_->add(item("stored", "again")), KeychainStatus::success);
             EXPECT_EQ(dataOf(stored), "again");
         }},
        {"a second item added", [&](Client& other) { return other.create(service, "second", "theirs"); },
         [&] {
             EXPECT_EQ(accounts(), (std::vector<std::string>{"second", "stored"}));
             EXPECT_EQ(dataOf({service, "second", {}}), "theirs");
             // keychain_ did not create this pair itself, so the duplicate can be noticed only by
             // asking the daemon.
             EXPECT_EQ(keychain_->add(item("second", "ours")), KeychainStatus::duplicateItem);
         }},
    };
    for (const auto& [change, make, check] : cases) {
        SCOPED_TRACE(change);
        // Each case starts from the same single item, whatever the previous one deleted, added or
        // changed.
        ASSERT_TRUE(session_->removeAllKeychainItems());
        auto original = item("stored", "ours");
        // The revision that the second case later treats as stale.
        original.generic = Bytes{0x01};
        ASSERT_EQ(keychain_->add(original), KeychainStatus::success);
        // Read it every way first, so that anything kept from these reads would show.
        ASSERT_EQ(dataOf(stored), "ours");
        ASSERT_EQ(accounts(), std::vector<std::string>{"stored"});
        auto other = session_->otherClient();
        ASSERT_TRUE(other);
        ASSERT_TRUE(make(*other));
        check();
    }
}

// Reading items costs a search and one message per item, whatever the
// number of items: no proxy objects with their own round trips per item.
TEST_F(KeychainSecretServiceTests, ReadingItemsSendsASearchAndOneMessagePerItem) {
    // These adds also make keychain_ open its secret session, which is why no OpenSession appears
    // among the expected messages below.
    for (int index = 0; index < 20; ++index)
        ASSERT_EQ(keychain_->add(item("account-" + std::to_string(index), "token")), KeychainStatus::success);
    struct Case {
        std::string read;
        KeychainQuery query;
        KeychainMatchLimit limit;
        bool withData;
        // Compared with the sorted list of sent messages, so the number of each message is checked
        // but not their order.
        std::vector<std::string> expected; // sorted
    };
    std::vector<std::string> twentyGets(20, "Get");
    auto withSecrets = twentyGets;
    // Appended in sorted position, since "Get" sorts before "GetSecrets" and that before
    // "SearchItems". Twenty items with data thus cost 22 messages, a single GetSecrets serving all
    // of them; without data they cost 21.
    withSecrets.insert(withSecrets.end(), {"GetSecrets", "SearchItems"});
    auto withoutSecrets = twentyGets;
    withoutSecrets.push_back("SearchItems");
    const std::vector<Case> cases{
        {"one account with its data", {"tessory.locking", "account-7", {}}, KeychainMatchLimit::one, true,
         {"Get", "GetSecrets", "SearchItems"}},
        {"twenty accounts with their data", {"tessory.locking", {}, {}}, KeychainMatchLimit::all, true, withSecrets},
        {"twenty accounts without data", {"tessory.locking", {}, {}}, KeychainMatchLimit::all, false, withoutSecrets},
        {"no account", {"tessory.locking", "absent", {}}, KeychainMatchLimit::all, true, {"SearchItems"}},
    };
    for (const auto& read : cases) {
        SCOPED_TRACE(read.read);
        KeychainCopyResult result;
        // Only the read runs under the monitor, because any other message this process sent
        // meanwhile would be counted too.
        auto sent = session_->messagesSentDuring(
            [&] { result = keychain_->copyMatching(read.query, read.limit, read.withData); });
        ASSERT_TRUE(sent);
        // The case without a match does not end in success, so only a failed exchange with the
        // daemon is ruled out here.
        EXPECT_NE(result.status, KeychainStatus::ioFailure);
        std::sort(sent->begin(), sent->end());
        EXPECT_EQ(*sent, read.expected);
    }
}

// Connecting opens no session (its key exchange would cost every start
// milliseconds before the strip is drawn): the first read of a secret opens
// it and reads the secret whole, and later reads use it.
TEST_F(KeychainSecretServiceTests, TheFirstSecretReadOpensTheSessionNotConnecting) {
    // Stored through keychain_, so that the connection under test has not yet handled a secret.
    ASSERT_EQ(keychain_->add(item("account-1", "token-1")), KeychainStatus::success);
    const auto sessionsOpened = [](const std::vector<std::string>& sent) {
        return std::ranges::count(sent, std::string("OpenSession"));
    };
    std::unique_ptr<KeychainSecretService> fresh;
    auto sent = session_->messagesSentDuring([&] { fresh = connect(); });
    ASSERT_TRUE(sent);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(sessionsOpened(*sent), 0) << "on connecting";
    // The order matters, as the reads share one connection: the read without data opens no
    // session, the first with data opens one, and the next must reuse it.
    const struct {
        const char* read;
        bool withData;
        long sessions;
    } reads[] = {{"without its secret", false, 0}, {"with its secret", true, 1}, {"with it again", true, 0}};
    for (const auto& read : reads) {
        KeychainCopyResult result;
        sent = session_->messagesSentDuring([&] {
            result = fresh->copyMatching({"tessory.locking", "account-1", {}}, KeychainMatchLimit::one, read.withData);
        });
        ASSERT_TRUE(sent);
        ASSERT_EQ(result.status, KeychainStatus::success) << read.read;
        ASSERT_EQ(result.items.size(), 1u) << read.read;
        EXPECT_EQ(sessionsOpened(*sent), read.sessions) << read.read;
        if (read.withData) {
            ASSERT_TRUE(result.items.front().data) << read.read;
            EXPECT_EQ(result.items.front().data->view(), "token-1") << read.read;
        }
    }
    // A fresh connection adds an item, which needs the session too.
    auto writer = connect();
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->add(item("account-2", "token-2")), KeychainStatus::success);
    const auto written = keychain_->copyMatching({"tessory.locking", "account-2", {}}, KeychainMatchLimit::one, true);
    ASSERT_EQ(written.status, KeychainStatus::success);
    ASSERT_EQ(written.items.size(), 1u);
    EXPECT_EQ(written.items.front().data->view(), "token-2");
}

TEST_F(KeychainSecretServiceTests, SelectionUsesTheSecretServiceOfTheNamedBus) {
    const auto selection = selectUserKeychain(environmentWithBus(session_->busAddress()));
    EXPECT_EQ(selection.kind, KeychainBackendKind::secretService);
    EXPECT_FALSE(selection.needsUserNotice());
    EXPECT_TRUE(selection.fallbackReason.empty());
    ASSERT_TRUE(selection.keychain);
    // Written through the selection and looked up through keychain_, a separate connection, so
    // success proves that the item is in the daemon's keyring.
    EXPECT_EQ(selection.keychain->add(item("selected", "x")), KeychainStatus::success);
    EXPECT_EQ(keychain_->copyMatching({"tessory.locking", "selected", {}}, KeychainMatchLimit::one, false).status,
              KeychainStatus::success)
        << "both reach the same keyring";
}

// Each part of the application selects the keychain on its own: while one
// selection's Secret Service is in use, the others take the same connection
// rather than vet the bus and open the service again (round trips every start
// paid once for each part); once none holds it, a selection connects anew.
TEST_F(KeychainSecretServiceTests, SelectionsWhileOneIsInUseShareItsConnection) {
    // Keeps the path of the first home, so the swap of home_ further down does not change which
    // user this environment describes.
    const auto environment = environmentWithBus(session_->busAddress());
    auto first = selectUserKeychain(environment);
    ASSERT_EQ(first.kind, KeychainBackendKind::secretService);
    ASSERT_TRUE(first.keychain);
    KeychainSelection second;
    auto sent = session_->messagesSentDuring([&] { second = selectUserKeychain(environment); });
    ASSERT_TRUE(sent);
    ASSERT_EQ(second.kind, KeychainBackendKind::secretService);
    // Compares the pointers: both selections must hold the very same object, not two equal
    // connections.
    EXPECT_EQ(second.keychain, first.keychain);
    EXPECT_TRUE(sent->empty()) << "the second selection sent " << sent->size() << " messages";
    // A user of another home has a lock file of its own: a connection of its own.
    auto otherHome = std::make_unique<tessory::testing::TemporaryDirectory>();
    // environmentWithBus reads home_, so the other home is put in place just for this selection.
    // The swap keeps the first folder alive in otherHome, and swapping back restores it before the
    // checks.
    std::swap(home_, otherHome);
    const auto other = selectUserKeychain(environmentWithBus(session_->busAddress()));
    std::swap(home_, otherHome);
    ASSERT_TRUE(other.keychain);
    EXPECT_NE(other.keychain, first.keychain);

    ASSERT_EQ(second.keychain->add(item("shared", "x")), KeychainStatus::success);
    EXPECT_EQ(first.keychain->copyMatching({"tessory.locking", "shared", {}}, KeychainMatchLimit::one, true).status,
              KeychainStatus::success);
    // Both holders must let go: with either still alive, the next selection would take its
    // connection and send nothing. `other` stays alive, but its connection belongs to another
    // home.
    first = {};
    second = {};
    sent = session_->messagesSentDuring([&] { first = selectUserKeychain(environment); });
    ASSERT_TRUE(sent);
    ASSERT_TRUE(first.keychain);
    EXPECT_FALSE(sent->empty()) << "with none left in use, the selection connects";
}

TEST_F(KeychainSecretServiceTests, SelectionFallsBackToOwnerOnlyFilesAndSaysWhy) {
    std::string reason;
    // A bus without a keyring daemon: it can be reached, but nobody offers the Secret Service on
    // it.
    auto bareBus = PrivateBus::start(reason);
    ASSERT_TRUE(bareBus) << reason;
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, "no session bus"},
        {bareBus->address(), "no Secret Service on the session bus"},
        {"unix:path=" + (home_->path() / "no-such-socket").string(), "the session bus cannot be reached"},
    };
    for (const auto& [address, expectedReason] : cases) {
        // Each case is the first session of a user of its own.
        home_ = std::make_unique<tessory::testing::TemporaryDirectory>();
        const auto selection = selectUserKeychain(environmentWithBus(address));
        EXPECT_EQ(selection.kind, KeychainBackendKind::ownerOnlyFiles) << expectedReason;
        EXPECT_TRUE(selection.needsUserNotice());
        EXPECT_EQ(selection.fallbackReason, expectedReason);
        // Checks the actual type and its folder, since `kind` is only what the selection says
        // about itself.
        auto* files = dynamic_cast<KeychainFileBackend*>(selection.keychain.get());
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->folder(), home_->path() / ".local/share/tessory-keychain");
    }
}

// A session whose keyring is not up yet must not quietly use the files: later
// sessions would not see what it wrote, and it would not see the keyring's items.
TEST_F(KeychainSecretServiceTests, ASessionWithoutTheRecordedSecretServiceReportsItUnavailable) {
    std::string reason;
    auto bareBus = PrivateBus::start(reason);
    ASSERT_TRUE(bareBus) << reason;
    // Makes the selection record the Secret Service in this home; the same call against a bare bus
    // in a new home would choose the files.
    ASSERT_EQ(selectUserKeychain(environmentWithBus(session_->busAddress())).kind, KeychainBackendKind::secretService);

    // The recorded service is missing in two ways: a bus that does not offer it, and no bus at
    // all. Both must keep the recorded kind and give a reason, without the notice that belongs to
    // the use of files.
    for (const std::optional<std::string>& address : {std::optional<std::string>(bareBus->address()),
                                                      std::optional<std::string>()}) {
        const auto late = selectUserKeychain(environmentWithBus(address));
        EXPECT_FALSE(late.available());
        EXPECT_EQ(late.kind, KeychainBackendKind::secretService);
        EXPECT_FALSE(late.needsUserNotice());
        EXPECT_FALSE(late.fallbackReason.empty());
    }
    const KeychainFileBackend files(home_->path() / ".local/share/tessory-keychain");
    EXPECT_FALSE(files.holdsItems());

    // The failed selections must not have altered the record: the same home gets the Secret
    // Service again as soon as it can be reached.
    const auto onTime = selectUserKeychain(environmentWithBus(session_->busAddress()));
    ASSERT_TRUE(onTime.available());
    EXPECT_EQ(onTime.kind, KeychainBackendKind::secretService);
}

TEST_F(KeychainSecretServiceTests, RecordedFilesStayInUseAndItemsMoveOnlyByTheExplicitStep) {
    // An older installation: items in the files, nothing recorded.
    KeychainFileBackend files(home_->path() / ".local/share/tessory-keychain");
    ASSERT_EQ(files.add(item("saved", "token-1")), KeychainStatus::success);
    const auto environment = environmentWithBus(session_->busAddress());

    // The first pass finds items but no record, the second finds the record left by the first;
    // both must stay with the files.
    for (int session = 0; session < 2; ++session) {
        const auto selection = selectUserKeychain(environment);
        EXPECT_EQ(selection.kind, KeychainBackendKind::ownerOnlyFiles) << "the Secret Service is up, yet the items are in the files";
        EXPECT_TRUE(selection.needsUserNotice());
    }
    EXPECT_EQ(files.recordedBackend().value(), "ownerOnlyFiles");
    // Selecting a backend must not copy items by itself.
    EXPECT_EQ(keychain_->copyMatching({"tessory.locking", "saved", {}}, KeychainMatchLimit::one, false).status,
              KeychainStatus::itemNotFound);

    // A pair already in the target stops the move before anything changes.
    ASSERT_EQ(keychain_->add(item("saved", "other")), KeychainStatus::success);
    // The keyring now holds "saved" with other data, so moving the files' "saved" would have to
    // overwrite it. The move is refused and the record still names the files; the clashing item is
    // then deleted so that the next attempt can succeed.
    EXPECT_EQ(moveUserKeychainItems(environment, KeychainBackendKind::secretService, {"tessory.locking"}),
              KeychainStatus::duplicateItem);
    EXPECT_EQ(files.recordedBackend().value(), "ownerOnlyFiles");
    ASSERT_EQ(keychain_->deleteMatching({"tessory.locking", "saved", {}}), KeychainStatus::success);

    ASSERT_EQ(moveUserKeychainItems(environment, KeychainBackendKind::secretService, {"tessory.locking"}),
              KeychainStatus::success);
    // A completed move empties the files and changes the record too; items left behind would exist
    // in two places.
    EXPECT_FALSE(files.holdsItems());
    EXPECT_EQ(files.recordedBackend().value(), "secretService");
    const auto moved = keychain_->copyMatching({"tessory.locking", "saved", {}}, KeychainMatchLimit::one, true);
    ASSERT_EQ(moved.status, KeychainStatus::success);
    // The value from the files, not the "other" that was deleted from the keyring before the move.
    EXPECT_EQ(moved.items.front().data->view(), "token-1");
    EXPECT_EQ(selectUserKeychain(environment).kind, KeychainBackendKind::secretService);
}

} // namespace
} // namespace tessory::platform
