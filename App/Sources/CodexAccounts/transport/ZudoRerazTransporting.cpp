/*
 * Builds the access proof from a single blocking usage read, whose reading is moved into the
 * proof; nothing is retried here.
 */
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"

namespace tessory::app {

ZudoRerazAccessIdentityProof ZudoRerazTransporting::verifyCurrentAccess(const ZudoRerazAccount& account,
                                                                        std::stop_token stop) {
    auto reading = usage(account, stop);
    return ZudoRerazAccessIdentityProof(account, std::move(reading));
}

} // namespace tessory::app
