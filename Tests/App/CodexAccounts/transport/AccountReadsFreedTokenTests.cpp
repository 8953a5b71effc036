// A quota read and an identity read release no block of the free store that
// still holds the account's access token: each block is looked at as it is
// freed, before anything can reuse it, so a temporary header text released
// unwiped counts even where a later allocation would overwrite it before a
// scan of the heap could see it. Only blocks of operator new freed on the
// reading thread are watched (libcurl's own copies are the heap scan's to find).

#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TestSupport/OneRequestServer.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// What the watch looks for while it is armed, kept outside the free store.
constexpr std::size_t kWatchedMaximum = 4096;
char watchedToken[kWatchedMaximum];
std::size_t watchedLength = 0;
// Armed on the reading thread only: the local servers' threads hold the
// request they received, which is theirs, not the reads'.
thread_local bool watching = false;
std::atomic<int> freedHoldingToken{0};

void noteFreedBlock(void* memory) noexcept {
    if (memory == nullptr || !watching) return;
    const std::size_t size = ::malloc_usable_size(memory);
    if (size >= watchedLength && ::memmem(memory, size, watchedToken, watchedLength) != nullptr)
        freedHoldingToken.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Every plain form of operator new and delete is replaced, so each block is
// allocated and released by the same pair (a sanitizer's allocator checks the
// pairs); the aligned forms stay the library's, and pair among themselves.
namespace {
void* allocateWatched(std::size_t size) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void releaseWatched(void* memory) noexcept {
    noteFreedBlock(memory);
    std::free(memory);
}
} // namespace

void* operator new(std::size_t size) { return allocateWatched(size); }
void* operator new[](std::size_t size) { return allocateWatched(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* memory) noexcept { releaseWatched(memory); }
void operator delete[](void* memory) noexcept { releaseWatched(memory); }
void operator delete(void* memory, std::size_t) noexcept { releaseWatched(memory); }
void operator delete[](void* memory, std::size_t) noexcept { releaseWatched(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { releaseWatched(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { releaseWatched(memory); }

namespace tessory::app {
namespace {

using tessory::testing::OneRequestServer;

const std::string kFreedJsonAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                     "Connection: close\r\n\r\n{}";

TEST(AccountReadsTokenRemnantTests, NoBlockFreedByTheReadsStillHoldsTheAccessToken) {
    OneRequestServer backend(kFreedJsonAnswer);
    OneRequestServer authorization(kFreedJsonAnswer);
    ASSERT_NE(backend.port(), 0) << "the local servers listen";
    ASSERT_NE(authorization.port(), 0) << "the local servers listen";
    platform::ManualClock clock;
    const auto transport = tessory::testing::loopbackTransport(clock, backend.port(), authorization.port());
    tessory::testing::TestLogin login;
    // A token no other text of the test holds: the login's with a random tail.
    const auto random = platform::secureRandomBytes(32);
    login.subject = "auth0|";
    for (const auto byte : random) login.subject += "0123456789abcdef"[byte % 16];
    auto account = login.account();
    ASSERT_LT(account.accessToken.size(), kWatchedMaximum);
    std::memcpy(watchedToken, account.accessToken.data(), account.accessToken.size());
    watchedLength = account.accessToken.size();
    const std::string token = account.accessToken;

    freedHoldingToken = 0;
    watching = true;
    try {
        transport->usage(account, {});
    } catch (...) {
    }
    const int afterUsage = freedHoldingToken.load();
    try {
        transport->currentDisplayIdentity(account, {});
    } catch (...) {
    }
    watching = false;
    const int afterIdentity = freedHoldingToken.load() - afterUsage;

    EXPECT_EQ(backend.authorization(), "Authorization: Bearer " + token) << "the quota read carried the token";
    EXPECT_EQ(authorization.authorization(), "Authorization: Bearer " + token) << "the identity read carried the token";
    EXPECT_EQ(afterUsage, 0) << "blocks holding the token freed unwiped by the quota read";
    EXPECT_EQ(afterIdentity, 0) << "blocks holding the token freed unwiped by the identity read";
    platform::cleanseMemory(watchedToken, watchedLength);
}

} // namespace
} // namespace tessory::app
