// The profile views' source over a real controller and editor: each change
// reaches the views once, also when a listener tells the source of every
// change it hears of, as the panel does.

#include "UserAccountViews/model/ControllerProfilePageSource.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tessory::app {
namespace {

using namespace tessory::useraccounts;
using profileviews::ControllerProfilePageSource;

TEST(ControllerProfilePageSourceTests, AListenerThatPassesEachChangeBackHearsOfItOnce) {
    testing::FakeAccountService fake;
    static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    auto client = tessory::testing::accountClientOver(fake);
    auto vault = std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(),
                                                               std::make_shared<MemoryProtectedBlobStorage>(),
                                                               std::make_shared<MemoryQuarantineStorage>());
    const auto deviceID = platform::Uuid::random();
    auto pending = std::make_shared<AtomicProfilePendingVault>(scope, deviceID, std::make_shared<MemoryProtectedBlobStorage>());
    auto controller = std::make_shared<UserAccountController>(client, vault, AccountEnvironment::dev2(), deviceID,
                                                              platform::SystemClock::shared(),
                                                              UserAccountController::StorageReset{}, pending);
    ControllerProfilePageSource source(controller, false);

    // As the panel does: each change it hears of, it tells the source of again.
    int told = 0;
    source.setObserver(&told, [&] {
        if (++told < 50) source.accountChanged();
    });
    source.accountChanged();
    EXPECT_EQ(told, 1);
    source.accountChanged();
    EXPECT_EQ(told, 1) << "nothing changed";

    // The editor's own change is told at once, and only once.
    controller->profileEditor()->setDisplayName("Ada");
    EXPECT_EQ(told, 2);
    source.setObserver(&told, nullptr);
}

} // namespace
} // namespace tessory::app
