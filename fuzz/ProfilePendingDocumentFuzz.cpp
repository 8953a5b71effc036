// The pending profile change's stored document, and a server avatar PNG, on
// arbitrary bytes. A document is either refused as unreadable storage or
// loads, and then a replace from its revision stores the same change again
// under a new revision; an unreadable one is reset to an empty document. A
// PNG checked against metadata made from its own length and digest is only
// ever refused with the normaliser's errors.

#include "FuzzRefusals.hpp"

#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"
#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory;
using namespace tessory::useraccounts;

const DEV2StagingScope& fuzzScope() {
    static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    return scope;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView bytes(data, size);
    auto memory = std::make_shared<MemoryProtectedBlobStorage>(platform::Bytes(bytes.begin(), bytes.end()));
    AtomicProfilePendingVault vault(fuzzScope(), *platform::Uuid::parse("11111111-1111-4111-8111-111111111111"), memory);
    std::optional<ProfilePendingSnapshot> loaded;
    try {
        loaded = vault.load();
    } catch (const ProfileServiceError& error) {
        if (error.errorCase() != ProfileServiceErrorCase::storageUnavailable) std::abort();
        // An unreadable item is never rewritten, not even by a replace.
        try {
            (void)vault.replace(nullptr, nullptr, std::nullopt);
            std::abort();
        } catch (const ProfileServiceError&) {}
        if (memory->data != platform::Bytes(bytes.begin(), bytes.end())) std::abort();
    }
    if (loaded) {
        if (loaded->record && loaded->receipt) std::abort();
        const auto again = vault.replace(loaded->record ? &*loaded->record : nullptr,
                                         loaded->receipt ? &*loaded->receipt : nullptr, loaded->revision);
        if (again.revision == loaded->revision || again.record.has_value() != loaded->record.has_value()) std::abort();
        if (again.record && again.record->flowID != loaded->record->flowID) std::abort();
    }

    if (size >= 1 && size <= 66'000) {
        const ProfileAvatarMetadata metadata{1, 1 + data[0] % 128, 1 + (size > 1 ? data[1] : 0) % 128,
                                             platform::sha256Hex(bytes), static_cast<std::int64_t>(size)};
        fuzzing::refusalsAllowed<ProfileAvatarNormalizationError>(
            [&] { ProfileAvatarNormalizer::validateServerPNG(bytes, metadata); });
    }
    return 0;
}
