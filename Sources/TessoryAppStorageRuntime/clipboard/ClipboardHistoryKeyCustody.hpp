#pragma once
// Where the clipboard history database gets its key. The store asks with
// createIfMissing true only when it is about to create a new database; with
// false an implementation fails instead of making a key. Any failure (of any
// exception type) makes the store's open fail with keyUnavailable.

#include "TessoryAppStorageRuntime/protected/PersistenceProtectionKey.hpp"

namespace tessory::storage {

class ClipboardHistoryKeyCustody {
public:
    virtual ~ClipboardHistoryKeyCustody() = default;
    virtual PersistenceProtectionKeyContext load(bool createIfMissing) = 0;
};

} // namespace tessory::storage
