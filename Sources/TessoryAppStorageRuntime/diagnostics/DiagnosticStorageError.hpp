#pragma once
// The error the operations of the diagnostics store throw. The message is the
// case name only: no path, no name of a member, nothing from a file.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>
#include <string_view>

namespace tessory::storage {

class DiagnosticStorageError : public std::runtime_error {
public:
    enum class Code {
        unavailable, // the recorder has no started store to work on
        busy, // the store's lock is held elsewhere, or an export is running
        unsafe, // an ownership, type, link, size or identity check failed
        capacity, // a size or member limit cannot be met
        invalidSegment, // a segment's content is not a valid segment
        cancelled,
        io, // a system call failed
        timedOut, // a deadline passed
    };

    explicit DiagnosticStorageError(Code code);
    Code errorCase() const noexcept { return code_; }

private:
    Code code_;
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::DiagnosticStorageError::Code> {
    static constexpr std::array<std::pair<storage::DiagnosticStorageError::Code, std::string_view>, 8> entries{{
        {storage::DiagnosticStorageError::Code::unavailable, "unavailable"},
        {storage::DiagnosticStorageError::Code::busy, "busy"},
        {storage::DiagnosticStorageError::Code::unsafe, "unsafe"},
        {storage::DiagnosticStorageError::Code::capacity, "capacity"},
        {storage::DiagnosticStorageError::Code::invalidSegment, "invalidSegment"},
        {storage::DiagnosticStorageError::Code::cancelled, "cancelled"},
        {storage::DiagnosticStorageError::Code::io, "io"},
        {storage::DiagnosticStorageError::Code::timedOut, "timedOut"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

inline std::string_view toString(DiagnosticStorageError::Code code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
