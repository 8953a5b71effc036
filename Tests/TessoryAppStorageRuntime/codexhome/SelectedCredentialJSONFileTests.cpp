/*
 * Runs the reader of one chosen credential file against real files: what it returns, and which
 * refusal it gives for a bad path, an oversized file, an unsafe link, owner or mode, a change
 * during the read, or bytes that are not UTF-8. Tests build their entries below the fixture's
 * private temporary folder and call read or capture, and refusalOf turns the thrown error into a
 * case to compare. Where one test goes through several unsafe states, it undoes one before making
 * the next, so that a refusal has a single cause.
 */
#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/SelectedCredentialJSONFile.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using SelectedCredentialJSONFileCode = SelectedCredentialJSONFileError::Case;
using namespace storage::testing;
namespace Selected = SelectedCredentialJSONFile;

SelectedCredentialJSONFileCode refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SelectedCredentialJSONFileError& error) {
        return error.errorCase();
    }
    // The value returned below is only a filler: the failure recorded here fails the test even
    // where the caller expects unsafePath. Exceptions of another type are not caught and reach
    // gtest.
    ADD_FAILURE() << "no refusal";
    return SelectedCredentialJSONFileCode::unsafePath;
}

// The reader refuses folders writable by others, which "/tmp" is; these tests
// work below a folder whose whole chain is closed to others, made for the run.
class SelectedCredentialJSONFileTests : public ::testing::Test {
protected:
    void SetUp() override { makeDirectory(folder / "Downloads", 0755); }
    std::filesystem::path file() const { return folder / "Downloads" / "auth.json"; }

    tessory::testing::TemporaryDirectory temporary{"tessory-selected", tessory::testing::Backing::privateChain};
    // Refers into `temporary`, so it must stay declared after it: members are initialised in
    // declaration order.
    const std::filesystem::path& folder = temporary.path();
};

TEST_F(SelectedCredentialJSONFileTests, ReadsAFileAlongAProvenPath) {
    writeFile(file(), R"({"tokens":{}})", 0644);
    EXPECT_EQ(Selected::read(file(), Selected::kImportBound), R"({"tokens":{}})");
    // An empty file is a valid result, not a refusal; making sense of the content is left to the
    // caller.
    writeFile(file(), "", 0600);
    EXPECT_EQ(Selected::read(file(), Selected::kImportBound), "");
}

TEST_F(SelectedCredentialJSONFileTests, RefusesBadPathsBeforeOpening) {
    // Joining with operator/ does not normalise, so the "." and ".." components really reach the
    // reader.
    for (const auto& path : std::vector<std::string>{"relative/auth.json", "/", std::string(folder / ".." / "x"),
                                                     std::string(folder / "." / "x")}) {
        EXPECT_EQ(refusalOf([&] { Selected::read(path, 10); }), SelectedCredentialJSONFileCode::unsafePath) << path;
    }
    writeFile(file(), "{}");
    // The file itself is fine here, so the zero bound alone causes the refusal, and it counts as
    // unsafePath, not tooLarge.
    EXPECT_EQ(refusalOf([&] { Selected::read(file(), 0); }), SelectedCredentialJSONFileCode::unsafePath);
    // The explicit length 4 keeps the NUL and the "b" after it; without it the string would end at
    // "/a".
    EXPECT_EQ(refusalOf([&] { Selected::read(std::string("/a\0b", 4), 10); }), SelectedCredentialJSONFileCode::unsafePath);
}

TEST_F(SelectedCredentialJSONFileTests, BoundIsExact) {
    writeFile(file(), std::string(64, 'x'));
    EXPECT_EQ(Selected::read(file(), 64).size(), 64u);
    EXPECT_EQ(refusalOf([&] { Selected::read(file(), 63); }), SelectedCredentialJSONFileCode::tooLarge);
}

TEST_F(SelectedCredentialJSONFileTests, UnsafeObjectsOnThePath) {
    writeFile(folder / "Downloads" / "real.json", "{}");
    std::filesystem::create_symlink(folder / "Downloads" / "real.json", file());
    EXPECT_EQ(refusalOf([&] { Selected::read(file(), 100); }), SelectedCredentialJSONFileCode::unsafePath);
    // Removes the link itself, not its target, so "real.json" stays for the steps below.
    std::filesystem::remove(file());

    std::filesystem::create_directory_symlink(folder / "Downloads", folder / "Linked");
    EXPECT_EQ(refusalOf([&] { Selected::read(folder / "Linked" / "real.json", 100); }), SelectedCredentialJSONFileCode::unsafePath);

    // A second name raises the link count to 2, which makes even the original name unsafe until
    // "copy.json" is gone.
    std::filesystem::create_hard_link(folder / "Downloads" / "real.json", folder / "Downloads" / "copy.json");
    EXPECT_EQ(refusalOf([&] { Selected::read(folder / "Downloads" / "real.json", 100); }), SelectedCredentialJSONFileCode::unsafePath);
    std::filesystem::remove(folder / "Downloads" / "copy.json");

    giveToSharedGroup(folder / "Downloads" / "real.json");
    setMode(folder / "Downloads" / "real.json", 0620);
    EXPECT_EQ(refusalOf([&] { Selected::read(folder / "Downloads" / "real.json", 100); }), SelectedCredentialJSONFileCode::unsafePath);
    setMode(folder / "Downloads" / "real.json", 0600);

    setMode(folder / "Downloads", 0757);
    EXPECT_EQ(refusalOf([&] { Selected::read(folder / "Downloads" / "real.json", 100); }), SelectedCredentialJSONFileCode::unsafePath);
    setMode(folder / "Downloads", 0755);

    if (canChangeOwner()) {
        giveToOtherUser(folder / "Downloads" / "real.json");
        EXPECT_EQ(refusalOf([&] { Selected::read(folder / "Downloads" / "real.json", 100); }), SelectedCredentialJSONFileCode::unsafePath);
        // Root gets the file back first, so that the folder's foreign owner is the only thing left
        // to refuse.
        ASSERT_EQ(::lchown((folder / "Downloads" / "real.json").c_str(), 0, 0), 0);
        giveToOtherUser(folder / "Downloads");
        EXPECT_EQ(refusalOf([&] { Selected::read(folder / "Downloads" / "real.json", 100); }), SelectedCredentialJSONFileCode::unsafePath);
    }
}

TEST_F(SelectedCredentialJSONFileTests, AccessControlEntries) {
    writeFile(file(), "{}");
    if (!setAcl(file(), "u::rw-,u:65534:r--,g::---,m::r--,o::---")) GTEST_SKIP() << "no ACL support";
    EXPECT_EQ(Selected::read(file(), 100), "{}"); // another user may read
    // The mask must grant write as well: an entry of rw- under a mask of r-- would give the named
    // user read only.
    ASSERT_TRUE(setAcl(file(), "u::rw-,u:65534:rw-,g::---,m::rw-,o::---"));
    EXPECT_EQ(refusalOf([&] { Selected::read(file(), 100); }), SelectedCredentialJSONFileCode::unsafePath);
}

TEST_F(SelectedCredentialJSONFileTests, ChangesDuringTheReadAreNoticed) {
    writeFile(file(), R"({"a":1})");
    // The first row grows the file from 7 to 8 bytes. The others leave the same 7 bytes at the
    // same path, so comparing content or size alone would miss them.
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"rewritten", [&] { writeFile(file(), R"({"a":22})"); }},
        {"moved away",
         [&] {
             std::filesystem::rename(file(), folder / "Downloads" / "moved.json");
             writeFile(file(), R"({"a":1})");
         }},
        {"permission change", [&] { setMode(file(), 0400); }},
        {"folder replaced",
         [&] {
             std::filesystem::rename(folder / "Downloads", folder / "Old");
             makeDirectory(folder / "Downloads", 0755);
             writeFile(file(), R"({"a":1})");
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        std::error_code ignored;
        std::filesystem::remove_all(folder / "Old", ignored);
        std::filesystem::remove(folder / "Downloads" / "moved.json", ignored);
        writeFile(file(), R"({"a":1})");
        EXPECT_EQ(refusalOf([&] { Selected::capture(file(), 100, change); }), SelectedCredentialJSONFileCode::changed);
    }
    // The callback's own error passes unchanged.
    EXPECT_THROW(Selected::capture(file(), 100, [] { throw std::logic_error("gate"); }), std::logic_error);
}

TEST_F(SelectedCredentialJSONFileTests, ContentMustBeUtf8) {
    // 0xC3 opens a two-byte sequence, but 0x28 is "(" and no continuation byte. The 10 bytes are
    // well within the bound.
    writeFile(file(), std::string("{\"a\":\"\xc3\x28\"}"));
    EXPECT_EQ(refusalOf([&] { Selected::read(file(), 100); }), SelectedCredentialJSONFileCode::invalidUTF8);
}

} // namespace
} // namespace tessory::storage
