#pragma once
// The two stores the session vault keeps its state in. Neither knows what it
// holds: load() gives the stored bytes (nothing when nothing was ever stored),
// replace() swaps them as a whole (on failure the old bytes stay readable).
// There is no delete. Stores hold no lock; the vault serialises its calls.

#include "TessoryPlatform/base/Bytes.hpp"

#include <optional>

namespace tessory::useraccounts {

// The secret blob (the keychain item of the session).
class AtomicProtectedBlobStorage {
public:
    virtual ~AtomicProtectedBlobStorage() = default;
    virtual std::optional<platform::Bytes> load() = 0;
    virtual void replace(platform::ByteView bytes) = 0;
};

// The small durable document of the logout fence (the quarantine marker).
class DurableQuarantineStorage {
public:
    virtual ~DurableQuarantineStorage() = default;
    virtual std::optional<platform::Bytes> load() = 0;
    virtual void replace(platform::ByteView bytes) = 0;
};

// In-memory stores that can be told to fail: ProtectedVaultError(storageUnavailable)
// while the flag is set, with the data left as it was.
template <class Protocol>
class MemoryStorage final : public Protocol {
public:
    explicit MemoryStorage(std::optional<platform::Bytes> initial = std::nullopt) : data(std::move(initial)) {}

    std::optional<platform::Bytes> load() override;
    void replace(platform::ByteView bytes) override;

    std::optional<platform::Bytes> data;
    bool failReads = false;
    bool failWrites = false;
};

using MemoryProtectedBlobStorage = MemoryStorage<AtomicProtectedBlobStorage>;
using MemoryQuarantineStorage = MemoryStorage<DurableQuarantineStorage>;

extern template class MemoryStorage<AtomicProtectedBlobStorage>;
extern template class MemoryStorage<DurableQuarantineStorage>;

} // namespace tessory::useraccounts
