// The controller holds a session vault and asks at run time whether it also
// offers the profile flows' requirements; a vault that does not is refused.

#include "TessoryUserAccounts/service/ProtectedSessionVault.hpp"
#include "TessoryUserAccounts/service/UserAccountService.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tessory::useraccounts {
namespace {

// Checks that a run-time cast from the session vault interface finds the profile interface only on
// a vault that implements it. Two stub vaults with the same empty session behaviour differ just in
// their base class and the two profile methods. Both are held through the base pointer, as the
// cast needs, and the one that is found is then called through the profile interface.
class PlainVault : public ProtectedSessionVault {
public:
    ProtectedVaultContents read() override { return {}; }
    void saveSession(const ProtectedSession&) override {}
    ProtectedSession updateSessionActivity(const ProtectedSession& expected, const SessionActivity&) override {
        return expected;
    }
    void saveLogin(const ProtectedLoginContext&) override {}
    void clearLogin() override {}
    void fenceLogout(const std::optional<PendingRevocation>&) override {}
    void enqueueRevocation(const PendingRevocation&) override {}
    void removeRevocation(platform::Uuid) override {}
};

// Holds one random instance identifier for its whole life. Fencing succeeds only for that
// identifier and changes nothing, so it can be repeated.
class ProfileVault : public ProfileSessionVault {
public:
    ProtectedVaultContents read() override { return {}; }
    void saveSession(const ProtectedSession&) override {}
    ProtectedSession updateSessionActivity(const ProtectedSession& expected, const SessionActivity&) override {
        return expected;
    }
    void saveLogin(const ProtectedLoginContext&) override {}
    void clearLogin() override {}
    void fenceLogout(const std::optional<PendingRevocation>&) override {}
    void enqueueRevocation(const PendingRevocation&) override {}
    void removeRevocation(platform::Uuid) override {}
    platform::Uuid profileSessionInstanceID(const ProtectedSession&) override { return instance; }
    bool fenceProfileSession(platform::Uuid expected) override { return expected == instance; }

    platform::Uuid instance = platform::Uuid::random();
};

TEST(ServiceProtocolsTests, AProfileVaultIsFoundBehindTheSessionVaultItIs) {
    const std::shared_ptr<ProtectedSessionVault> plain = std::make_shared<PlainVault>();
    const std::shared_ptr<ProtectedSessionVault> profile = std::make_shared<ProfileVault>();
    // A failed cast gives an empty pointer and does not throw, so callers must test the result.
    EXPECT_EQ(std::dynamic_pointer_cast<ProfileSessionVault>(plain), nullptr);
    const auto found = std::dynamic_pointer_cast<ProfileSessionVault>(profile);
    ASSERT_NE(found, nullptr);
    // A freshly drawn identifier does not match the vault's own, so the fence reports false; the
    // call also shows that the found pointer reaches the profile methods.
    EXPECT_FALSE(found->fenceProfileSession(platform::Uuid::random()));
}

} // namespace
} // namespace tessory::useraccounts
