// Writers that show the simulation itself: a record replaced the right way and
// the wrong way (renamed before its bytes were flushed, or never flushed in its
// folder), and one operation of each kind the recorder logs.

#include "PowerLossScenario.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;

const std::string kOldRecord = "old record, whole";
// Its first 17 bytes, as many as the old record has, still differ from the old record, so a
// cut-off or mixed file matches neither text.
const std::string kNewRecord = "new record, whole and longer";

void check(bool succeeded, const char* what) {
    if (!succeeded) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(errno));
}

// Only flushThenRename keeps the promise checkRecord tests. With renameThenFlush the new name can
// reach the disk before the bytes do; with neverFlushFolder the rename itself can be lost after
// the writer returned.
enum class Order { flushThenRename, renameThenFlush, neverFlushFolder };

void replaceRecord(const fs::path& root, Order order) {
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(folder >= 0, "open folder");
    // O_EXCL makes a leftover "record.tmp" an error, so the writer needs a folder without one.
    const int file = ::openat(folder, "record.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    check(file >= 0, "create");
    // A short write counts as a failure too, since the record must be whole before it is renamed.
    check(::write(file, kNewRecord.data(), kNewRecord.size()) == static_cast<ssize_t>(kNewRecord.size()), "write");
    if (order != Order::renameThenFlush) check(::fsync(file) == 0, "fsync");
    check(::renameat(folder, "record.tmp", folder, "record") == 0, "rename");
    if (order == Order::renameThenFlush) check(::fsync(file) == 0, "fsync");
    // Flushing the file does not secure its name: the rename is an entry of the folder and needs
    // the folder's own fsync.
    if (order != Order::neverFlushFolder) check(::fsync(folder) == 0, "fsync folder");
    ::close(file);
    ::close(folder);
}

// While the writer runs, either whole record is right; once it has returned, only the new one is.
// An empty or partial record is wrong at every moment.
std::string checkRecord(const fs::path& root, const PowerLossMoment& moment) {
    const std::string record = readFixtureFile(root / "record");
    if (moment.returned) return expectOneOf("record", record, {kNewRecord});
    return expectOneOf("record", record, {kOldRecord, kNewRecord});
}

// The order is captured by value because the scenario is run long after this call has ended.
PowerLossScenario recordWriter(const std::string& name, Order order) {
    return {
        .name = name,
        .backing = Backing::temporary,
        .setup = [](const fs::path& root) { writeFixtureFile(root / "record", kOldRecord); },
        .act = [order](const fs::path& root) { replaceRecord(root, order); },
        .check = checkRecord,
    };
}

// One of every logged kind, ending with everything flushed.
void everyKind(const fs::path& root) {
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(folder >= 0, "open folder");
    check(::mkdirat(folder, "sub", 0700) == 0, "mkdirat");
    const int file = ::openat(folder, "sub/a", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    check(file >= 0, "create");
    check(::pwrite(file, "0123456789", 10, 0) == 10, "pwrite");
    // Leaves "0123" of the ten bytes, the text checkEveryKind expects under both names.
    check(::ftruncate(file, 4) == 0, "ftruncate");
    check(::fdatasync(file) == 0, "fdatasync");
    check(::linkat(folder, "sub/a", folder, "b", 0) == 0, "linkat");
    // The exchange puts the new file under "existing" and the old "before" under "b", so the
    // unlink below removes the old content and not the new.
    check(::renameat2(folder, "b", folder, "existing", RENAME_EXCHANGE) == 0, "renameat2");
    check(::unlinkat(folder, "b", 0) == 0, "unlinkat");
    check(std::rename((root / "existing").c_str(), (root / "c").c_str()) == 0, "rename");
    check(::fchmod(file, 0640) == 0, "fchmod");
    const int sub = ::openat(folder, "sub", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(sub >= 0, "open sub");
    // Each folder is flushed for its own entries: "sub" for the name "a", the root for "sub", "c"
    // and the names that went away.
    check(::fsync(sub) == 0, "fsync sub");
    check(::fsync(folder) == 0, "fsync folder");
    ::close(sub);
    ::close(file);
    ::close(folder);
}

std::string checkEveryKind(const fs::path& root, const PowerLossMoment& moment) {
    // The states between the operations are not judged, only the end result.
    if (!moment.returned) return {};
    std::string failure = expectOneOf("c", readFixtureFile(root / "c"), {"0123"});
    if (failure.empty()) failure = expectOneOf("sub/a", readFixtureFile(root / "sub/a"), {"0123"});
    struct stat status {};
    // Two links are right: "sub/a" and "c", which is the name "b" after the exchange and the
    // rename. The later test of the mode relies on this stat having succeeded, which an empty
    // failure guarantees.
    if (failure.empty() && (::stat((root / "c").c_str(), &status) != 0 || status.st_nlink != 2)) {
        failure = "c and sub/a are not one file";
    }
    // The mask drops the file type bits and leaves the permissions to compare.
    if (failure.empty() && (status.st_mode & 07777) != 0640) failure = "mode not kept";
    if (failure.empty() && fs::exists(root / "existing")) failure = "existing still there";
    return failure;
}

} // namespace

std::vector<PowerLossScenario> recorderScenarios() {
    return {
        recordWriter("recordFlushedThenRenamed", Order::flushThenRename),
        recordWriter("wrongRecordRenamedBeforeFlush", Order::renameThenFlush),
        recordWriter("wrongRecordFolderNeverFlushed", Order::neverFlushFolder),
        {
            .name = "recorderEveryKind",
            .backing = Backing::temporary,
            .setup = [](const fs::path& root) { writeFixtureFile(root / "existing", "before"); },
            .act = everyKind,
            .check = checkEveryKind,
        },
    };
}

} // namespace tessory::testing
