// The X11 clipboard against a real X server (Xvfb) and a real other client (xclip).

#include "TessoryPlatform/pasteboard/PasteboardX11.hpp"

#include "VirtualDisplay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tessory::platform {
namespace {

using testing::VirtualDisplay;
using testing::eventually;

// Byte limit passed to the reads in these tests, 1024 * 1024. It is inclusive: a text of exactly
// this many bytes still arrives whole, one byte more is refused.
constexpr std::size_t kLimit = 1'048'576;

class PasteboardX11Test : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no body runs with the null
    // pasteboard left behind when the server did not start.
    void SetUp() override {
        ASSERT_FALSE(screen.display().empty()) << "Xvfb is part of the test machine";
        pasteboard = std::make_unique<PasteboardX11>(PasteboardX11::Options{screen.display(), std::chrono::seconds(5)});
    }

    // Another client copies; waits until the owner notice moved the count.
    void copyElsewhere(const std::string& bytes, const std::string& type = "UTF8_STRING") {
        // The count is read before xclip starts. Read afterwards, it could already include the new
        // copy, and the wait below would run out its ten seconds.
        const auto before = pasteboard->changeCount();
        screen.copy(bytes, type);
        ASSERT_TRUE(eventually([&] { return pasteboard->changeCount() > before; }));
    }

    bool offers(const std::string& type) {
        const auto types = pasteboard->types();
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    // Declared before the pasteboard and so destroyed after it: the pasteboard closes while its X
    // server still runs.
    VirtualDisplay screen;
    // A pointer, because the pasteboard can only be made once SetUp knows the display.
    std::unique_ptr<PasteboardX11> pasteboard;
};

TEST_F(PasteboardX11Test, AnotherClientsCopyMovesTheCountAndReadsBack) {
    // Nobody owns the clipboard yet.
    EXPECT_TRUE(pasteboard->types().empty());
    EXPECT_EQ(pasteboard->text("UTF8_STRING", kLimit).status, PasteboardText::Status::none);
    copyElsewhere("héllo from xclip");
    EXPECT_TRUE(offers("UTF8_STRING"));
    const auto text = pasteboard->text("UTF8_STRING", kLimit);
    EXPECT_EQ(text.status, PasteboardText::Status::text);
    EXPECT_EQ(text.text, "héllo from xclip");
}

// Each change of the owner is told as it comes, after the count moved; an
// empty listener stops the calls.
TEST_F(PasteboardX11Test, EachChangeOfTheOwnerIsTold) {
    std::mutex mutex;
    std::vector<std::int64_t> told;
    pasteboard->setChangeListener([&] {
        std::lock_guard lock(mutex);
        told.push_back(pasteboard->changeCount());
    });
    const auto before = pasteboard->changeCount();
    for (const char* text : {"one", "two", "three"}) copyElsewhere(text);
    // copyElsewhere waits for the count alone, and the listener is called after the count moved,
    // so the third call may still be on its way here.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return told.size() >= 3;
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(told.front(), before + 1);
        // Equal neighbours pass as sorted. The listener reads the count when it runs, so a call
        // that comes late may see the value of a later change.
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    }
    pasteboard->setChangeListener({});
    std::size_t heard = 0;
    {
        std::lock_guard lock(mutex);
        heard = told.size();
    }
    copyElsewhere("after");
    std::lock_guard lock(mutex);
    EXPECT_EQ(told.size(), heard) << "no call after the listener was taken off";
}

// Each other client's copy is offered to the content listener while that
// client still owns the clipboard, with its change count and before the
// change listener hears of it; this process's own writes are not offered.
TEST_F(PasteboardX11Test, EachOtherClientsCopyIsOfferedWhileItsOwnerHoldsIt) {
    struct Offered {
        std::int64_t count = 0;
        std::vector<std::string> types;
        std::string text;
    };
    std::mutex mutex;
    std::vector<Offered> offered;
    // How many copies had been offered at each call of the change listener, in the order of those
    // calls.
    std::vector<std::size_t> offeredWhenTold;
    pasteboard->setContentListener([&](std::int64_t count, PasteboardContent& content) {
        // The content is read before the mutex is taken, so the test thread is not locked out
        // while the other client delivers its text.
        Offered copy{count, content.types(), content.text("UTF8_STRING", kLimit).text};
        std::lock_guard lock(mutex);
        offered.push_back(std::move(copy));
    });
    pasteboard->setChangeListener([&] {
        std::lock_guard lock(mutex);
        offeredWhenTold.push_back(offered.size());
    });
    const auto before = pasteboard->changeCount();
    const std::vector<std::string> texts{"first owner", "second owner", "third owner"};
    for (const auto& text : texts) {
        // The lambda is called on the spot so that its lock ends with it. Holding the mutex across
        // copyElsewhere would block both listeners.
        const auto told = [&] {
            std::lock_guard lock(mutex);
            return offeredWhenTold.size();
        }();
        copyElsewhere(text);
        // The change is told after the content was offered, so waiting for the telling covers
        // both. Without the wait the next copy could replace this owner before it was read.
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return offeredWhenTold.size() > told;
        }));
    }
    ASSERT_TRUE(pasteboard->writeText("our own", {}).written);
    copyElsewhere("after our own");
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        // Four offers are the three texts and the last copy. Five tellings are those four and our
        // own write, which is told but not offered.
        return offered.size() >= 4 && offeredWhenTold.size() >= 5;
    }));
    pasteboard->setContentListener({});
    pasteboard->setChangeListener({});
    std::lock_guard lock(mutex);
    ASSERT_EQ(offered.size(), 4u);
    for (std::size_t index = 0; index < texts.size(); ++index) {
        EXPECT_EQ(offered[index].count, before + 1 + static_cast<std::int64_t>(index));
        EXPECT_EQ(offered[index].text, texts[index]);
        EXPECT_NE(std::find(offered[index].types.begin(), offered[index].types.end(), "UTF8_STRING"),
                  offered[index].types.end());
        // The first telling must find one offer, the third must find three. A telling that
        // overtook its offer would find one fewer.
        EXPECT_EQ(offeredWhenTold[index], index + 1) << "offered before the change is told";
    }
    EXPECT_EQ(offered[3].text, "after our own");
    // The three texts took before + 1 to before + 3 and our own write before + 4, which leaves
    // before + 5 for this copy.
    EXPECT_EQ(offered[3].count, before + 5);
}

TEST_F(PasteboardX11Test, BytesThatAreNotUtf8ReadAsNoText) {
    // A byte that UTF-8 never uses, a lead byte without its continuation, and an encoded surrogate
    // (U+D800). The first literal is split because "cd" would otherwise be read as part of the hex
    // escape.
    for (const std::string& bytes : {std::string("ab\xFF" "cd"), std::string("\xC3"), std::string("\xED\xA0\x80")}) {
        copyElsewhere(bytes);
        EXPECT_EQ(pasteboard->text("UTF8_STRING", kLimit).status, PasteboardText::Status::none);
    }
}

TEST_F(PasteboardX11Test, LargeTextsArriveInPiecesUpToTheLimitAndNoFurther) {
    // xclip sends texts of this size in increments.
    copyElsewhere(std::string(kLimit, 'x'));
    const auto whole = pasteboard->text("UTF8_STRING", kLimit);
    EXPECT_EQ(whole.status, PasteboardText::Status::text);
    EXPECT_EQ(whole.text.size(), kLimit);

    copyElsewhere(std::string(kLimit + 1, 'y'));
    // A text over the limit is reported as such, not cut to the limit and passed off as whole.
    EXPECT_EQ(pasteboard->text("UTF8_STRING", kLimit).status, PasteboardText::Status::tooLarge);
    // The reader is not stuck afterwards.
    copyElsewhere("small");
    EXPECT_EQ(pasteboard->text("UTF8_STRING", kLimit).text, "small");
}

TEST_F(PasteboardX11Test, APasswordManagerHintCountsOnlyWithTheValueSecret) {
    copyElsewhere("secret", "x-kde-passwordManagerHint");
    EXPECT_TRUE(offers("x-kde-passwordManagerHint"));
    // The count moves for this copy too, so copyElsewhere succeeds, yet the type is left out of
    // the list because its value is not "secret".
    copyElsewhere("accepted", "x-kde-passwordManagerHint");
    EXPECT_FALSE(offers("x-kde-passwordManagerHint"));
}

TEST_F(PasteboardX11Test, AWriteIsServedToOtherClientsAndCountedAsOurs) {
    // Another client owns the clipboard first, so the write has to take it over.
    copyElsewhere("before");
    const auto write = pasteboard->writeText("copied back ✓", {});
    EXPECT_TRUE(write.written);
    EXPECT_EQ(write.preparedChangeCount, write.observedChangeCount);
    EXPECT_EQ(write.observedChangeCount, pasteboard->changeCount());
    // This thread blocks until xclip has ended, so the request must be answered without the test
    // thread's help.
    EXPECT_EQ(screen.paste(), "copied back ✓");
    EXPECT_EQ(screen.paste("text/plain"), "copied back ✓");
    EXPECT_EQ(pasteboard->text("UTF8_STRING", kLimit).text, "copied back ✓");
    // TARGETS is the X11 convention for asking an owner which types it serves.
    const auto targets = screen.paste("TARGETS");
    EXPECT_EQ(targets.find("x-kde-passwordManagerHint"), std::string::npos) << targets;

    // A concealed write carries the hint, and the hint reads "secret".
    ASSERT_TRUE(pasteboard->writeText("token", {.concealed = true}).written);
    EXPECT_NE(screen.paste("TARGETS").find("x-kde-passwordManagerHint"), std::string::npos);
    EXPECT_EQ(screen.paste("x-kde-passwordManagerHint"), "secret");
    EXPECT_TRUE(offers("x-kde-passwordManagerHint"));
}

// Runs without the fixture, since it needs no X server.
TEST(PasteboardX11, ADisplayThatCannotBeOpenedIsUnavailable) {
    try {
        PasteboardX11 pasteboard({std::string(":987654"), std::chrono::milliseconds(100)});
        // ADD_FAILURE records the failure without throwing, so the handler below cannot swallow
        // it.
        ADD_FAILURE() << "opened";
    } catch (const PasteboardError& error) {
        EXPECT_EQ(error.errorCase(), PasteboardError::Case::unavailable);
    }
}

} // namespace
} // namespace tessory::platform
