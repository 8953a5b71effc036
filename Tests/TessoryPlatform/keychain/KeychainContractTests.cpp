// The SecItem semantics every keychain backend must keep, run against each:
// memory, owner-only files and the Secret Service (on a private gnome-keyring).

#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::platform {
namespace {

using testing::PrivateSecretServiceSession;

// Holds one backend for the length of a test and hands it out through the common interface, so the
// tests cannot depend on which backend they run against.
class Harness {
public:
    // Harnesses are destroyed through a pointer to this base, so the destructor has to be virtual
    // for the backend and its folder to be released.
    virtual ~Harness() = default;
    virtual Keychain& keychain() = 0;
};

class MemoryHarness final : public Harness {
public:
    Keychain& keychain() override { return keychain_; }

private:
    KeychainMemoryBackend keychain_;
};

class FileHarness final : public Harness {
public:
    Keychain& keychain() override { return keychain_; }

private:
    // Declared before the backend because members are built in this order and destroyed in
    // reverse: the folder's path is ready when the backend is made from it, and the folder
    // outlives the backend.
    tessory::testing::TemporaryDirectory directory_;
    KeychainFileBackend keychain_{directory_ / "keychain"};
};

class SecretServiceHarness final : public Harness {
public:
    // Takes over a backend that is already connected. It must not be null, as keychain()
    // dereferences it unchecked.
    explicit SecretServiceHarness(std::unique_ptr<KeychainSecretService> keychain) : keychain_(std::move(keychain)) {}
    Keychain& keychain() override { return *keychain_; }

private:
    std::unique_ptr<KeychainSecretService> keychain_;
};

struct BackendCase {
    // Becomes the last part of the test names, so it has to be unique among the cases and made of
    // letters and digits.
    std::string name;
    // Makes the harness, or says why the backend cannot run here.
    std::function<std::unique_ptr<Harness>(std::string& skipReason)> make;
};

// Joins the private session, connects a backend to it and empties it. Each step that fails returns
// null with a reason, which turns the test into a skipped one instead of a failed one.
std::unique_ptr<Harness> makeSecretServiceHarness(std::string& skipReason) {
    auto* session = PrivateSecretServiceSession::shared(skipReason);
    if (session == nullptr) return nullptr;
    KeychainSecretService::Options options;
    // Both settings come from the private session, so the backend talks to that bus and takes its
    // lock inside that session's folder.
    options.busAddress = session->busAddress();
    options.lockFile = session->folder() / "keychain.lock";
    auto keychain = KeychainSecretService::connect(options);
    if (!keychain) {
        skipReason = "the private Secret Service cannot be opened: " + keychain.error();
        return nullptr;
    }
    // The session is shared, so items from an earlier test may still be there. Several tests add
    // tessory.test with seat-1, and without this step the second of them would get duplicateItem.
    if (!session->removeAllKeychainItems()) {
        skipReason = "the private Secret Service cannot be emptied";
        return nullptr;
    }
    return std::make_unique<SecretServiceHarness>(std::move(*keychain));
}

// A test's parameter is an index into this list, so the order and the number of entries matter to
// the suite at the end. The list is built on the first call, which makes it ready even when the
// names are needed during test registration.
const std::vector<BackendCase>& backendCases() {
    static const std::vector<BackendCase> cases{
        {"Memory", [](std::string&) -> std::unique_ptr<Harness> { return std::make_unique<MemoryHarness>(); }},
        {"Files", [](std::string&) -> std::unique_ptr<Harness> { return std::make_unique<FileHarness>(); }},
        {"SecretService", makeSecretServiceHarness},
    };
    return cases;
}

// Accessibility and generic bytes stay unset unless given. Data with NUL bytes must come in as a
// string with a length, since a bare literal would be cut at the first NUL.
KeychainNewItem newItem(std::string service, std::string account, std::string_view data,
                        std::optional<KeychainAccessibility> accessibility = std::nullopt,
                        std::optional<Bytes> generic = std::nullopt) {
    return {std::move(service), std::move(account), KeychainSecretBytes(data), accessibility, std::move(generic)};
}

// Names one exact pair and leaves the generic bytes open, so the item is found whatever revision
// it holds.
KeychainQuery key(std::string service, std::string account) { return {std::move(service), std::move(account), {}}; }

// The framework builds a new fixture for each test and backend, so each test starts with a harness
// of its own.
class KeychainContractTests : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        std::string reason;
        harness_ = backendCases()[GetParam()].make(reason);
        // Skipping in SetUp keeps the test body from running, so keychain() is not reached with a
        // null harness.
        if (!harness_) GTEST_SKIP() << reason;
    }

    Keychain& keychain() { return harness_->keychain(); }

    // Gives the stored bytes, or nullopt for any status but success. An item with empty data gives
    // an empty string, so a missing item and an empty one stay distinct.
    std::optional<std::string> dataOf(const std::string& service, const std::string& account) {
        auto result = keychain().copyMatching(key(service, account), KeychainMatchLimit::one, true);
        if (result.status != KeychainStatus::success) return std::nullopt;
        EXPECT_EQ(result.items.size(), 1u);
        EXPECT_TRUE(result.items.front().data.has_value());
        // Copied into a string because the view belongs to the result, which ends with this
        // function.
        return std::string(result.items.front().data->view());
    }

    std::vector<std::string> accountsOf(const std::string& service) {
        // Leaving out the account asks for all items of the service. The status is not looked at,
        // so a service without items simply gives an empty list.
        auto result = keychain().copyMatching({service, {}, {}}, KeychainMatchLimit::all, false);
        std::vector<std::string> accounts;
        for (const auto& item : result.items) {
            EXPECT_FALSE(item.data.has_value()) << "attributes only were asked for";
            accounts.push_back(item.account);
        }
        // Sorted because the tests do not require backends to return items in a set order.
        std::sort(accounts.begin(), accounts.end());
        return accounts;
    }

private:
    std::unique_ptr<Harness> harness_;
};

TEST_P(KeychainContractTests, AddedItemReadsBackWithItsAttributes) {
    // The zero byte at the end would be lost by a backend that treated the revision as C text.
    const Bytes revision{0x01, 0xAB, 0x00};
    ASSERT_EQ(keychain().add(newItem("tessory.test", "seat-1", "token-one",
                                     KeychainAccessibility::afterFirstUnlockThisDeviceOnly, revision)),
              KeychainStatus::success);

    auto result = keychain().copyMatching(key("tessory.test", "seat-1"), KeychainMatchLimit::one, true);
    ASSERT_EQ(result.status, KeychainStatus::success);
    ASSERT_EQ(result.items.size(), 1u);
    const auto& item = result.items.front();
    EXPECT_EQ(item.service, "tessory.test");
    EXPECT_EQ(item.account, "seat-1");
    EXPECT_EQ(item.accessibility, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    EXPECT_EQ(item.generic, revision);
    ASSERT_TRUE(item.data);
    EXPECT_EQ(item.data->view(), "token-one");

    // The same query with the last argument false must find the item and leave its data out.
    auto attributesOnly = keychain().copyMatching(key("tessory.test", "seat-1"), KeychainMatchLimit::one, false);
    ASSERT_EQ(attributesOnly.status, KeychainStatus::success);
    EXPECT_FALSE(attributesOnly.items.front().data.has_value());
}

TEST_P(KeychainContractTests, DataOfAnyBytesAndSizeRoundTrips) {
    // Twelve bytes, counted so that the NUL at each end is kept, with a byte that is not valid
    // UTF-8 and a line break among them.
    const std::string binary("\0\xff\x01{\"a\":1}\n\0", 12);
    const std::string large(1 << 20, 'x');
    const std::vector<std::pair<std::string, std::string>> cases{{"empty", ""}, {"binary", binary}, {"large", large}};
    for (const auto& [account, data] : cases) {
        ASSERT_EQ(keychain().add(newItem("tessory.bytes", account, data)), KeychainStatus::success) << account;
        // For the empty case this tells an item holding no bytes, which gives "", from a missing
        // one, which gives nullopt.
        EXPECT_EQ(dataOf("tessory.bytes", account), data) << account;
    }
}

TEST_P(KeychainContractTests, AddOfAnExistingPairIsRefusedAndKeepsTheStoredItem) {
    ASSERT_EQ(keychain().add(newItem("tessory.test", "seat-1", "first")), KeychainStatus::success);
    // The refusal must also leave the first value alone, which the next check reads back.
    EXPECT_EQ(keychain().add(newItem("tessory.test", "seat-1", "second")), KeychainStatus::duplicateItem);
    EXPECT_EQ(dataOf("tessory.test", "seat-1"), "first");
    // The same account under another service is another item.
    EXPECT_EQ(keychain().add(newItem("tessory.test.deletion", "seat-1", "other")), KeychainStatus::success);
    EXPECT_EQ(dataOf("tessory.test", "seat-1"), "first");
}

TEST_P(KeychainContractTests, UpdateNeedsAnItemAndNeverAddsOne) {
    KeychainChanges changes;
    changes.data = KeychainSecretBytes(std::string_view("new"));
    EXPECT_EQ(keychain().update(key("tessory.test", "missing"), changes), KeychainStatus::itemNotFound);
    // Looks again after the refused update, as a backend that created the item on the way would
    // show it here.
    EXPECT_EQ(keychain().copyMatching(key("tessory.test", "missing"), KeychainMatchLimit::one, false).status,
              KeychainStatus::itemNotFound);
}

TEST_P(KeychainContractTests, UpdateChangesOnlyTheGivenAttributes) {
    ASSERT_EQ(keychain().add(newItem("tessory.test", "seat-1", "old",
                                     KeychainAccessibility::afterFirstUnlockThisDeviceOnly, Bytes{1})),
              KeychainStatus::success);
    // Fields left unset in the changes mean keep, not clear: accessibility and generic bytes must
    // survive an update that gives data alone.
    KeychainChanges dataOnly;
    dataOnly.data = KeychainSecretBytes(std::string_view("new"));
    ASSERT_EQ(keychain().update(key("tessory.test", "seat-1"), dataOnly), KeychainStatus::success);

    auto result = keychain().copyMatching(key("tessory.test", "seat-1"), KeychainMatchLimit::one, true);
    ASSERT_EQ(result.status, KeychainStatus::success);
    EXPECT_EQ(result.items.front().data->view(), "new");
    EXPECT_EQ(result.items.front().accessibility, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    EXPECT_EQ(result.items.front().generic, Bytes{1});

    // The reverse case: new attributes without data, after which the data from the first update
    // must still be there.
    KeychainChanges attributesOnly;
    attributesOnly.accessibility = KeychainAccessibility::whenUnlockedThisDeviceOnly;
    attributesOnly.generic = Bytes{2, 3};
    ASSERT_EQ(keychain().update(key("tessory.test", "seat-1"), attributesOnly), KeychainStatus::success);
    result = keychain().copyMatching(key("tessory.test", "seat-1"), KeychainMatchLimit::one, true);
    EXPECT_EQ(result.items.front().data->view(), "new");
    EXPECT_EQ(result.items.front().accessibility, KeychainAccessibility::whenUnlockedThisDeviceOnly);
    EXPECT_EQ(result.items.front().generic, (Bytes{2, 3}));
}

// The generic bytes serve as a revision: a change goes through only if the query still carries the
// stored one. A stale revision and a missing item give the same status, itemNotFound, so a caller
// cannot tell them apart by status alone.
TEST_P(KeychainContractTests, GenericBytesInAQueryActAsACompareAndSwapRevision) {
    ASSERT_EQ(keychain().add(newItem("tessory.cas", "address", "initial", std::nullopt, Bytes{0x11})),
              KeychainStatus::success);
    KeychainChanges changes;
    changes.data = KeychainSecretBytes(std::string_view("updated"));
    changes.generic = Bytes{0x22};

    // The item exists with revision 0x11, so 0x99 matches nothing, and neither the update nor the
    // delete may touch it.
    const KeychainQuery wrongRevision{"tessory.cas", "address", Bytes{0x99}};
    EXPECT_EQ(keychain().update(wrongRevision, changes), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain().deleteMatching(wrongRevision), KeychainStatus::itemNotFound);
    EXPECT_EQ(dataOf("tessory.cas", "address"), "initial");

    const KeychainQuery rightRevision{"tessory.cas", "address", Bytes{0x11}};
    // Data and revision change in one update. The item now carries 0x22, which is why the same
    // call right after it finds nothing and the delete has to name 0x22.
    EXPECT_EQ(keychain().update(rightRevision, changes), KeychainStatus::success);
    EXPECT_EQ(dataOf("tessory.cas", "address"), "updated");
    EXPECT_EQ(keychain().update(rightRevision, changes), KeychainStatus::itemNotFound) << "the revision moved on";
    EXPECT_EQ(keychain().deleteMatching({"tessory.cas", "address", Bytes{0x22}}), KeychainStatus::success);
    EXPECT_EQ(dataOf("tessory.cas", "address"), std::nullopt);
}

TEST_P(KeychainContractTests, ServiceQueriesSeeExactlyTheirOwnItems) {
    // A search without matches reports itemNotFound, not success with an empty list.
    EXPECT_EQ(keychain().copyMatching({"tessory.test", {}, {}}, KeychainMatchLimit::all, false).status,
              KeychainStatus::itemNotFound);
    for (const auto* account : {"b", "a", "c"}) {
        ASSERT_EQ(keychain().add(newItem("tessory.test", account, account)), KeychainStatus::success);
    }
    // One service name extends tessory.test and the next is a shorter beginning of it, so a
    // backend that matched by prefix in either direction would return too much.
    ASSERT_EQ(keychain().add(newItem("tessory.test.deletion", "d", "d")), KeychainStatus::success);
    ASSERT_EQ(keychain().add(newItem("tessory.tes", "e", "e")), KeychainStatus::success);

    EXPECT_EQ(accountsOf("tessory.test"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(accountsOf("tessory.test.deletion"), (std::vector<std::string>{"d"}));

    auto withData = keychain().copyMatching({"tessory.test", {}, {}}, KeychainMatchLimit::all, true);
    ASSERT_EQ(withData.status, KeychainStatus::success);
    ASSERT_EQ(withData.items.size(), 3u);
    // Each item was added with its account as data, so a mix-up of items and data would show here.
    for (const auto& item : withData.items) EXPECT_EQ(item.data->view(), item.account);

    // Three items match and one is returned. Which one is left open.
    auto one = keychain().copyMatching({"tessory.test", {}, {}}, KeychainMatchLimit::one, false);
    ASSERT_EQ(one.status, KeychainStatus::success);
    EXPECT_EQ(one.items.size(), 1u);
}

TEST_P(KeychainContractTests, DeleteRemovesWhatMatchesAndReportsNothingToDelete) {
    for (const auto* account : {"a", "b"}) {
        ASSERT_EQ(keychain().add(newItem("tessory.test", account, "x")), KeychainStatus::success);
    }
    ASSERT_EQ(keychain().add(newItem("tessory.other", "a", "kept")), KeychainStatus::success);

    // Deleting nothing is reported as itemNotFound and must not disturb the items that do exist.
    EXPECT_EQ(keychain().deleteMatching(key("tessory.test", "missing")), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain().deleteMatching(key("tessory.test", "a")), KeychainStatus::success);
    EXPECT_EQ(accountsOf("tessory.test"), (std::vector<std::string>{"b"}));
    // Without an account the delete covers all that is left of the service, while the same account
    // under tessory.other stays.
    EXPECT_EQ(keychain().deleteMatching({"tessory.test", {}, {}}), KeychainStatus::success);
    EXPECT_EQ(accountsOf("tessory.test"), (std::vector<std::string>{}));
    EXPECT_EQ(dataOf("tessory.other", "a"), "kept");
    // Deleted pairs can be added again.
    EXPECT_EQ(keychain().add(newItem("tessory.test", "a", "again")), KeychainStatus::success);
}

TEST_P(KeychainContractTests, TextsThatLookLikePathsAreOrdinaryNames) {
    // The names climb out of a folder, start at the root, hold a separator, are empty or use
    // letters beyond ASCII. A backend that keeps files must not use them directly as paths.
    const std::vector<std::pair<std::string, std::string>> pairs{{"../../escape", "../../../etc/passwd"},
                                                                 {"/absolute", "a/b"},
                                                                 {"tessory.test", ".."},
                                                                 {"", ""},
                                                                 {"tessory.test", "名前 with spaces"}};
    for (const auto& [service, account] : pairs) {
        ASSERT_EQ(keychain().add(newItem(service, account, service + "|" + account)), KeychainStatus::success)
            << service << " / " << account;
    }
    // Read back only after all pairs are stored, so two pairs landing in the same place would
    // show. The data joins both names and tells which pair it came from.
    for (const auto& [service, account] : pairs) EXPECT_EQ(dataOf(service, account), service + "|" + account);
}

TEST_P(KeychainContractTests, RefusesTextsNoBackendCanStoreAndEmptyChanges) {
    // Two texts hold a NUL, kept by the explicit lengths. The others are broken UTF-8: a lead byte
    // without its continuation, an encoded surrogate and an overlong form. The fault appears in
    // the service in some pairs and in the account in others, since both must be checked.
    const std::vector<std::pair<std::string, std::string>> invalid{{std::string("svc\0x", 5), "account"},
                                                                   {"svc", std::string("a\0b", 3)},
                                                                   {"svc", "\xC3\x28"},
                                                                   {"\xED\xA0\x80", "surrogate"},
                                                                   {"svc", "\xC0\xAF"}};
    for (const auto& [service, account] : invalid) {
        EXPECT_EQ(keychain().add(newItem(service, account, "x")), KeychainStatus::invalidParameter);
        EXPECT_EQ(keychain().copyMatching(key(service, account), KeychainMatchLimit::one, false).status,
                  KeychainStatus::invalidParameter);
    }
    // The item has to exist, so that the refusal below is owed to the empty changes and not to a
    // missing item.
    ASSERT_EQ(keychain().add(newItem("svc", "account", "x")), KeychainStatus::success);
    EXPECT_EQ(keychain().update(key("svc", "account"), KeychainChanges{}), KeychainStatus::invalidParameter);
}

TEST_P(KeychainContractTests, InteractionSettingReadsBackWhatWasSet) {
    // A new harness starts with interaction allowed, so a setting made by an earlier test must not
    // carry over.
    EXPECT_EQ(keychain().userInteractionAllowed().value(), true);
    EXPECT_EQ(keychain().setUserInteractionAllowed(false), KeychainStatus::success);
    EXPECT_EQ(keychain().userInteractionAllowed().value(), false);
    // An unlocked store works without interaction.
    EXPECT_EQ(keychain().add(newItem("tessory.test", "quiet", "x")), KeychainStatus::success);
    EXPECT_EQ(dataOf("tessory.test", "quiet"), "x");
}

// The end of the range is exclusive, so the parameters are 0, 1 and 2, one for each entry of
// backendCases(). It has to change along with that list: too low and a backend is not tested, too
// high and SetUp indexes past the end.
INSTANTIATE_TEST_SUITE_P(Backends, KeychainContractTests, ::testing::Range<std::size_t>(0, 3),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Puts the backend's name in place of the bare index, so a failure
                             // shows which backend broke the contract.
                             return backendCases()[info.param].name;
                         });

} // namespace
} // namespace tessory::platform
