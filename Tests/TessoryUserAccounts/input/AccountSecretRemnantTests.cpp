// Once a credential, a verifier or a code is released, no copy of it is left
// in the heap: a forked child that never wipes freed blocks on its own makes
// the secret on its main stack (which the search leaves out), builds and
// drops the values, then searches its heap and anonymous memory.

#include "TessoryUserAccounts/input/FlowVerifier.hpp"
#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/input/VerificationCode.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::useraccounts {
namespace {

enum class SecretForm { token, verifier };

// The copies of the secret left after `work` in a forked child, or 100 and above
// for a fault of the probe. The search skips the secret's first 16 bytes, where
// the allocator keeps the links of a freed block.
int copiesLeftAfter(SecretForm form, const std::function<void(std::string_view)>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        char secret[128];
        std::size_t length = 0;
        {
            auto random = platform::secureRandomBytes(96);
            if (form == SecretForm::token) {
                for (const auto byte : random) secret[length++] = "0123456789abcdef"[byte % 16];
            } else {
                auto text = platform::base64UrlEncode(platform::ByteView(random).first(32));
                length = text.copy(secret, sizeof secret);
                platform::cleanse(text);
            }
            platform::cleanse(random);
        }
        work(std::string_view(secret, length));
        const int copies = tessory::testing::copiesInMemory(secret + 16, length - 16);
        ::_exit(copies < 0 ? 100 : std::min(copies, 99));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

TEST(AccountSecretRemnantTests, NoCopyOfACredentialOrVerifierOutlivesItsValue) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    // An ordinary string leaves its copy behind: the search sees what it must.
    EXPECT_GT(copiesLeftAfter(SecretForm::token, [](std::string_view secret) { delete new std::string(secret); }), 0);
    EXPECT_EQ(copiesLeftAfter(SecretForm::token,
                              [](std::string_view secret) {
                                  auto* credential = new OpaqueCredential(secret);
                                  auto* copy = new OpaqueCredential(*credential);
                                  delete credential;
                                  delete copy;
                              }),
              0);
    EXPECT_EQ(copiesLeftAfter(SecretForm::verifier,
                              [](std::string_view secret) {
                                  auto* verifier = new FlowVerifier(FlowVerifier::fromProtectedValue(secret));
                                  (void)verifier->challenge();
                                  delete verifier;
                              }),
              0);
}

} // namespace
} // namespace tessory::useraccounts
