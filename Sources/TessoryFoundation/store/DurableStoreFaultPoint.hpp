#pragma once
// Failure injection for the record store's crash tests; the application never
// sets one. Each case is also reachable through the platform's faultPoint():
// the store calls faultPoint(durableStoreFaultPointName(point)) at the step
// where the case acts, so a FaultHandler can throw there or end the process.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <string_view>

namespace tessory::foundation {

enum class DurableStoreFaultPoint {
    // Saves of existing records, migration commits and consent migrations stop
    // with simulatedFailure just before the backup is written.
    beforeBackupCommit,
    // The same operations stop after the backup and before the primary is
    // written; a save of a new record stops before its only write.
    beforePrimaryCommit,
    // Every atomic write fails at once with ioFailure(28), before any temporary file.
    noSpaceBeforeTemporaryWrite,
    // Every atomic write fails at once with ioFailure(13), before any temporary file.
    permissionDeniedBeforeTemporaryWrite,
    // Every atomic write fills and flushes its temporary file, then stops with
    // simulatedFailure; the temporary file is removed, the target untouched.
    interruptedAfterTemporarySync,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::DurableStoreFaultPoint> {
    static constexpr std::array<std::pair<foundation::DurableStoreFaultPoint, std::string_view>, 5> entries{{
        {foundation::DurableStoreFaultPoint::beforeBackupCommit, "beforeBackupCommit"},
        {foundation::DurableStoreFaultPoint::beforePrimaryCommit, "beforePrimaryCommit"},
        {foundation::DurableStoreFaultPoint::noSpaceBeforeTemporaryWrite, "noSpaceBeforeTemporaryWrite"},
        {foundation::DurableStoreFaultPoint::permissionDeniedBeforeTemporaryWrite,
         "permissionDeniedBeforeTemporaryWrite"},
        {foundation::DurableStoreFaultPoint::interruptedAfterTemporarySync, "interruptedAfterTemporarySync"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// The platform fault point names of the store's steps.
namespace DurableStoreFaultPointNames {
inline constexpr std::string_view beforeBackupCommit = "LocalFilePersistenceStore.beforeBackupCommit";
inline constexpr std::string_view beforePrimaryCommit = "LocalFilePersistenceStore.beforePrimaryCommit";
inline constexpr std::string_view beforeTemporaryWrite = "LocalFilePersistenceStore.beforeTemporaryWrite";
inline constexpr std::string_view afterTemporarySync = "LocalFilePersistenceStore.afterTemporarySync";
// After a rename moved a file into place, before its mode is set and the
// directory flushed: the file is complete, the write not yet reported.
inline constexpr std::string_view afterRename = "LocalFilePersistenceStore.afterRename";
// The backup made by a second name for the old primary: before the file's
// flush, the link and the rename over the backup (the primary's write
// flushes the folder for both).
inline constexpr std::string_view backupFlush = "LocalFilePersistenceStore.backupFlush";
inline constexpr std::string_view backupLink = "LocalFilePersistenceStore.backupLink";
inline constexpr std::string_view backupRename = "LocalFilePersistenceStore.backupRename";
} // namespace DurableStoreFaultPointNames

// The platform fault point at which a case acts (both "before temporary write"
// cases share one step).
constexpr std::string_view durableStoreFaultPointName(DurableStoreFaultPoint point) {
    switch (point) {
    case DurableStoreFaultPoint::beforeBackupCommit: return DurableStoreFaultPointNames::beforeBackupCommit;
    case DurableStoreFaultPoint::beforePrimaryCommit: return DurableStoreFaultPointNames::beforePrimaryCommit;
    case DurableStoreFaultPoint::noSpaceBeforeTemporaryWrite:
    case DurableStoreFaultPoint::permissionDeniedBeforeTemporaryWrite:
        return DurableStoreFaultPointNames::beforeTemporaryWrite;
    case DurableStoreFaultPoint::interruptedAfterTemporarySync: return DurableStoreFaultPointNames::afterTemporarySync;
    }
    return {};
}

} // namespace tessory::foundation
