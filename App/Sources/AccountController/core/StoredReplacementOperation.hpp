#pragma once
// The replacement operation stored as data under
// "codexDesktopReplacementOperation": its one decoder, so that every reader of
// the key agrees on which operation (if any) it names. Strict: duplicate keys,
// trailing bytes, more than 64 KiB and wrong types are refused, never read as
// some other operation.
//
// Pure; any thread.

#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

namespace tessory::app {

// Throws platform::JsonReadError, or the record's own decoding error, for
// bytes that are not exactly one operation.
storage::DesktopReplacementOperation decodeStoredReplacementOperation(platform::ByteView data);

} // namespace tessory::app
