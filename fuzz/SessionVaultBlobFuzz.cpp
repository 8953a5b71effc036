// The own account's stored session blob and quarantine marker on arbitrary
// bytes. Beyond not crashing: whatever reads writes back to bytes that read to
// the same bytes again, and a vault holding the blob either refuses it with
// its own errors or signs out to no session.

#include "FuzzRefusals.hpp"

#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory::useraccounts;

const auto refusalsAllowed = [](auto&& body) {
    tessory::fuzzing::refusalsAllowed<ProtectedVaultError, AccountError>(body);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessory::platform::ByteView bytes(data, size);
    refusalsAllowed([&] {
        const auto once = records::encode(records::decodeBlob(bytes));
        if (records::encode(records::decodeBlob(once)) != once) std::abort();
    });
    refusalsAllowed([&] {
        const auto once = records::encode(records::decodeMarker(bytes));
        if (records::encode(records::decodeMarker(once)) != once) std::abort();
    });
    refusalsAllowed([&] {
        auto blobs = std::make_shared<MemoryProtectedBlobStorage>(tessory::platform::Bytes(bytes.begin(), bytes.end()));
        auto fences = std::make_shared<MemoryQuarantineStorage>();
        AtomicProtectedSessionVault vault(AccountEnvironment::dev2(), blobs, fences);
        (void)vault.read();
        vault.fenceLogout(std::nullopt);
        const auto after = vault.read();
        if (after.session || (after.login && !after.login->revokeOnly)) std::abort();
    });
    return 0;
}
