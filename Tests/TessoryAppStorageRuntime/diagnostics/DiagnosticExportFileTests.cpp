// The export file: its suggested name, the range summary, and the publication
// that never overwrites and says whether anything reached the destination.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExport.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/acl.h>
#include <sys/stat.h>

#include <functional>

namespace tessory::storage {
namespace {

using Code = DiagnosticExportWriteError::Case;

// The 150,000 bytes follow a pattern that repeats every 256 positions, because multiplying by the
// odd number 7 visits each byte value once per cycle. Index 37 gives 259, stored as 3. A truncated
// or shifted copy therefore differs from the original.
DiagnosticExport sampleExport() {
    DiagnosticExport result;
    result.bytes = platform::Bytes(150'000);
    for (std::size_t index = 0; index < result.bytes.size(); ++index) {
        result.bytes[index] = static_cast<std::uint8_t>(index * 7);
    }
    return result;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. Dot
// files are listed too, which lets an exact comparison reveal a leftover temporary file.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Turns the expected exception into a value. A write that succeeds is recorded as a failure here,
// and the case returned afterwards is just a filler. Other exception types pass through and fail
// the calling test.
Code writeError(const DiagnosticExport& result, const std::filesystem::path& destination) {
    try {
        result.writeNewFile(destination);
    } catch (const DiagnosticExportWriteError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "written";
    return Code::notPublished;
}

// Member order matters: path is built from folder, so folder has to be declared first. The
// explicit mode 0700 removes the influence of the umask, since a folder open to others is refused
// as a destination.
struct ExportFolder {
    ExportFolder() : folder("tessory-export"), path(folder.path() / "Exports") {
        std::filesystem::create_directory(path);
        ::chmod(path.c_str(), 0700);
    }
    tessory::testing::TemporaryDirectory folder;
    std::filesystem::path path;
};

TEST(DiagnosticExportFile, SuggestsANameInUtc) {
    const auto identifier = *platform::Uuid::parseCanonical("12345678-9ABC-4DEF-8123-456789ABCDEF");
    // 2024-02-29 23:59:58.900 UTC
    const platform::WallTime date(std::chrono::milliseconds(1'709'251'198'900));
    // The 900 milliseconds are cut off, not rounded up, so the time reads 235958 and the date
    // stays on the leap day.
    EXPECT_EQ(DiagnosticExport::suggestedFilename(date, identifier),
              "Tessory-Diagnostics-20240229-235958-12345678-9ABC-4DEF-8123-456789ABCDEF.zip");
}

TEST(DiagnosticExportFile, SummarisesTheCoveredRange) {
    // One missing bound is enough for the empty text, even though the other bound is 5. The gap
    // note is still appended when the flag is set.
    EXPECT_EQ(DiagnosticExport::coverageRangeSummary(std::nullopt, 5, false, "en_US", "Empty", "Gaps"), "Empty");
    EXPECT_EQ(DiagnosticExport::coverageRangeSummary(std::nullopt, std::nullopt, true, "en_US", "Empty", "Gaps"),
              "Empty \u00B7 Gaps");
    // The bounds lie 3,599,100 ms apart, so the range runs from 23:59:58 on 29 February to
    // 00:59:58 on 1 March in UTC. Another time zone could move both dates, which is why it is
    // passed explicitly.
    const auto text = DiagnosticExport::coverageRangeSummary(1'709'251'198'900, 1'709'254'798'000, true, "en_US",
                                                             "Empty", "Gaps", "UTC");
    EXPECT_EQ(text.substr(0, text.find(" \u2013 ")).substr(0, 7), "2/29/24");
    // The character before PM is a narrow no-break space, so searching with an ordinary space
    // would not match.
    EXPECT_NE(text.find("11:59:58\u202FPM"), std::string::npos) << text;
    EXPECT_NE(text.find(" \u2013 3/1/24"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" \u00B7 Gaps")) << text;
}

TEST(DiagnosticExportFile, WritesANewPrivateFile) {
    ExportFolder exports;
    const auto result = sampleExport();
    const auto destination = exports.path / "diagnostics.zip";
    result.writeNewFile(destination);
    EXPECT_EQ(tessory::testing::readFixtureFile(destination), platform::toString(result.bytes));
    struct stat status {};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    // The mask drops the file type bits that stat also returns in st_mode. What remains must be
    // read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // An exact list also proves that no temporary file stays beside the published one.
    EXPECT_EQ(namesIn(exports.path), std::vector<std::string>{"diagnostics.zip"});
    // Writing the same value again elsewhere works; over an existing file it does not.
    result.writeNewFile(exports.path / "again.zip");
    // The second export has different bytes, so an overwrite would show up when the destination is
    // read again below.
    const DiagnosticExport other{platform::toBytes("other"), 0, {}, {}, false, 0};
    EXPECT_EQ(writeError(other, destination), Code::destinationExists);
    EXPECT_EQ(tessory::testing::readFixtureFile(destination), platform::toString(result.bytes));
    EXPECT_EQ(namesIn(exports.path), (std::vector<std::string>{"again.zip", "diagnostics.zip"}));
}

TEST(DiagnosticExportFile, RefusesUnsafeDestinations) {
    ExportFolder exports;
    const auto result = sampleExport();
    // The explicit length 3 keeps the NUL inside the name; a plain literal would end there and
    // become "a". The 256-byte name is one byte over the usual limit of 255 for a path component.
    const std::vector<std::string> names = {"..", std::string("a\0b", 3), std::string(256, 'x')};
    for (const auto& name : names) {
        EXPECT_EQ(writeError(result, exports.path / name), Code::notPublished);
    }
    EXPECT_EQ(writeError(result, "relative.zip"), Code::notPublished);
    EXPECT_EQ(writeError(result, exports.path / "missing" / "file.zip"), Code::notPublished);
    // A folder others may write to is not a safe place for it either.
    ::chmod(exports.path.c_str(), 0777);
    EXPECT_EQ(writeError(result, exports.path / "open.zip"), Code::notPublished);
    // Checked once for all the refusals above, so it has to come before the successful write
    // below.
    EXPECT_TRUE(namesIn(exports.path).empty());
    ::chmod(exports.path.c_str(), 0700);
    // The longest accepted name also shows that the writer does not depend on lengthening the
    // destination name for a temporary file. The folder must be back at 0700 first.
    EXPECT_NO_THROW(result.writeNewFile(exports.path / std::string(255, 'x')));
}

// Runs an action the first time a named fault point is reached.
class ActAtFaultPoint final : public platform::FaultHandler {
public:
    ActAtFaultPoint(std::string point, std::function<void()> action)
        : point_(std::move(point)), action_(std::move(action)) {}
    // The action is emptied before it is called, so reaching the same point again, even from
    // inside the action, does nothing.
    void reached(std::string_view name) override {
        if (name == point_ && action_) std::exchange(action_, nullptr)();
    }

private:
    std::string point_;
    std::function<void()> action_;
};

TEST(DiagnosticExportFile, AFolderWhoseAccessListChangesIsNotPublishedTo) {
    ExportFolder exports;
    // The folder is still private when the write starts, and access is granted only at the flush
    // point. The refusal thus depends on a check made after that point, not just on one at the
    // beginning.
    ActAtFaultPoint grant("diagnosticExport.flush", [&] {
        // A list that names a user must also carry a mask entry. Here user 65534 gets read and
        // search access while the owning group and others keep none.
        acl_t list = acl_from_text("u::rwx,g::---,o::---,u:65534:r-x,m::r-x");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(acl_set_file(exports.path.c_str(), ACL_TYPE_ACCESS, list), 0);
        acl_free(list);
    });
    platform::ScopedFaultHandler installed(grant);
    EXPECT_EQ(writeError(sampleExport(), exports.path / "acl.zip"), Code::notPublished);
    EXPECT_TRUE(namesIn(exports.path).empty());
}

TEST(DiagnosticExportFile, AFailureAfterTheRenameIsUnconfirmed) {
    ExportFolder exports;
    // At this point the file already has its final name, so the error cannot claim that nothing
    // was published. The listing below confirms that the complete name is visible.
    tessory::testing::FailAtFaultPoint failure(tessory::testing::CrashPoint::named("diagnosticExport.flushDirectory"));
    platform::ScopedFaultHandler installed(failure);
    EXPECT_EQ(writeError(sampleExport(), exports.path / "late.zip"), Code::publicationUnconfirmed);
    EXPECT_EQ(namesIn(exports.path), std::vector<std::string>{"late.zip"});
}

TEST(DiagnosticExportFile, AFailureBeforeTheRenameLeavesNothing) {
    // Each point gets its own folder and handler, so a leftover from one round cannot hide in or
    // disturb the next. The trace names the point in a failure message.
    for (const char* point : {"diagnosticExport.write", "diagnosticExport.flush", "posixRename.noReplace"}) {
        SCOPED_TRACE(point);
        ExportFolder exports;
        tessory::testing::FailAtFaultPoint failure(tessory::testing::CrashPoint::named(point));
        platform::ScopedFaultHandler installed(failure);
        EXPECT_EQ(writeError(sampleExport(), exports.path / "early.zip"), Code::notPublished);
        EXPECT_TRUE(namesIn(exports.path).empty());
    }
}

} // namespace
} // namespace tessory::storage
