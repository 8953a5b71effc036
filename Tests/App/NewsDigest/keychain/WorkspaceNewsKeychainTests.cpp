// The key store: the form check that guards the keychain, replacement in
// place, and every keychain refusal reported as a storage failure.

#include "NewsDigest/keychain/WorkspaceNewsKeychain.hpp"

#include "NewsDigest/model/WorkspaceNewsError.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using platform::KeychainOperation;
using platform::KeychainStatus;

std::string keyOfLength(std::size_t length) { return "sk-proj-" + std::string(length - 8, 'A'); }

std::optional<WorkspaceNewsError> saveError(WorkspaceNewsKeychain& store, std::string_view typed) {
    try {
        store.save(typed);
        return std::nullopt;
    } catch (const WorkspaceNewsFailure& failure) {
        return failure.errorCase();
    }
}

TEST(WorkspaceNewsKeychainTests, OnlyKeysOfTheProjectKeyFormAreStored) {
    struct Case {
        std::string typed;
        bool accepted;
    };
    const std::vector<Case> cases{
        {keyOfLength(24), true},
        {keyOfLength(512), true},
        {keyOfLength(23), false},
        {keyOfLength(513), false},
        {"sk-proj-abc_DEF-0123456789xyz", true},
        {"  sk-proj-abcdefghijklmnopqrstuv\n", true},
        {"SK-PROJ-abcdefghijklmnopqrstuv", false},
        {"sk-abcdefghijklmnopqrstuvwxyz", false},
        {"sk-proj-abcdefghij klmnopqrstuv", false},
        {"sk-proj-abcdefghij+klmnopqrstuv", false},
        {"sk-proj-abcdefghij/klmnopqrstuv", false},
        {"sk-proj-abcdefghijklmnopqrstuv=", false},
        {"sk-proj-abcdefghijklmnopqrst\u00e9", false},
        {"sk-proj-abcdefghijklmnopqrst\xff", false},
        {"", false},
    };
    for (const auto& testCase : cases) {
        platform::KeychainMemoryBackend keychain;
        WorkspaceNewsKeychain store(keychain);
        EXPECT_EQ(saveError(store, testCase.typed),
                  testCase.accepted ? std::nullopt : std::optional(WorkspaceNewsError::invalidKey))
            << testCase.typed.size();
        EXPECT_EQ(keychain.itemCount(), testCase.accepted ? 1u : 0u);
        if (!testCase.accepted) {
            EXPECT_EQ(keychain.callCount(KeychainOperation::update), 0u);
        }
    }
}

TEST(WorkspaceNewsKeychainTests, AKeyIsStoredTrimmedAndReplacedInPlace) {
    platform::KeychainMemoryBackend keychain;
    WorkspaceNewsKeychain store(keychain);
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.presence(), KeychainStatus::itemNotFound);
    EXPECT_EQ(store.remove(), KeychainStatus::itemNotFound);

    store.save("  sk-proj-firstfirstfirstfirst \r\n");
    EXPECT_EQ(store.load()->view(), "sk-proj-firstfirstfirstfirst");
    store.save("sk-proj-secondsecondsecondsecond");
    EXPECT_EQ(keychain.itemCount(), 1u);
    EXPECT_EQ(store.load()->view(), "sk-proj-secondsecondsecondsecond");
    const auto stored = keychain.copyMatching({.service = "tessory.mac.stable.daily-news.openai.v1",
                                               .account = "user-project", .generic = std::nullopt},
                                              platform::KeychainMatchLimit::one, false);
    EXPECT_EQ(stored.status, KeychainStatus::success);
    EXPECT_EQ(store.presence(), KeychainStatus::success);
    EXPECT_EQ(store.remove(), KeychainStatus::success);
    EXPECT_FALSE(store.load());
}

TEST(WorkspaceNewsKeychainTests, KeychainRefusalsAreStorageFailuresThatKeepThePreviousKey) {
    const std::string previous = "sk-proj-previouspreviousprevious";
    struct Case {
        KeychainOperation operation;
        KeychainStatus status;
    };
    for (const auto& testCase : {Case{KeychainOperation::update, KeychainStatus::interactionNotAllowed},
                                 Case{KeychainOperation::update, KeychainStatus::ioFailure}}) {
        platform::KeychainMemoryBackend keychain;
        WorkspaceNewsKeychain store(keychain);
        store.save(previous);
        keychain.failOperation(testCase.operation, testCase.status);
        EXPECT_EQ(saveError(store, "sk-proj-replacementreplacement"), WorkspaceNewsError::storage);
        keychain.failOperation(testCase.operation, std::nullopt);
        EXPECT_EQ(store.load()->view(), previous);
    }
    platform::KeychainMemoryBackend keychain;
    WorkspaceNewsKeychain store(keychain);
    keychain.failOperation(KeychainOperation::add, KeychainStatus::ioFailure);
    EXPECT_EQ(saveError(store, previous), WorkspaceNewsError::storage);
    keychain.failOperation(KeychainOperation::copyMatching, KeychainStatus::authFailed);
    EXPECT_THROW(store.load(), WorkspaceNewsFailure);
    EXPECT_EQ(store.presence(), KeychainStatus::authFailed);
}

TEST(WorkspaceNewsKeychainTests, DataThatIsNotUtf8FailsTheLoad) {
    platform::KeychainMemoryBackend keychain;
    const platform::Bytes invalid{0x73, 0x6b, 0xff, 0xfe};
    keychain.add({.service = "tessory.mac.stable.daily-news.openai.v1", .account = "user-project",
                  .data = platform::KeychainSecretBytes(platform::ByteView(invalid)), .accessibility = std::nullopt,
                  .generic = std::nullopt});
    WorkspaceNewsKeychain store(keychain);
    try {
        store.load();
        ADD_FAILURE() << "invalid data loaded";
    } catch (const WorkspaceNewsFailure& failure) {
        EXPECT_EQ(failure.errorCase(), WorkspaceNewsError::storage);
    }
}

} // namespace
} // namespace tessory::app
