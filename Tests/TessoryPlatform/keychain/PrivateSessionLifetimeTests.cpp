// The private desktop session the keychain and pasteboard tests start (a
// session bus, a keyring daemon, a virtual X server) ends with the test
// process also when it is killed from outside and runs no destructor.

#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TessoryPlatform/pasteboard/VirtualDisplay.hpp"
#include "TestSupport/OrphanCheck.hpp"

#include <gtest/gtest.h>

namespace tessory::platform::testing {
namespace {

TEST(PrivateSessionLifetimeTests, TheSessionsDaemonsEndWhenTheTestProcessIsKilled) {
    EXPECT_TRUE(tessory::testing::leavesNothingBehindWhenKilled([] {
        std::string reason;
        const bool started = PrivateSecretServiceSession::shared(reason) != nullptr;
        if (!started) std::fprintf(stderr, "the keyring session did not start: %s\n", reason.c_str());
        return started;
    })) << "the session bus and the keyring daemon";
    EXPECT_TRUE(tessory::testing::leavesNothingBehindWhenKilled([] {
        const auto* display = new VirtualDisplay();
        return !display->display().empty();
    })) << "the virtual X server";
}

} // namespace
} // namespace tessory::platform::testing
