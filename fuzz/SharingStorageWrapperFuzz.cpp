// Fuzzes the sharing storage's stored wrapper: arbitrary bytes under the
// revision the store reports must never crash the read; they are refused with
// invalidWrapper or capacity, or read as a snapshot at that revision (which the
// read takes only when its own encoding gives the very same bytes).

#include "TessoryUserAccountStorage/sharing/SharingProtectedStorage.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory::useraccounts;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Fixture {
    SharingStorageScope scope{DEV2StagingScope("https://staging.tessory.test", AccountEnvironment::dev2()),
                              *Uuid::parse("11111111-1111-4111-8111-111111111111"),
                              *Uuid::parse("66666666-6666-4666-8666-666666666666")};
    Uuid revision = *Uuid::parse("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
    std::shared_ptr<MemorySharingProtectedBlobBackend> backend = std::make_shared<MemorySharingProtectedBlobBackend>();
    std::shared_ptr<SharingStorageSessionFence> fence =
        SharingStorageSessionFence::make([](const SharingStorageScope&) { return true; });
    SharingProtectedStorage storage{scope, SharingStorageDomain::owned, backend, fence, std::nullopt};
    SharingStorageAddress address{scope, SharingStorageDomain::owned, std::nullopt};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const auto permit = fixture.fence->authorize(fixture.scope);
    const SharingStorageRawValue stored{fixture.revision,
                                        SharingProtectedBytes(tessory::platform::ByteView(data, size))};
    check(
        fixture.backend->compareExchange(fixture.address, fixture.backend->metadataRevision(fixture.address), stored));
    try {
        const auto snapshot = fixture.storage.load(permit);
        check(snapshot && snapshot->revision == fixture.revision && snapshot->rows.size() <= 128);
    } catch (const SharingStorageError& error) {
        check(error.errorCase() == SharingStorageErrorCase::invalidWrapper ||
              error.errorCase() == SharingStorageErrorCase::capacity);
    }
    return 0;
}
