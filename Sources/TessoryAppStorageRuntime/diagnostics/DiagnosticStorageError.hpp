#pragma once
// The error the operations of the diagnostics store throw. The message is the
// case name only: no path, no name of a member, nothing from a file.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>
#include <string_view>

namespace tessory::storage {

enum class DiagnosticStorageErrorCase {
    unavailable, // the recorder has no started store to work on
    busy, // the store's lock is held elsewhere, or an export is running
    unsafe, // an ownership, type, link, size or identity check failed
    capacity, // a size or member limit cannot be met
    invalidSegment, // a segment's content is not a valid segment
    cancelled,
    io, // a system call failed
    timedOut, // a deadline passed
};

class DiagnosticStorageError : public platform::CaseError<DiagnosticStorageErrorCase, std::runtime_error> {
public:
    explicit DiagnosticStorageError(Case code);
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::DiagnosticStorageError::Case> {
    static constexpr std::array<std::pair<storage::DiagnosticStorageError::Case, std::string_view>, 8> entries{{
        {storage::DiagnosticStorageError::Case::unavailable, "unavailable"},
        {storage::DiagnosticStorageError::Case::busy, "busy"},
        {storage::DiagnosticStorageError::Case::unsafe, "unsafe"},
        {storage::DiagnosticStorageError::Case::capacity, "capacity"},
        {storage::DiagnosticStorageError::Case::invalidSegment, "invalidSegment"},
        {storage::DiagnosticStorageError::Case::cancelled, "cancelled"},
        {storage::DiagnosticStorageError::Case::io, "io"},
        {storage::DiagnosticStorageError::Case::timedOut, "timedOut"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

inline std::string_view toString(DiagnosticStorageError::Case code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
