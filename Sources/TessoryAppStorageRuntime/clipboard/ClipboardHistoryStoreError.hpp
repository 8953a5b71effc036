#pragma once
// The failures of the clipboard history database. The cases carry no values;
// the message is the case name only, never a path or any clipboard text.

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

std::string_view toString(ClipboardHistoryStoreError::Code code) noexcept;

} // namespace tessory::storage
