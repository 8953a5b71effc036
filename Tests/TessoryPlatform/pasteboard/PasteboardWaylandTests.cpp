// The Wayland clipboard through wl-clipboard's programs, here stand-ins over
// a state folder: the watcher's lines drive the change count, reads and
// writes go through the programs, and a read that hangs is ended with its
// process at the answer time.

#include "TessoryPlatform/pasteboard/PasteboardWayland.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kFixtures = std::filesystem::path(TESSORY_TEST_SOURCE_DIR) / "pasteboard" / "fixtures";

class PasteboardWaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Created before the pasteboard, so the pipe exists when its programs start. Opening a
        // pipe for writing blocks until a reader has it open, so copyElsewhere cannot send its
        // line into nothing.
        ASSERT_EQ(::mkfifo((state() / "changes").c_str(), 0600), 0);
        // An ofstream creates files but not folders, so copyElsewhere needs this one to exist.
        std::filesystem::create_directories(state() / "data");
        PasteboardWayland::Options options;
        options.wlPaste = kFixtures / "wl-paste";
        options.wlCopy = kFixtures / "wl-copy";
        options.environment = {{"FAKE_CLIPBOARD", state().string()}, {"PATH", "/usr/bin:/bin"}};
        options.answerTimeout = 500ms;
        pasteboard = std::make_unique<PasteboardWayland>(options, runner);
    }

    std::filesystem::path state() const { return folder.path(); }

    // Another client copies: the types with their bytes, then a new selection.
    void copyElsewhere(const std::map<std::string, std::string>& content) {
        // The list is replaced on each copy, so a type that is no longer offered disappears from
        // it even though its old data file stays.
        std::ofstream types(state() / "types", std::ios::trunc);
        for (const auto& [type, bytes] : content) {
            types << type << "\n";
            // A type becomes a flat file name: "text/plain;charset=utf-8" is stored as
            // "text_plain_charset_utf-8".
            std::string name = type;
            for (auto& character : name) {
                if (character == '/' || character == ';' || character == '=') character = '_';
            }
            std::ofstream(state() / "data" / name, std::ios::binary | std::ios::trunc) << bytes;
        }
        // Closed here so that the complete list is on disk before the change is announced; the
        // data files were closed at the end of their statements.
        types.close();
        // Read before the line is sent; read afterwards, it could already include the change and
        // the loop would wait in vain.
        const auto before = pasteboard->changeCount();
        std::ofstream(state() / "changes") << "x\n";
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (pasteboard->changeCount() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_GT(pasteboard->changeCount(), before);
    }

    tessory::testing::TemporaryDirectory folder{"pasteboard-wayland"};
    SystemProcessRunner runner{SystemClock::shared()};
    // Declared last and so destroyed first, while the runner and the folder still exist.
    std::unique_ptr<PasteboardWayland> pasteboard;
};

TEST_F(PasteboardWaylandTest, TypesAndTextsComeFromTheOwnersOffer) {
    EXPECT_TRUE(pasteboard->types().empty());
    copyElsewhere({{"text/plain;charset=utf-8", "héllo"}, {"TARGETS", ""}});
    const auto types = pasteboard->types();
    EXPECT_NE(std::find(types.begin(), types.end(), "text/plain;charset=utf-8"), types.end());
    EXPECT_EQ(pasteboard->text("text/plain;charset=utf-8", 1'048'576).text, "héllo");
    // A type the owner does not offer gives the status none, not an exception.
    EXPECT_EQ(pasteboard->text("text/html", 1'048'576).status, PasteboardText::Status::none);
}

// Each new selection's content is offered with its change count before the
// change is told, and our own writes are not offered.
TEST_F(PasteboardWaylandTest, EachNewSelectionIsOfferedBeforeItIsTold) {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::string>> offered;
    std::vector<std::size_t> offeredWhenTold;
    pasteboard->setContentListener([&](std::int64_t count, PasteboardContent& content) {
        // Read before the lock is taken, so the mutex is not held while the content is fetched.
        auto text = content.text("text/plain;charset=utf-8", 1'048'576).text;
        std::lock_guard lock(mutex);
        offered.emplace_back(count, std::move(text));
    });
    pasteboard->setChangeListener([&] {
        std::lock_guard lock(mutex);
        // Notes how many offers had been made when this change was told, which is what proves the
        // order at the end.
        offeredWhenTold.push_back(offered.size());
    });
    const auto told = [&] {
        std::lock_guard lock(mutex);
        return offeredWhenTold.size();
    };
    // Takes the mutex through told(), so it must not be called with the mutex held.
    const auto waitTold = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (told() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return told() >= count;
    };
    const auto before = pasteboard->changeCount();
    copyElsewhere({{"text/plain;charset=utf-8", "first selection"}});
    ASSERT_TRUE(waitTold(1));
    ASSERT_TRUE(pasteboard->writeText("ours", {}).written);
    ASSERT_TRUE(waitTold(2));
    copyElsewhere({{"text/plain;charset=utf-8", "second selection"}});
    ASSERT_TRUE(waitTold(3));
    // Both listeners capture locals of this test, while the fixture's pasteboard outlives the test
    // body, so they are removed before those locals go.
    pasteboard->setContentListener({});
    pasteboard->setChangeListener({});
    std::lock_guard lock(mutex);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], std::pair(before + 1, std::string("first selection")));
    // Our own write took before + 2 without being offered, so the second selection is before + 3.
    // The offers seen at the three tellings are therefore 1, 1 and 2.
    EXPECT_EQ(offered[1], std::pair(before + 3, std::string("second selection")));
    EXPECT_EQ(offeredWhenTold, (std::vector<std::size_t>{1, 1, 2}));
}

TEST_F(PasteboardWaylandTest, OversizedAndUndecodableTextsAreRefused) {
    // The limit is inclusive: 1,048,576 bytes are still text and one more is tooLarge. The byte
    // 0xFF cannot occur in UTF-8, so that text counts as none.
    const struct {
        std::string bytes;
        PasteboardText::Status status;
    } cases[] = {
        {std::string(1'048'576, 'a'), PasteboardText::Status::text},
        {std::string(1'048'577, 'a'), PasteboardText::Status::tooLarge},
        {"ab\xFF", PasteboardText::Status::none},
    };
    for (const auto& [bytes, status] : cases) {
        copyElsewhere({{"text/plain", bytes}});
        EXPECT_EQ(pasteboard->text("text/plain", 1'048'576).status, status) << bytes.size();
    }
}

TEST_F(PasteboardWaylandTest, APasswordManagerHintCountsOnlyWithTheValueSecret) {
    copyElsewhere({{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "secret"}});
    auto types = pasteboard->types();
    EXPECT_NE(std::find(types.begin(), types.end(), "x-kde-passwordManagerHint"), types.end());
    // Same types as before, only the hint's value differs, so leaving the hint out must depend on
    // its content.
    copyElsewhere({{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "other"}});
    types = pasteboard->types();
    EXPECT_EQ(std::find(types.begin(), types.end(), "x-kde-passwordManagerHint"), types.end());
}

TEST_F(PasteboardWaylandTest, AReadThatHangsIsEndedAtTheAnswerTime) {
    copyElsewhere({{"text/plain", "slow"}});
    std::ofstream(state() / "stuck") << "";
    try {
        pasteboard->text("text/plain", 1'048'576);
        ADD_FAILURE() << "answered";
    } catch (const PasteboardError& error) {
        EXPECT_EQ(error.errorCase(), PasteboardError::Case::timedOut);
    }
    pid_t stuck = 0;
    std::ifstream(state() / "pid") >> stuck;
    // Without a recorded process the value stays 0, and kill(0, 0) would address the test's own
    // process group.
    ASSERT_GT(stuck, 0);
    // Signal 0 only checks that the process exists. One that has ended but was not reaped still
    // exists, so a failure here shows both.
    EXPECT_NE(::kill(stuck, 0), 0); // ended and reaped
}

TEST_F(PasteboardWaylandTest, AWriteIsOfferedAndCountedAndAConcealedOneIsRefused) {
    const auto write = pasteboard->writeText("copied back", {});
    EXPECT_TRUE(write.written);
    EXPECT_EQ(write.preparedChangeCount, write.observedChangeCount);
    EXPECT_EQ(pasteboard->text("text/plain;charset=utf-8", 1'048'576).text, "copied back");

    const auto before = pasteboard->changeCount();
    EXPECT_FALSE(pasteboard->writeText("token", {.concealed = true}).written);
    // A refused write leaves no trace: neither the count nor the text of the earlier write
    // changes.
    EXPECT_EQ(pasteboard->changeCount(), before);
    EXPECT_EQ(pasteboard->text("text/plain;charset=utf-8", 1'048'576).text, "copied back");
}

} // namespace
} // namespace tessory::platform
