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

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DiagnosticStorageErrorCase> {
    static constexpr std::array<std::pair<storage::DiagnosticStorageErrorCase, std::string_view>, 8> entries{{
        {storage::DiagnosticStorageErrorCase::unavailable, "unavailable"},
        {storage::DiagnosticStorageErrorCase::busy, "busy"},
        {storage::DiagnosticStorageErrorCase::unsafe, "unsafe"},
        {storage::DiagnosticStorageErrorCase::capacity, "capacity"},
        {storage::DiagnosticStorageErrorCase::invalidSegment, "invalidSegment"},
        {storage::DiagnosticStorageErrorCase::cancelled, "cancelled"},
        {storage::DiagnosticStorageErrorCase::io, "io"},
        {storage::DiagnosticStorageErrorCase::timedOut, "timedOut"},
    }};
};

namespace tessory::storage {

class DiagnosticStorageError : public platform::CaseError<DiagnosticStorageErrorCase, std::runtime_error> {
public:
    explicit DiagnosticStorageError(Case code);
};

inline std::string_view toString(DiagnosticStorageError::Case code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
