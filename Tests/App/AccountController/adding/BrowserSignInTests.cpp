// The browser sign-in's decisions: the checks a signed-in account must pass
// after the browser returns, and the notice of a failure. Which flags refuse
// its start is the operation gate's (gate/).

#include "AccountController/adding/BrowserSignIn.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

using app::ZudoRerazError;

TEST(BrowserSignInResult, StaleDisabledMovedOrRecoveringResultsAreRefused) {
    const auto account = savedAccount(1);
    const auto seat = account.seatID();
    const auto other = savedAccount(2).seatID();
    struct Case {
        const char* name;
        app::SignedInFacts facts;
        std::optional<ZudoRerazError::Case> refusal;
    };
    const Case cases[] = {
        {"current", {true, true, {{other, 3}}, {{other, 4}}, false}, std::nullopt},
        {"absent on both sides counts as 0", {true, true, {{seat, 0}}, {}, false}, std::nullopt},
        {"superseded", {false, true, {}, {}, false}, ZudoRerazError::Case::cancelled},
        {"turned off", {true, false, {}, {}, false}, ZudoRerazError::Case::cancelled},
        {"seat re-added meanwhile", {true, true, {}, {{seat, 1}}, false}, ZudoRerazError::Case::cancelled},
        {"seat changed meanwhile", {true, true, {{seat, 2}}, {{seat, 3}}, false}, ZudoRerazError::Case::cancelled},
        {"recovery appeared", {true, true, {}, {}, true}, ZudoRerazError::Case::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = errorOf<ZudoRerazError>([&] { app::checkSignedInAccount(c.facts, account); });
        EXPECT_EQ(error ? std::optional(error->errorCase()) : std::nullopt, c.refusal);
    }
}

TEST(BrowserSignInResult, OnlyTheDiscoveredIdentityMayBeAddedFromADiscovery) {
    const auto account = savedAccount(1);
    const auto other = savedAccount(2);
    const auto discoveryOf = [](const std::string& userID, const std::string& workspaceID) {
        return app::SharedDesktopDiscovery{platform::Uuid::random(), {{}, {userID, workspaceID}}};
    };
    EXPECT_NO_THROW(app::checkDiscoveredIdentity(discoveryOf(account.userID, account.accountID), account));
    for (const auto& discovery :
         {discoveryOf(other.userID, account.accountID), discoveryOf(account.userID, other.accountID),
          discoveryOf(account.accountID, account.userID)}) {
        const auto error = errorOf<ZudoRerazError>([&] { app::checkDiscoveredIdentity(discovery, account); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ZudoRerazError::Case::identityMismatch);
    }
}

TEST(BrowserSignInNotice, SignInAndImportErrorsSpeakForThemselvesOthersReadAsCancelled) {
    const auto notice = [](auto error) { return app::signInFailureNotice(std::make_exception_ptr(error)); };
    EXPECT_EQ(notice(ZudoRerazError(ZudoRerazError::Case::identityMismatch)), "授权账号与服务回读不一致，未添加。");
    EXPECT_EQ(notice(ZudoRerazError(ZudoRerazError::Case::cancelled)), app::kSignInCancelledNotice);
    // A seat that is already saved is refused rather than overwritten, and
    // says so in the sign-in's words (no JSON was given).
    EXPECT_EQ(notice(app::ZudoRerazJSONImportError(app::ZudoRerazJSONImportError::Case::duplicate)),
              "此账号已保存，已保留原登录态；如需更新登录，请重新绑定此账号。");
    const auto english = product::ProductStrings::english(app::kSignInAlreadySavedNotice);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->find("JSON"), std::string::npos);
    EXPECT_EQ(notice(std::runtime_error("socket closed")), app::kSignInCancelledNotice);
    EXPECT_EQ(app::signInFailureNotice(nullptr), app::kSignInCancelledNotice);
}

} // namespace
} // namespace tessory::testing
