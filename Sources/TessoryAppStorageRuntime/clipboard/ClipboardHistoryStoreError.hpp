#pragma once
// The failures of the clipboard history database. The cases carry no values;
// the message is the case name only, never a path or any clipboard text.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>
#include <string_view>

namespace tessory::storage {

enum class ClipboardHistoryStoreErrorCase {
    unavailable, // closed, missing, or a statement or setting failed
    unsafePath, // a folder or file is not the user's own, or is reached through a link
    incompatibleSchema, // not our database: magic, version or application identifier
    capacity, // the byte budget would be exceeded
    missingItem,
    integrity, // a row or the metadata row fails its checks
    keyUnavailable,
    expired, // the caller's admission or permission ended
    diskFull, // a write found no room left on the disk holding the database
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::ClipboardHistoryStoreErrorCase> {
    static constexpr std::array<std::pair<storage::ClipboardHistoryStoreErrorCase, std::string_view>, 9> entries{{
        {storage::ClipboardHistoryStoreErrorCase::unavailable, "unavailable"},
        {storage::ClipboardHistoryStoreErrorCase::unsafePath, "unsafePath"},
        {storage::ClipboardHistoryStoreErrorCase::incompatibleSchema, "incompatibleSchema"},
        {storage::ClipboardHistoryStoreErrorCase::capacity, "capacity"},
        {storage::ClipboardHistoryStoreErrorCase::missingItem, "missingItem"},
        {storage::ClipboardHistoryStoreErrorCase::integrity, "integrity"},
        {storage::ClipboardHistoryStoreErrorCase::keyUnavailable, "keyUnavailable"},
        {storage::ClipboardHistoryStoreErrorCase::expired, "expired"},
        {storage::ClipboardHistoryStoreErrorCase::diskFull, "diskFull"},
    }};
};

namespace tessory::storage {

// Whether SQLite's answer (its result code and the system's errno) means the
// disk has no room left.
bool clipboardHistoryDiskFull(int sqliteResult, int systemError) noexcept;

class ClipboardHistoryStoreError : public platform::CaseError<ClipboardHistoryStoreErrorCase, std::runtime_error> {
public:
    explicit ClipboardHistoryStoreError(Case code);
};

inline std::string_view toString(ClipboardHistoryStoreError::Case code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
