// What a dropped path becomes on a real file system: files, folders, links
// to them, and everything that must not enter the tray (dangling links,
// FIFOs, relative paths, files this user cannot read), and how a batch joins
// the tray.

#include "FileTray/reception/SurfaceTrayFileReception.hpp"

#include "TestSupport/SystemAccounts.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::filetray {
namespace {

namespace fs = std::filesystem;
using Case = SurfaceTrayDropState::Case;

// The temporary stream is closed at the end of the statement, so the text is on disk when the
// function returns.
void writeFile(const fs::path& path, const std::string& text = "x") { std::ofstream(path) << text; }

struct Folder {
    testing::TemporaryDirectory directory{"tessory-filetray"};
    // The temporary directory may itself lie behind a link. Resolved paths can be compared with
    // paths under the root only if the root is already canonical. It is also declared after the
    // directory, which must exist first.
    fs::path root = fs::canonical(directory.path());
    Folder() {
        writeFile(root / "notes.txt");
        writeFile(root / "a b%.png");
        fs::create_directory(root / "album");
        fs::create_symlink(root / "notes.txt", root / "link-to-notes");
        fs::create_symlink(root / "album", root / "link-to-album");
        // Nothing creates "gone", so this link has no target.
        fs::create_symlink(root / "gone", root / "dangling");
        ::mkfifo((root / "pipe").c_str(), 0600);
    }
};

TEST(SurfaceTrayFileReceptionResolve, GivesFilesAndFoldersByTheirResolvedPath) {
    Folder folder;
    const auto& root = folder.root;
    struct Row {
        // What the user dropped, as opposed to the path that the item must carry.
        fs::path dropped;
        fs::path resolved;
        std::string symbol;
    } rows[] = {
        {root / "notes.txt", root / "notes.txt", "doc"},
        {root / "album", root / "album", "folder"},
        {root / "link-to-notes", root / "notes.txt", "doc"},
        {root / "link-to-album", root / "album", "folder"},
        {root / "album" / ".." / "notes.txt", root / "notes.txt", "doc"},
        {root / "a b%.png", root / "a b%.png", "doc"},
    };
    for (const auto& row : rows) {
        const auto item = SurfaceTrayFileReception::resolve(row.dropped);
        ASSERT_TRUE(item) << row.dropped;
        EXPECT_EQ(item->shareURL, row.resolved) << row.dropped;
        // The name comes from the target: dropping "link-to-notes" gives an item called
        // "notes.txt".
        EXPECT_EQ(item->name, row.resolved.filename().string());
        EXPECT_EQ(item->thumbnailSymbol, row.symbol);
        // The id is built from the resolved path, with the form for a folder where the target is
        // one. A link and its target therefore get the same id.
        EXPECT_EQ(item->id, SurfaceTrayFileReception::fileURL(row.resolved, row.symbol == "folder"));
    }
}

TEST(SurfaceTrayFileReceptionResolve, RefusesWhatIsNotAReadableFileOrFolder) {
    Folder folder;
    const auto& root = folder.root;
    // "notes.txt" does exist in the folder, but a relative path does not say which folder is
    // meant, so it is refused. The file system's root is refused too, although it is a directory,
    // and so is an empty path.
    for (const auto& dropped : {root / "dangling", root / "pipe", root / "missing", fs::path("notes.txt"),
                                fs::path("/"), fs::path()}) {
        EXPECT_FALSE(SurfaceTrayFileReception::resolve(dropped)) << dropped;
    }
}

TEST(SurfaceTrayFileReceptionResolve, RefusesAFileThisUserCannotRead) {
    Folder folder;
    const auto secret = folder.root / "secret.txt";
    writeFile(secret);
    // These permissions replace the old ones, so no one but the owner may read the file.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    // Opens the directory to the other user. Otherwise the refusal could come from the directory
    // and would say nothing about the file's own permissions.
    fs::permissions(folder.directory.path(), fs::perms::all);
    const auto readable = folder.root / "notes.txt";
    // As another user (the tests run as root, who reads everything).
    const auto outcome = testing::runAs(testing::systemAccounts().privateGroup, [&] {
        // Failures are thrown, and the outcome of `runAs` carries them back to the expectation
        // below.
        if (SurfaceTrayFileReception::resolve(secret)) throw std::runtime_error("an unreadable file was taken");
        // The counter-check: this user does reach the folder and can read there, so the refusal
        // above is due to the one file.
        if (!SurfaceTrayFileReception::resolve(readable)) throw std::runtime_error("a readable file was refused");
    });
    EXPECT_EQ(outcome, testing::CheckOutcome::accepted);
}

TEST(SurfaceTrayFileReceptionFileURL, EncodesWhatAUrlPathCannotHold) {
    // The percent sign must be encoded as well, or a name holding "%20" could not be told from one
    // with a space.
    EXPECT_EQ(SurfaceTrayFileReception::fileURL("/home/u/a b%.png", false), "file:///home/u/a%20b%25.png");
    // A folder's URL ends in a slash, which a file's does not.
    EXPECT_EQ(SurfaceTrayFileReception::fileURL("/home/u/album", true), "file:///home/u/album/");
    // One Chinese character of three UTF-8 bytes becomes three escapes. "#" and "?" would
    // otherwise begin the fragment and the query and cut the path short.
    EXPECT_EQ(SurfaceTrayFileReception::fileURL("/home/u/\xE6\x96\x87#?", false), "file:///home/u/%E6%96%87%23%3F");
}

SurfaceTrayItem itemNamed(const std::string& name) {
    return {.id = "file:///f/" + name, .name = name, .thumbnailSymbol = "doc", .shareURL = fs::path("/f") / name};
}

TEST(SurfaceTrayFileReceptionMerge, AppendsNewItemsAndNamesTheOutcome) {
    const auto a = itemNamed("a"), b = itemNamed("b"), c = itemNamed("c");
    // An empty entry in a batch stands for a path that could not be resolved.
    const std::optional<SurfaceTrayItem> unreadable;
    struct Row {
        const char* what;
        // The batch is merged into `existing`; staged items keep their place and new ones follow
        // in the batch's order.
        SurfaceTrayFileReception::Batch batch;
        std::vector<SurfaceTrayItem> existing;
        std::vector<SurfaceTrayItem> items;
        SurfaceTrayDropState state;
    } rows[] = {
        {"all new", {b, c}, {a}, {a, b, c}, SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL)},
        {"a duplicate beside a new file", {a, b}, {a}, {a, b}, SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL)},
        {"only duplicates", {a}, {a}, {a}, SurfaceTrayDropState::of(Case::duplicate)},
        {"twice in one batch", {b, b}, {}, {b}, SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL)},
        {"one readable, two not", {unreadable, b, unreadable}, {a}, {a, b}, SurfaceTrayDropState::partial(2)},
        {"nothing readable", {unreadable, a}, {a}, {a}, SurfaceTrayDropState::of(Case::invalid)},
        {"empty batch", {}, {a}, {a}, SurfaceTrayDropState::of(Case::rejected)},
    };
    // The state depends on what was added. With a new item it is accepted, or partial when entries
    // were unreadable: two unreadable beside "b" give partial(2). With nothing added, an
    // unreadable entry makes it invalid even beside a duplicate, duplicates alone make it
    // duplicate, and an empty batch is rejected. Skipped duplicates beside a new file are not
    // reported.
    for (const auto& row : rows) {
        const auto receipt = SurfaceTrayFileReception::merge(row.batch, row.existing);
        EXPECT_EQ(receipt.items, row.items) << row.what;
        EXPECT_EQ(receipt.state, row.state) << row.what << ": " << caseName(receipt.state.value());
    }
}

} // namespace
} // namespace tessory::filetray
