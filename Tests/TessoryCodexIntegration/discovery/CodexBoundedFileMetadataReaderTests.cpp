// The bounded reader: its path rule, links that leave the bundle, special
// files, the byte limit, and files changed between the look and the read.

#include "TessoryCodexIntegration/discovery/CodexDiscoveryTestSupport.hpp"

#include "TessoryCodexIntegration/discovery/CodexBoundedFileMetadataReader.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;
using Error = CodexMetadataReadError;
namespace fs = std::filesystem;

// Folds a result into one word, so a table can hold either outcome in a single string column:
// success gives "bytes", and an error gives its raw name, such as "missing". The content of a
// successful read has to be compared separately.
std::string describe(const platform::Expected<platform::Bytes, Error>& result) {
    return result ? "bytes" : std::string(platform::toRaw(result.error()));
}

// The root need not exist, which lets callers ask for a bundle that was removed or never written.
CodexMetadataCandidate infoCandidate(const fs::path& bundle, std::string relativePath = "Contents/Info.plist") {
    return CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, bundle, std::move(relativePath));
}

TEST(CodexBoundedFileMetadataReaderTests, RelativePathRule) {
    // The length limit shows in the pair of 128 and 129 bytes. A leading dot in a name is
    // accepted, as in ".Info.plist", while a piece that is only "." or ".." is not. A backslash or
    // a tilde is refused wherever it stands.
    const struct {
        std::string path;
        bool valid;
    } cases[] = {
        {"Contents/Info.plist", true},
        {"plugin.json", true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {"/Contents/Info.plist", false},
        {"Contents//Info.plist", false},
        {"Contents/", false},
        {"./Contents/Info.plist", false},
        {"Contents/../Info.plist", false},
        {"Contents/.", false},
        {"Contents\\Info.plist", false},
        {"~/Info.plist", false},
        {"Contents/Info~.plist", false},
        {"Contents/.Info.plist", true},
    };
    const CodexBoundedFileMetadataReader reader;
    TemporaryDirectory folder("codex-reader");
    for (const auto& entry : cases) {
        EXPECT_EQ(CodexBoundedFileMetadataReader::isValidRelativePath(entry.path), entry.valid) << entry.path;
        // Refused paths also go through read. The folder is empty, so a reader that searched
        // before applying the rule would report something like "missing" instead of
        // invalidRelativePath.
        if (!entry.valid) {
            const auto result = reader.read(infoCandidate(folder.path(), entry.path));
            EXPECT_EQ(describe(result), "invalidRelativePath") << entry.path;
        }
    }
}

TEST(CodexBoundedFileMetadataReaderTests, WhatLiesAtTheTarget) {
    TemporaryDirectory folder("codex-reader");
    const auto bundle = folder / "ChatGPT.app";
    const auto outside = folder / "outside";
    fs::create_directories(bundle / "Contents");
    fs::create_directories(outside);
    // This file is readable and well within the limit, so the escape rows fail because of where
    // the link leads and not because of what it leads to.
    writeFixtureFile(outside / "Info.plist", "outside");

    const struct {
        const char* name;
        // Runs against a bundle that holds only an empty Contents folder, and puts the thing under
        // test in place.
        std::function<void()> arrange;
        std::string expected;
        std::string bytes;
    } cases[] = {
        {"a plain file", [&] { writeFixtureFile(bundle / "Contents/Info.plist", "plist"); }, "bytes", "plist"},
        {"nothing there", [] {}, "missing", ""},
        {"a link leaving the bundle",
         [&] { fs::create_symlink(outside / "Info.plist", bundle / "Contents/Info.plist"); }, "pathEscape", ""},
        {"a relative link leaving the bundle",
         [&] { fs::create_symlink("../../outside/Info.plist", bundle / "Contents/Info.plist"); }, "pathEscape", ""},
        {"a dangling link leaving the bundle",
         [&] { fs::create_symlink(outside / "absent", bundle / "Contents/Info.plist"); }, "pathEscape", ""},
        {"a dangling link inside the bundle",
         [&] { fs::create_symlink(bundle / "absent", bundle / "Contents/Info.plist"); }, "missing", ""},
        {"a link loop",
         [&] {
             // The two links name each other, so resolving either one does not end at a file. The
             // expected answer is pathEscape, unlike the dangling link inside the bundle, which
             // counts as missing.
             fs::create_symlink("Loop.plist", bundle / "Contents/Info.plist");
             fs::create_symlink("Info.plist", bundle / "Contents/Loop.plist");
         },
         "pathEscape", ""},
        {"a folder on the way leaving the bundle",
         [&] {
             // Plain remove deletes a folder only when it is empty, which holds here because the
             // loop has just recreated Contents. The name must be free before the link can take
             // it.
             fs::remove(bundle / "Contents");
             fs::create_directory_symlink(outside, bundle / "Contents");
         },
         "pathEscape", ""},
        {"a link staying inside the bundle",
         [&] {
             // The link text is relative, so it resolves against Contents, the folder holding the
             // link, and stays within the root.
             writeFixtureFile(bundle / "Contents/Real.plist", "inner");
             fs::create_symlink("Real.plist", bundle / "Contents/Info.plist");
         },
         "bytes", "inner"},
        {"a folder", [&] { fs::create_directory(bundle / "Contents/Info.plist"); }, "notRegularFile", ""},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo((bundle / "Contents/Info.plist").c_str(), 0600), 0); }, "notRegularFile",
         ""},
        {"exactly the limit", [&] { writeFixtureFile(bundle / "Contents/Info.plist", std::string(65536, 'x')); },
         "bytes", std::string(65536, 'x')},
        {"one byte past the limit", [&] { writeFixtureFile(bundle / "Contents/Info.plist", std::string(65537, 'x')); },
         "oversized", ""},
        {"an empty file", [&] { writeFixtureFile(bundle / "Contents/Info.plist", ""); }, "bytes", ""},
    };
    const CodexBoundedFileMetadataReader reader;
    for (const auto& entry : cases) {
        // Deletes links themselves and not what they point to, so the outside folder survives the
        // row that turns Contents into a link to it.
        fs::remove_all(bundle);
        fs::create_directories(bundle / "Contents");
        entry.arrange();
        const auto result = reader.read(infoCandidate(bundle));
        EXPECT_EQ(describe(result), entry.expected) << entry.name;
        // The bytes column has meaning only for rows that succeed. An empty file is one of these:
        // it gives zero bytes and no error.
        if (result) {
            EXPECT_EQ(platform::toString(*result), entry.bytes) << entry.name;
        }
    }

    // A root that is itself a link to a bundle is followed as the root.
    fs::remove_all(bundle);
    writeHostBundleBytes(folder / "Real.app", "real");
    fs::create_directory_symlink(folder / "Real.app", bundle);
    const auto linked = reader.read(infoCandidate(bundle));
    ASSERT_TRUE(linked) << describe(linked);
    EXPECT_EQ(platform::toString(*linked), "real");
    // A root given with "." and ".." pieces is read in its standard form.
    EXPECT_TRUE(reader.read(infoCandidate(folder / "x" / ".." / "Real.app" / ".")));
    // A root that does not exist: the file is missing.
    EXPECT_EQ(describe(reader.read(infoCandidate(folder / "Absent.app"))), "missing");
}

// The function given to the reader runs after the file was looked at and before it is read, so
// each row can alter the file at exactly that point.
TEST(CodexBoundedFileMetadataReaderTests, FileChangedBetweenTheLookAndTheRead) {
    TemporaryDirectory folder("codex-reader");
    const auto bundle = folder / "Codex.app";
    const auto outside = folder / "outside";
    fs::create_directories(outside);
    writeFixtureFile(outside / "Info.plist", "outside");
    // Computed on each call because the bundle is rebuilt for each row. It resolves links in the
    // path of the temporary folder too, since the reader passes on a resolved path.
    const auto target = [&] { return fs::canonical(bundle) / "Contents/Info.plist"; };

    const struct {
        const char* name;
        // Sizes start at 65000 bytes. Adding 65536 gives 130536, past the limit of 65536, while
        // adding "more" gives 65004, still inside it. Both are "unreadable" and not "oversized",
        // because the file no longer matches what the look saw.
        std::function<void(const fs::path&)> change;
        std::string expected;
    } cases[] = {
        {"grows past the limit",
         [](const fs::path& file) { std::ofstream(file, std::ios::app | std::ios::binary) << std::string(65536, 'y'); },
         "unreadable"},
        {"grows within the limit",
         [](const fs::path& file) { std::ofstream(file, std::ios::app | std::ios::binary) << "more"; }, "unreadable"},
        {"replaced by a link leaving the bundle",
         [&](const fs::path& file) {
             fs::remove(file);
             fs::create_symlink(outside / "Info.plist", file);
         },
         "pathEscape"},
        {"its folder replaced by a link leaving the bundle",
         [&](const fs::path& file) {
             // The outside folder has its own Info.plist, so the old path still leads to a real
             // file after the swap. Only a check made after the look can notice that it now lies
             // elsewhere.
             fs::remove_all(file.parent_path());
             fs::create_directory_symlink(outside, file.parent_path());
         },
         "pathEscape"},
        {"replaced by another file",
         [](const fs::path& file) {
             // The new file is regular, small and in the right place, so what gives it away is
             // that it differs from the file seen by the look.
             fs::remove(file);
             writeFixtureFile(file, "other");
         },
         "unreadable"},
        {"removed", [](const fs::path& file) { fs::remove(file); }, "missing"},
        {"replaced by a FIFO",
         [](const fs::path& file) {
             // Opening a FIFO for reading normally blocks until a writer appears. There is no
             // writer here, so a plain blocking open would hang the test.
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "unreadable"},
    };
    for (const auto& entry : cases) {
        fs::remove_all(bundle);
        writeHostBundleBytes(bundle, std::string(65000, 'x'));
        int calls = 0;
        const CodexBoundedFileMetadataReader reader([&](const fs::path& file) {
            ++calls;
            // Must come before the change: target() needs the bundle to exist, and the expected
            // path is the one valid at the time of the look.
            EXPECT_EQ(file, target()) << entry.name;
            entry.change(file);
        });
        EXPECT_EQ(describe(reader.read(infoCandidate(bundle))), entry.expected) << entry.name;
        // Proves that the hook ran, so no row passes without its change, and that the reader does
        // not go back for a second try.
        EXPECT_EQ(calls, 1) << entry.name;
    }
}

} // namespace
} // namespace tessory::codexintegration
