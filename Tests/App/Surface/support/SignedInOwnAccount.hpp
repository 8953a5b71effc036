#pragma once
// The application's own account signed in as the application signs in: the
// real controller and client over the account service's stateful fake, with
// the code the fake "mailed", its session in memory. With a pending-change
// vault the controller gives a profile editor (the business card and its
// profile pages); without one it gives none (the compact profile pages).

#include "UserAccounts/controller/UserAccountController.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"

#include <memory>
#include <string>

namespace tessory::testing {

// The controller restored with nobody signed in: a guest with the account service.
inline std::shared_ptr<useraccounts::UserAccountController> signedOutOwnAccount(FakeAccountService& service,
                                                                                bool withEditor) {
    using namespace tessory::useraccounts;
    static const DEV2StagingScope staging("https://staging.tessory.test", AccountEnvironment::dev2());
    auto vault = std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(),
                                                               std::make_shared<MemoryProtectedBlobStorage>(),
                                                               std::make_shared<MemoryQuarantineStorage>());
    const auto device = platform::Uuid::random();
    std::shared_ptr<ProfilePendingVault> pending;
    if (withEditor)
        pending = std::make_shared<AtomicProfilePendingVault>(staging, device, std::make_shared<MemoryProtectedBlobStorage>());
    auto controller = std::make_shared<UserAccountController>(accountClientOver(service), vault,
                                                              AccountEnvironment::dev2(), device,
                                                              platform::SystemClock::shared(),
                                                              UserAccountController::StorageReset{}, pending);
    controller->restore();
    return controller;
}

inline std::shared_ptr<useraccounts::UserAccountController> signedInOwnAccount(FakeAccountService& service,
                                                                               const std::string& email,
                                                                               bool withEditor) {
    auto controller = signedOutOwnAccount(service, withEditor);
    controller->start(email, "Tessory");
    const auto code = service.latestCode(email);
    if (code && controller->state().flow) controller->verify(*code, controller->state().flow->id);
    return controller;
}

} // namespace tessory::testing
