// Once a shared login has been sealed, opened and read, and once a device's
// keys are gone, no copy of a token or of a private scalar is left in the
// heap: a forked child that does not wipe freed blocks on its own makes the
// secret on its main stack (which the search leaves out), does the work,
// then searches its heap and anonymous memory.

#include "../SharingTestKeys.hpp"

#include "TessorySharing/crypto/SharingCrypto.hpp"
#include "TessorySharing/payload/SharingCredentialPayload.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::sharing {
namespace {

using namespace sharing::testing;

// The copies of the secret's tail (past the 16 bytes where the allocator keeps
// a freed block's links) left after `work`, or 100 and above for a fault of the probe.
int remnantsAfter(const std::function<std::size_t(char* secret)>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        char secret[128];
        const std::size_t length = work(secret);
        const int copies = tessory::testing::copiesInMemory(secret + 16, length - 16);
        ::_exit(copies < 0 ? 100 : std::min(copies, 99));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

// A random hexadecimal token of 96 characters, made on the stack.
std::size_t makeToken(char* secret) {
    auto random = platform::secureRandomBytes(96);
    for (std::size_t index = 0; index < random.size(); ++index) secret[index] = "0123456789abcdef"[random[index] % 16];
    platform::cleanse(random);
    return 96;
}

void shareAndOpen(std::string_view token) {
    const SharingDeviceKeys sender;
    const SharingDeviceKeys recipient;
    const SharingContext context(contextFields());
    const auto now = wireTime("2030-01-01T00:00:00.000Z");
    const SharingEnvelope envelope = [&] {
        const SharingCredentialPayload payload(SharingCredentialSource::oauth, std::nullopt, "acct", "user", "id",
                                               token, "refresh", std::nullopt);
        return SharingCrypto::seal(payload.protectedPayload(), context, recipient.agreementPublicKey(), sender);
    }();
    auto opened =
        SharingCrypto::open(envelope, context, envelope.envelopeHash(), sender.signingPublicKey(), recipient, now);
    const SharingCredentialPayload read(std::move(opened));
    read.withMaterial([&](const SharingCredentialMaterial& material) {
        if (std::string_view(material.accessToken) != token) std::abort();
    });
    (void)read.protectedPayload();
}

TEST(SharedLoginSecretRemnantTests, NoTokenOfASharedLoginOutlivesItsValues) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    // An ordinary string leaves its copy behind: the search sees what it must.
    EXPECT_GT(remnantsAfter([](char* secret) {
                  const auto length = makeToken(secret);
                  delete new std::string(secret, length);
                  return length;
              }),
              0);
    EXPECT_EQ(remnantsAfter([](char* secret) {
                  const auto length = makeToken(secret);
                  shareAndOpen(std::string_view(secret, length));
                  return length;
              }),
              0);
}

TEST(SharedLoginSecretRemnantTests, NoPrivateScalarOutlivesTheDeviceKeys) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    for (const std::size_t half : {std::size_t{1}, std::size_t{33}}) {
        SCOPED_TRACE(half == 1 ? "the signing scalar" : "the agreement scalar");
        EXPECT_EQ(remnantsAfter([half](char* secret) {
                      {
                          const SharingDeviceKeys keys;
                          keys.withProtectedRepresentation([&](platform::ByteView bytes) {
                              std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(half), 32, secret);
                              return 0;
                          });
                          // Every use of both keys, so OpenSSL's copies are made and released too.
                          const SharingDeviceKeys peer;
                          const SharingContext context(contextFields());
                          const auto envelope = SharingCrypto::seal(ProtectedSharingPayload(platform::toBytes("x")),
                                                                    context, peer.agreementPublicKey(), keys);
                          const auto back = SharingCrypto::seal(ProtectedSharingPayload(platform::toBytes("y")),
                                                                context, keys.agreementPublicKey(), peer);
                          (void)SharingCrypto::open(back, context, back.envelopeHash(), peer.signingPublicKey(), keys,
                                                    wireTime("2030-01-01T00:00:00.000Z"));
                          (void)envelope;
                      }
                      return std::size_t{32};
                  }),
                  0);
    }
}

} // namespace
} // namespace tessory::sharing
