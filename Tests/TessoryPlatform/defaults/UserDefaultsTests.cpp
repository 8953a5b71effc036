// User defaults suites: typed round trips through the file, visibility of other
// writers, failed flushes, and damaged or unreadable suite files.

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include "TestSupport/SystemAccounts.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace tessory::platform {
namespace {

using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;
using Value = UserDefaultsValue;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type: 0100600 becomes 0600. A failed lstat marks the test as failed and yields 0.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Each call to open() gives an independent object on the same file, which lets a test play several
// writers or check what really reached the disk. GoogleTest builds a new fixture for each test, so
// no suite file carries over. The folder does not exist at first: tests that place a file by hand
// create it themselves.
class UserDefaultsTests : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return directory_ / "config" / "tessory"; }
    std::unique_ptr<UserDefaults> open(const std::string& suite = "tessory.mac.stable") const {
        return std::make_unique<UserDefaults>(folder(), suite);
    }
    // Belongs to the default suite name only; a test that opens another suite must not look here
    // for its file.
    std::filesystem::path suiteFile() const { return folder() / "tessory.mac.stable.defaults.json"; }

    TemporaryDirectory directory_;
};

// The values are ones whose type or exact content plain JSON could blur: 7.0 must not come back as
// the integer 7, empty data must not become empty text, and 0.1 + 0.2 must keep the digits that
// set it apart from 0.3.
TEST_F(UserDefaultsTests, EveryTypeSurvivesTheFileWithItsType) {
    const std::vector<std::pair<std::string, Value>> cases{
        {"text", Value::string("zh-Hans ✓ \"quoted\" / slash")},
        {"empty text", Value::string("")},
        {"integer", Value::integer(std::numeric_limits<std::int64_t>::min())},
        {"integral double", Value::doubleValue(7.0)},
        {"negative zero", Value::doubleValue(-0.0)},
        {"fraction", Value::doubleValue(0.1 + 0.2)},
        {"huge double", Value::doubleValue(1e300)},
        {"true", Value::boolean(true)},
        {"false", Value::boolean(false)},
        {"data", Value::data(Bytes{0x00, 0xFF, 0x10, 0x80})},
        {"empty data", Value::data(Bytes{})},
        {"date", Value::date(SwiftDate{7.5e8 + 0.123456789})},
        {"empty array", Value::array({})},
        {"texts", Value::stringArray({"seat-a", "seat-b"})},
        {"nested",
         Value::dictionary({{"fill", Value::string("solid")},
                            {"list", Value::array({Value::integer(1), Value::boolean(true), Value::dictionary({})})}})},
    };
    {
        // The writer is gone before the reader opens, so what is compared below has come through
        // the file.
        auto writer = open();
        for (const auto& [key, value] : cases) writer->set(key, value);
    }
    auto reader = open();
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        const auto stored = reader->object(key);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(*stored == value);
        EXPECT_EQ(stored->type(), value.type());
    }
    // Compared without a tolerance: the stored text must carry enough digits to give back the same
    // double.
    EXPECT_EQ(reader->date("date")->secondsSinceReferenceDate, 7.5e8 + 0.123456789);
    EXPECT_EQ(reader->dictionaryRepresentation().size(), cases.size());
}

// A typed read answers nullopt when the stored type differs, even where conversion would lose
// nothing, as with the integer 1 read as a double. A caller therefore cannot tell a wrong type
// from a missing key by this result alone.
TEST_F(UserDefaultsTests, TypedReadsNeverConvert) {
    auto defaults = open();
    defaults->set("flag", Value::boolean(true));
    defaults->set("count", Value::integer(1));
    defaults->set("seconds", Value::doubleValue(1.0));
    defaults->set("name", Value::string("1"));
    defaults->set("bytes", Value::data(toBytes("1")));

    EXPECT_EQ(defaults->boolean("flag"), true);
    EXPECT_EQ(defaults->integer("flag"), std::nullopt);
    EXPECT_EQ(defaults->doubleValue("flag"), std::nullopt);
    EXPECT_EQ(defaults->boolean("count"), std::nullopt);
    EXPECT_EQ(defaults->doubleValue("count"), std::nullopt);
    EXPECT_EQ(defaults->integer("seconds"), std::nullopt);
    EXPECT_EQ(defaults->integer("name"), std::nullopt);
    EXPECT_EQ(defaults->string("bytes"), std::nullopt);
    EXPECT_EQ(defaults->stringArray("name"), std::nullopt);
    EXPECT_FALSE(Value::integer(1) == Value::doubleValue(1.0));
    EXPECT_FALSE(Value::integer(1) == Value::boolean(true));
}

TEST_F(UserDefaultsTests, TheFileIsTaggedJsonOnlyTheUserCanRead) {
    // With the umask at 0 the system removes no permission bits, so the 0600 and 0700 found below
    // must come from the code that creates the file and folder. The umask belongs to the whole
    // process, which is why it is put back right after the writes.
    const mode_t previous = ::umask(0);
    {
        auto defaults = open();
        defaults->set("b", Value::doubleValue(0.5));
        defaults->set("a", Value::integer(7));
        defaults->set("c", Value::date(SwiftDate{1.0}));
        defaults->set("d", Value::data(toBytes("hi")));
    }
    ::umask(previous);
    // The exact text is the format. Keys are sorted (b was set before a), each value sits under a
    // tag naming its type, whole doubles lose their fraction (the date 1.0 is written as 1), and
    // data is base64, so the two bytes of "hi" become aGk=.
    EXPECT_EQ(readFixtureFile(suiteFile()),
              R"({"format":"tessory.user-defaults.v1","values":{"a":{"integer":7},"b":{"double":0.5},)"
              R"("c":{"date":1},"d":{"data":"aGk="}}})");
    EXPECT_EQ(modeOf(suiteFile()), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);

    // Only the home folder is given here, so the path falls back to .config/tessory beneath it.
    const UserFolderEnvironment environment{"/home/someone", std::nullopt, std::nullopt};
    EXPECT_EQ(UserDefaults("tessory.mac", environment).filePath(),
              "/home/someone/.config/tessory/tessory.mac.defaults.json");
}

TEST_F(UserDefaultsTests, EveryReadSeesWhatAnotherWriterStoredLast) {
    auto reader = open();
    auto writer = open();
    // Reading before the file exists matters: the reader must not hold on to "no file" once the
    // writer has created one.
    EXPECT_EQ(reader->integer("counter"), std::nullopt);
    // Many quick replacements: each new file must be noticed, whatever inode
    // number and timestamp it gets.
    for (std::int64_t value = 0; value < 100; ++value) {
        // There is no synchronize between the write and the read, so set has to put the value on
        // disk before it returns.
        writer->set("counter", Value::integer(value));
        ASSERT_EQ(reader->integer("counter"), value);
    }
    writer->removeObject("counter");
    EXPECT_EQ(reader->integer("counter"), std::nullopt);
}

// A set merges its one key into what the file holds now. Were the first object to write out its
// cached values instead, y would vanish when z is stored.
TEST_F(UserDefaultsTests, AWriteKeepsTheKeysOtherWritersStored) {
    auto first = open();
    auto second = open();
    first->set("x", Value::integer(1));
    // This read makes the first object load the file while it holds only x.
    EXPECT_EQ(first->integer("x"), 1);
    second->set("y", Value::integer(2));
    first->set("z", Value::integer(3)); // first's cache predates y
    auto fresh = open();
    EXPECT_EQ(fresh->integer("x"), 1);
    EXPECT_EQ(fresh->integer("y"), 2);
    EXPECT_EQ(fresh->integer("z"), 3);
}

TEST_F(UserDefaultsTests, AChangeThatLeavesTheFileAsItIsWritesNothing) {
    // The inode number tells whether a write took place. A replacement is created beside the old
    // file and renamed over it, so the two exist together and cannot share a number.
    const auto inodeOf = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    // `before` tampers with the file between the first write and the change, and is null where
    // nothing needs tampering. The last two cases set an equal value and still expect a rewrite: a
    // file of mode 0644 or with a second hard link has to be replaced by a fresh private one.
    const struct {
        const char* name;
        std::function<void(UserDefaults&)> change;
        std::function<void(const std::filesystem::path&)> before;
        bool rewritten;
    } cases[] = {
        {"the same value again", [](UserDefaults& d) { d.set("kept", Value::integer(1)); }, nullptr, false},
        {"a key that is not there removed", [](UserDefaults& d) { d.removeObject("absent"); }, nullptr, false},
        {"another value", [](UserDefaults& d) { d.set("kept", Value::integer(2)); }, nullptr, true},
        {"the same value over a file others may read", [](UserDefaults& d) { d.set("kept", Value::integer(1)); },
         [](const std::filesystem::path& file) { ::chmod(file.c_str(), 0644); }, true},
        {"the same value over a file with a second name", [](UserDefaults& d) { d.set("kept", Value::integer(1)); },
         [this](const std::filesystem::path& file) { std::filesystem::create_hard_link(file, directory_ / "second"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        // The second link lies outside the suite folder, so it is removed separately; creating it
        // again over an existing one would throw.
        std::filesystem::remove(directory_ / "second");
        auto defaults = open();
        defaults->set("kept", Value::integer(1));
        if (c.before) c.before(suiteFile());
        const auto inode = inodeOf(suiteFile());
        c.change(*defaults);
        EXPECT_EQ(inodeOf(suiteFile()) != inode, c.rewritten);
        EXPECT_EQ(modeOf(suiteFile()), 0600u);
        EXPECT_TRUE(defaults->synchronize()) << "nothing is left pending";
        // The changed object and a fresh one must agree, which covers both the rewritten and the
        // untouched file.
        EXPECT_EQ(open()->integer("kept"), defaults->integer("kept"));
    }
}

// Storing a key means reading the file, merging and replacing it. If two writers overlapped in
// that sequence, the later one would drop the earlier one's key.
TEST_F(UserDefaultsTests, ConcurrentWritersLoseNoKey) {
    constexpr int kKeysPerWriter = 40;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 3; ++writer) {
        writers.emplace_back([this, writer] {
            auto defaults = open(); // one object per thread, as separate processes would have
            for (int index = 0; index < kKeysPerWriter; ++index) {
                defaults->set("w" + std::to_string(writer) + "." + std::to_string(index), Value::integer(index));
            }
        });
    }
    for (auto& thread : writers) thread.join();
    // Writers use separate key names, w0.0 to w2.39, so 3 times 40 gives 120 keys, and any lost
    // update makes the count smaller.
    EXPECT_EQ(open()->dictionaryRepresentation().size(), 3u * kKeysPerWriter);
}

// Throws an I/O error when the fault point of the given name is reached and lets the others pass,
// so one chosen step of a write fails while those before it really run.
class ThrowAt final : public FaultHandler {
public:
    explicit ThrowAt(std::string name) : name_(std::move(name)) {}
    void reached(std::string_view name) override {
        if (name == name_) throw FileSystemError("injected", EIO);
    }

private:
    std::string name_;
};

TEST_F(UserDefaultsTests, AFailedFlushKeepsTheChangeInMemoryAndSynchronizeReportsIt) {
    struct Case {
        std::string name;
        std::function<void(UserDefaults&, bool)> failFlushes;
    };
    // Installed by pointer, so it has to outlive its installation; each round takes it out again
    // before this object goes out of scope.
    ThrowAt renameFails("atomicWrite.rename");
    const std::vector<Case> cases{
        {"test switch", [](UserDefaults& defaults, bool fail) { defaults.failFlushesForTesting(fail); }},
        {"rename fails", [&](UserDefaults&, bool fail) { installFaultHandler(fail ? &renameFails : nullptr); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case has a suite of its own, so the second does not start from values the first one
        // stored.
        auto defaults = open(testCase.name == "test switch" ? "suite.a" : "suite.b");
        defaults->set("kept", Value::string("old"));
        testCase.failFlushes(*defaults, true);
        // A flush that fails does not make set throw. The change stays in memory as pending, and
        // synchronize is where the caller learns of it.
        defaults->set("kept", Value::string("new"));
        // Removing a key that is not there must not clear the pending state left by the failed set
        // before it.
        defaults->removeObject("other");
        EXPECT_EQ(defaults->string("kept"), "new") << "the change is in memory";
        EXPECT_FALSE(defaults->synchronize());
        auto elsewhere = open(defaults->suiteName());
        EXPECT_EQ(elsewhere->string("kept"), "old") << "but not on disk";

        testCase.failFlushes(*defaults, false);
        // synchronize does more than report: it tries the pending change again, and this time the
        // change reaches the file.
        EXPECT_TRUE(defaults->synchronize());
        // `elsewhere` was opened while the old value was on disk and sees the new one without
        // being reopened.
        EXPECT_EQ(elsewhere->string("kept"), "new");
        EXPECT_TRUE(defaults->synchronize()) << "nothing left pending";
    }
}

TEST_F(UserDefaultsTests, ADamagedFileReadsEmptyAndIsKeptAsideBeforeTheNextWrite) {
    std::filesystem::create_directories(folder());
    // Each text is damaged in another way: broken JSON, an unknown type tag, a fraction under the
    // integer tag, invalid base64, a foreign format name and a key given twice. None of them
    // leaves a usable value for k.
    const std::vector<std::string> damaged{
        "{not json",
        R"({"format":"tessory.user-defaults.v1","values":{"k":{"unknown":1}}})",
        R"({"format":"tessory.user-defaults.v1","values":{"k":{"integer":1.5}}})",
        R"({"format":"tessory.user-defaults.v1","values":{"k":{"data":"not base64!"}}})",
        R"({"format":"another.v9","values":{}})",
        R"({"format":"tessory.user-defaults.v1","values":{"k":{"integer":1},"k":{"integer":2}}})",
    };
    for (std::size_t index = 0; index < damaged.size(); ++index) {
        SCOPED_TRACE(damaged[index]);
        writeFixtureFile(suiteFile(), damaged[index]);
        auto defaults = open();
        EXPECT_EQ(defaults->object("k"), std::nullopt);
        EXPECT_EQ(defaults->fileState(), UserDefaults::FileState::corrupt);
        // This write moves the damaged file aside first and then creates a new one, so the state
        // turns from corrupt to valid and only the new key is present.
        defaults->set("fresh", Value::boolean(true));
        EXPECT_TRUE(defaults->synchronize());
        EXPECT_EQ(defaults->fileState(), UserDefaults::FileState::valid);
        EXPECT_EQ(defaults->dictionaryRepresentation().size(), 1u);
        // Files set aside in earlier rounds stay in the folder, so the number counts up: round 0
        // leaves corrupt-1 and round 5 leaves corrupt-6, each with its own text.
        const auto aside = folder() / ("tessory.mac.stable.defaults.json.corrupt-" + std::to_string(index + 1));
        EXPECT_EQ(readFixtureFile(aside), damaged[index]);
    }
}

// Cuts a valid file at one length after another and requires exactly the values that were complete
// by then, with no partial value and no extra key.
TEST_F(UserDefaultsTests, AFileCutShortKeepsEveryValueWrittenBeforeTheCut) {
    // The keys must be listed in sorted order, because the file is written that way and the end
    // positions below rely on it. The nested entry has quotes, braces and brackets inside strings,
    // which would mislead a reader that counts brackets without following the strings.
    const std::vector<std::pair<std::string, Value>> stored{
        {"clipboardAutomaticRequested.v1", Value::boolean(true)},
        {"nested", Value::dictionary({{"a \"quoted\" }, key", Value::array({Value::integer(1), Value::string("]}")})}})},
        {"productLanguage", Value::string("en")},
        {"productMotionDurationSeconds", Value::doubleValue(0.75)},
        {"workspaceModulesDisabled.v1", Value::stringArray({"music", "weather"})},
    };
    {
        auto writer = open();
        for (const auto& [key, value] : stored) writer->set(key, value);
    }
    const auto whole = readFixtureFile(suiteFile());
    // Where each value's text ends in the file: cut after it, it is kept.
    std::vector<std::size_t> ends;
    for (const auto& [key, value] : stored) {
        const auto at = whole.find("\"" + key + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        ends.push_back(at);
    }
    // Without the first start, entry i marks where the next key begins, one byte after the comma
    // that follows value i. In the fragment "a":{"integer":1},"b": the key b starts at 18, the
    // comma is at 17, and the value is whole once 17 bytes are there, which is 18 - 1.
    ends.erase(ends.begin());
    ends.push_back(whole.size() - 2); // the last one ends before the two closing braces
    // The longest cut tested drops both closing braces. All five values are then complete, yet the
    // file still counts as corrupt.
    for (std::size_t length = 0; length + 1 < whole.size(); ++length) {
        SCOPED_TRACE(whole.substr(0, length));
        writeFixtureFile(suiteFile(), whole.substr(0, length));
        auto defaults = open();
        ASSERT_EQ(defaults->fileState(), UserDefaults::FileState::corrupt);
        std::size_t expected = 0;
        for (std::size_t index = 0; index < stored.size(); ++index) {
            // Past a value's end by at least its closing byte the value is whole.
            const bool complete = length >= ends[index] - (index + 1 < stored.size() ? 1 : 0);
            const auto found = defaults->object(stored[index].first);
            if (complete) {
                ++expected;
                ASSERT_TRUE(found) << stored[index].first;
                EXPECT_TRUE(*found == stored[index].second) << stored[index].first;
            } else {
                EXPECT_EQ(found, std::nullopt) << stored[index].first;
            }
        }
        // Catches keys that are not in the list, such as a name cut in the middle.
        EXPECT_EQ(defaults->dictionaryRepresentation().size(), expected);
    }
}

TEST_F(UserDefaultsTests, ADamagedFileIsSetAsideOnceWithWhatCouldBeRead) {
    std::filesystem::create_directories(folder());
    // Bad entries stand between good ones, so reading has to go on past them: "after" follows both
    // a repeated key and an unknown tag, and the text ends in the middle of "cut".
    const std::string damaged =
        R"({"format":"tessory.user-defaults.v1","values":{"kept":{"string":"en"},"twice":{"integer":1},)"
        R"("twice":{"integer":2},"odd":{"unknown":1},"after":{"boolean":true},"cut":{"bool)";
    writeFixtureFile(suiteFile(), damaged);
    auto defaults = open();
    EXPECT_EQ(defaults->string("kept"), "en");
    EXPECT_EQ(defaults->object("twice"), std::nullopt) << "which copy was meant cannot be told";
    EXPECT_EQ(defaults->object("odd"), std::nullopt);
    EXPECT_EQ(defaults->boolean("after"), true);
    EXPECT_EQ(defaults->object("cut"), std::nullopt);

    // Does on request what the next write would otherwise do: keeps the damaged file under a new
    // name and writes a fresh one with the values that could be read.
    const auto recovery = defaults->setAsideDamagedFile();
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->asideName, "tessory.mac.stable.defaults.json.corrupt-1");
    // Of the six entries only "kept" and "after" count; both copies of "twice" are dropped, not
    // just one.
    EXPECT_EQ(recovery->keptValues, 2u);
    EXPECT_EQ(readFixtureFile(folder() / recovery->asideName), damaged) << "nothing of the damaged file is lost";
    EXPECT_EQ(defaults->fileState(), UserDefaults::FileState::valid);
    EXPECT_EQ(open()->string("kept"), "en") << "the fresh file holds what was read";
    EXPECT_EQ(open()->boolean("after"), true);
    EXPECT_EQ(defaults->setAsideDamagedFile(), std::nullopt) << "said once";

    // A sound file, and no file at all, are left as they are.
    std::filesystem::remove(suiteFile());
    // With no file there is nothing to set aside, and asking must not create one.
    EXPECT_EQ(open()->setAsideDamagedFile(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(suiteFile()));
    // Another format's document is not read as this one.
    writeFixtureFile(suiteFile(), R"({"format":"another.v9","values":{"kept":{"string":"en"}})");
    // The entry itself is well formed, so it is the format name alone that keeps it from being
    // read.
    EXPECT_EQ(open()->object("kept"), std::nullopt);
}

// Damaged content may be replaced after it is set aside, but something that is not a regular file
// is left in place. The link points at a valid suite file, so following it would show up as a
// readable state.
TEST_F(UserDefaultsTests, AFileThatCannotBeReadIsNeverReplaced) {
    std::filesystem::create_directories(folder());
    const auto target = directory_ / "elsewhere.json";
    writeFixtureFile(target, R"({"format":"tessory.user-defaults.v1","values":{}})");
    struct Case {
        std::string name;
        std::function<void()> make;
    };
    const std::vector<Case> cases{
        {"symbolic link", [&] { std::filesystem::create_symlink(target, suiteFile()); }},
        {"folder", [&] { std::filesystem::create_directory(suiteFile()); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.make();
        auto defaults = open();
        EXPECT_EQ(defaults->fileState(), UserDefaults::FileState::unreadable);
        EXPECT_EQ(defaults->unreadableFile(),
                  (UserDefaults::UnreadableFile{suiteFile(), UserDefaults::UnreadableReason::notAFile}));
        defaults->set("k", Value::integer(1));
        // The object goes on working from memory while the obstacle stands, and synchronize
        // reports that the value is not stored.
        EXPECT_EQ(defaults->integer("k"), 1);
        EXPECT_FALSE(defaults->synchronize());
        // Removes the link itself and not its target, or the empty folder in the other case.
        std::filesystem::remove(suiteFile());
        EXPECT_TRUE(defaults->synchronize()) << "once the obstacle is gone the pending change lands";
        // Clears the file that was just written, so the next case can put its obstacle under the
        // same name.
        std::filesystem::remove(suiteFile());
    }
    // The target is unchanged, so no write went through the link.
    EXPECT_EQ(readFixtureFile(target), R"({"format":"tessory.user-defaults.v1","values":{}})");
}

// As an ordinary user (root reads a file of mode 000): a file of the user's
// whose mode keeps them out, another user's file, and a folder the user may
// not enter are each named with why, read as empty and never written.
TEST_F(UserDefaultsTests, AFileOrFolderTheUserMayNotReadSaysWhichAndWhy) {
    // Handing files to this account takes root rights, and the checks then run as the account,
    // since root would pass the permission bits being tested.
    const auto& account = tessory::testing::systemAccounts().privateGroup;
    using Reason = UserDefaults::UnreadableReason;
    struct Case {
        const char* name;
        mode_t fileMode;
        bool fileOwnedByUser;
        mode_t folderMode;
        Reason reason;
        bool folder;
    };
    // When the folder is closed, it is the folder that must be named and not the file, because the
    // file cannot be examined through it.
    const Case cases[] = {
        {"own file of mode 000", 0, true, 0700, Reason::permission, false},
        {"another user's file", 0600, false, 0700, Reason::otherOwner, false},
        {"a folder the user may not enter", 0600, true, 0, Reason::permission, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory home;
        ASSERT_EQ(::chown(home.path().c_str(), account.uid, account.gid), 0);
        const auto folder = home.path() / "tessory";
        std::filesystem::create_directory(folder);
        const auto file = folder / "suite.defaults.json";
        const std::string stored = R"({"format":"tessory.user-defaults.v1","values":{"k":{"integer":7}}})";
        writeFixtureFile(file, stored);
        // In the other-owner case the file stays with the user running the test.
        if (c.fileOwnedByUser) ASSERT_EQ(::chown(file.c_str(), account.uid, account.gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chown(folder.c_str(), account.uid, account.gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        std::string why;
        // The checks throw instead of using EXPECT, and their failure comes back as the outcome,
        // with `why` for the message.
        const auto outcome = tessory::testing::runAs(
            account,
            [&] {
                UserDefaults defaults(folder, "suite");
                if (defaults.fileState() != UserDefaults::FileState::unreadable) throw std::runtime_error("state");
                const auto unreadable = defaults.unreadableFile();
                if (!unreadable) throw std::runtime_error("not named");
                if (unreadable->path != (c.folder ? folder : file) || unreadable->reason != c.reason ||
                    unreadable->folder != c.folder) {
                    throw std::runtime_error("named " + unreadable->path.string() + " for " +
                                             std::to_string(static_cast<int>(unreadable->reason)));
                }
                if (defaults.integer("k")) throw std::runtime_error("read");
                defaults.set("k", Value::integer(8));
                if (defaults.synchronize()) throw std::runtime_error("written");
            },
            &why);
        EXPECT_EQ(outcome, tessory::testing::CheckOutcome::accepted) << why;
        ::chmod(folder.c_str(), 0700);
        // Compares the bytes with what was stored, so the refused 8 cannot have replaced the 7.
        EXPECT_EQ(readFixtureFile(file), stored) << "never written over";
    }
}

TEST_F(UserDefaultsTests, RefusesNamesAndValuesThatCannotBeStored) {
    // These names are empty, would lead out of the folder, start with a dot, or use a space or a
    // letter outside ASCII. The suite name becomes part of the file name, so it is checked in the
    // constructor before a path is used.
    for (const auto* suite : {"", "../escape", "a/b", ".hidden", "with space", "ümlaut"}) {
        EXPECT_THROW(UserDefaults(folder(), suite), UserDefaultsError) << suite;
    }
    EXPECT_THROW(UserDefaults(folder(), std::string(201, 'a')), UserDefaultsError);

    auto defaults = open();
    Value deep = Value::array({});
    // Starts from one array and wraps it kMaximumNesting times, so the result is one level deeper
    // than that constant: with a limit of 3 it would be 4 arrays.
    for (std::size_t level = 0; level < UserDefaults::kMaximumNesting; ++level) deep = Value::array({deep});
    // NaN and infinity have no JSON form. C3 opens a two-byte UTF-8 sequence that 28 cannot
    // continue, and FF never occurs in UTF-8; names inside a dictionary are checked as well as
    // values.
    const std::vector<std::pair<std::string, Value>> unstorable{
        {"not a number", Value::doubleValue(std::nan(""))},
        {"infinite date", Value::date(SwiftDate{INFINITY})},
        {"invalid text", Value::string("\xC3\x28")},
        {"invalid member name", Value::dictionary({{"\xFF", Value::integer(1)}})},
        {"too deep", deep},
    };
    for (const auto& [name, value] : unstorable) {
        EXPECT_THROW(defaults->set("key", value), UserDefaultsError) << name;
    }
    EXPECT_THROW(defaults->set("\xC3\x28", Value::integer(1)), UserDefaultsError);
    // A refused set throws before it changes anything, so memory stays empty as well as the disk.
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    EXPECT_FALSE(std::filesystem::exists(suiteFile())) << "a refused value writes nothing";
}

} // namespace
} // namespace tessory::platform
