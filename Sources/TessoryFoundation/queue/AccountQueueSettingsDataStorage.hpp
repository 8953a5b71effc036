#pragma once
// One opaque byte string kept with compare-and-swap: the storage contract the
// account queue's repository writes through.
//
//   read()                      the stored bytes, or nothing when nothing is stored;
//   commit(data, expecting)     stores `data` only if the stored bytes are exactly
//                               `expecting` (nothing: the storage must be empty);
//   commitAndRead(data, ...)    the same, returning the bytes stored afterwards.
//
// The default commitAndRead reads, compares, commits and reads back: it reports
// changedExternally before writing when the stored bytes are not the expected
// ones, and writeNotConfirmed when the read-back differs from `data`. Stores
// that can compare and write in one locked step override it. Errors are the
// storage's own or AccountQueueSettingsPersistenceError; all calls are
// synchronous on the caller's thread.

#include "TessoryPlatform/base/Bytes.hpp"

#include <optional>

namespace tessory::foundation {

class AccountQueueSettingsDataStorage {
public:
    virtual ~AccountQueueSettingsDataStorage() = default;

    virtual std::optional<platform::Bytes> read() = 0;
    virtual void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) = 0;
    virtual platform::Bytes commitAndRead(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting);
};

// The storage used when the real one cannot be set up: every call throws
// AccountQueueSettingsPersistenceError(unavailable), so the queue reads and
// writes nothing.
class UnavailableAccountQueueSettingsStorage final : public AccountQueueSettingsDataStorage {
public:
    std::optional<platform::Bytes> read() override;
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) override;
    platform::Bytes commitAndRead(const platform::Bytes& data,
                                  const std::optional<platform::Bytes>& expecting) override;
};

} // namespace tessory::foundation
