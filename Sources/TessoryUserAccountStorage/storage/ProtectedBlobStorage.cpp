/*
 * Backs both vault stores with an optional byte buffer, testing the failure flags before the
 * buffer is touched.
 */
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"

#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

namespace tessory::useraccounts {

template <class Protocol>
std::optional<platform::Bytes> MemoryStorage<Protocol>::load() {
    if (failReads) throw ProtectedVaultError(ProtectedVaultErrorCase::storageUnavailable);
    return data;
}

template <class Protocol>
void MemoryStorage<Protocol>::replace(platform::ByteView bytes) {
    if (failWrites) throw ProtectedVaultError(ProtectedVaultErrorCase::storageUnavailable);
    data = platform::Bytes(bytes.begin(), bytes.end());
}

// The header declares these two extern, so their bodies are instantiated here; a further Protocol
// needs its own line.
template class MemoryStorage<AtomicProtectedBlobStorage>;
template class MemoryStorage<DurableQuarantineStorage>;

} // namespace tessory::useraccounts
