#pragma once
// The failures of the clipboard history database. The cases carry no values;
// the message is the case name only, never a path or any clipboard text.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>
#include <string_view>

namespace tessory::storage {

class ClipboardHistoryStoreError : public std::runtime_error {
public:
    enum class Code {
        unavailable, // closed, missing, or a statement or setting failed
        unsafePath, // a folder or file is not the user's own, or is reached through a link
        incompatibleSchema, // not our database: magic, version or application identifier
        capacity, // the byte budget would be exceeded
        missingItem,
        integrity, // a row or the metadata row fails its checks
        keyUnavailable,
        expired, // the caller's admission or permission ended
    };

    explicit ClipboardHistoryStoreError(Code code);
    Code errorCase() const noexcept { return code_; }

private:
    Code code_;
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::ClipboardHistoryStoreError::Code> {
    static constexpr std::array<std::pair<storage::ClipboardHistoryStoreError::Code, std::string_view>, 8> entries{{
        {storage::ClipboardHistoryStoreError::Code::unavailable, "unavailable"},
        {storage::ClipboardHistoryStoreError::Code::unsafePath, "unsafePath"},
        {storage::ClipboardHistoryStoreError::Code::incompatibleSchema, "incompatibleSchema"},
        {storage::ClipboardHistoryStoreError::Code::capacity, "capacity"},
        {storage::ClipboardHistoryStoreError::Code::missingItem, "missingItem"},
        {storage::ClipboardHistoryStoreError::Code::integrity, "integrity"},
        {storage::ClipboardHistoryStoreError::Code::keyUnavailable, "keyUnavailable"},
        {storage::ClipboardHistoryStoreError::Code::expired, "expired"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

inline std::string_view toString(ClipboardHistoryStoreError::Code code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
