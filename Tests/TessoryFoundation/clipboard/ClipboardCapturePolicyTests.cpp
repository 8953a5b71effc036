// The type, size and stability checks every capture passes before it is stored.

#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"
#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace tessory::foundation {
namespace {

using Code = ClipboardCaptureRejection::Case;
using Types = std::set<std::string, std::less<>>;

// Runs the check and turns its outcome into a value: nullopt when it returns, the rejection's case
// when it throws ClipboardCaptureRejection. An exception of another type is not caught here, so it
// can never be mistaken for acceptance.
template <class Check>
std::optional<Code> rejectionOf(Check check) {
    try {
        check();
    } catch (const ClipboardCaptureRejection& rejection) {
        return rejection.errorCase();
    }
    return std::nullopt;
}

TEST(ClipboardCapturePolicy, TypesDecideWhetherAPasteboardMayBeRead) {
    const struct {
        Types types;
        std::optional<Code> expected;
    } cases[] = {
        {{"UTF8_STRING"}, std::nullopt},
        {{"text/plain"}, std::nullopt},
        {{"text/plain;charset=utf-8", "TARGETS", "TIMESTAMP"}, std::nullopt},
        {{"text/x-moz-url"}, std::nullopt},
        {{}, Code::unsupported},
        {{"image/png"}, Code::unsupported},
        // Copied files are refused even beside text.
        {{"UTF8_STRING", "text/uri-list"}, Code::unsupported},
        {{"UTF8_STRING", "x-special/gnome-copied-files"}, Code::unsupported},
        // Concealed and transient markers win over everything else.
        {{"UTF8_STRING", "x-kde-passwordManagerHint"}, Code::sensitive},
        {{"UTF8_STRING", "org.nspasteboard.ConcealedType"}, Code::sensitive},
        {{"text/uri-list", "org.nspasteboard.TransientType"}, Code::sensitive},
        {{"de.petermaurer.TransientPasteboardType"}, Code::sensitive},
        {{"Pasteboard generator type", "image/png"}, Code::sensitive},
    };
    // The type names are joined into one string because the expected code alone would not tell
    // which row failed.
    for (const auto& [types, expected] : cases) {
        std::string names;
        for (const auto& type : types) names += type + " ";
        EXPECT_EQ(rejectionOf([&] { ClipboardCapturePolicy::validateTypes(types); }), expected) << names;
    }
}

TEST(ClipboardCapturePolicy, TheEightMarkersAndTheHintAreAllExcluded) {
    // The size is pinned as well, because the loop below walks whatever the set holds and would
    // still pass if an entry were lost.
    EXPECT_EQ(ClipboardCapturePolicy::excludedTypes().size(), 9u);
    for (const auto& type : ClipboardCapturePolicy::excludedTypes()) {
        // UTF8_STRING is accepted on its own, so a rejection here can only come from the marker
        // beside it.
        EXPECT_EQ(rejectionOf([&] { ClipboardCapturePolicy::validateTypes({type, "UTF8_STRING"}); }), Code::sensitive)
            << type;
    }
}

TEST(ClipboardCapturePolicy, TextSizeIsCountedInUtf8Bytes) {
    const std::string twoByte = "\xC3\xA9"; // é
    std::string justOver;
    // 524,289 characters of two bytes each make 1,048,578 bytes. A check that counted characters
    // would see only half of that and let the text through.
    for (int index = 0; index < 524'289; ++index) justOver += twoByte;
    const struct {
        std::string text;
        std::optional<Code> expected;
    } cases[] = {
        {"", Code::empty},
        {" ", std::nullopt},
        {std::string(ClipboardCapturePolicy::kMaximumTextBytes, 'a'), std::nullopt},
        {std::string(ClipboardCapturePolicy::kMaximumTextBytes + 1, 'a'), Code::tooLarge},
        // Fewer characters than the limit, more bytes.
        {justOver, Code::tooLarge},
    };
    for (const auto& [text, expected] : cases) {
        // Only the size is printed on failure, since some rows hold hundreds of thousands of
        // bytes.
        EXPECT_EQ(rejectionOf([&] { ClipboardCapturePolicy::validateText(text); }), expected) << text.size();
    }
}

TEST(ClipboardCapturePolicy, AReadIsStableOnlyWhenTheCountDidNotMove) {
    EXPECT_EQ(rejectionOf([] { ClipboardCapturePolicy::validateStableSnapshot(7, 7); }), std::nullopt);
    EXPECT_EQ(rejectionOf([] { ClipboardCapturePolicy::validateStableSnapshot(7, 8); }), Code::changed);
}

TEST(ClipboardCaptureRejection, RawValuesAreTheCaseNames) {
    // Goes through the cases as the enum lists them, so a newly added case is checked for its
    // round trip without a change here.
    for (const auto code : platform::allCases<Code>()) {
        EXPECT_EQ(platform::fromRaw<Code>(toString(code)), code);
    }
    // An unknown name yields nullopt instead of an exception or some default case.
    EXPECT_EQ(platform::fromRaw<Code>("secret"), std::nullopt);
}

} // namespace
} // namespace tessory::foundation

namespace tessory::foundation {
namespace {

TEST(ClipboardHistoryPreview, SingleLineTurnsEveryNewlineAndTabIntoOneSpace) {
    // Replacement goes by scalar: CR LF becomes two spaces, while the three bytes of U+2028 become
    // one. Spaces already there are neither trimmed nor merged. The ellipsis E2 80 A6 shares its
    // first two bytes with U+2028 (E2 80 A8) and must survive, so the whole sequence has to match.
    const struct {
        std::string preview;
        std::string line;
    } cases[] = {
        {"a\r\nb\tc", "a  b c"},
        {"one\xC2\x85two\xE2\x80\xA8three\xE2\x80\xA9", "one two three "},
        {"\x0B\x0C", "  "},
        {"  kept  as is ", "  kept  as is "},
        {"caf\xC3\xA9 \xE2\x80\xA6", "caf\xC3\xA9 \xE2\x80\xA6"},
    };
    for (const auto& [preview, line] : cases) {
        const ClipboardHistoryPreview value(platform::Uuid::random(), preview, ClipboardHistoryKind::text, {}, false);
        EXPECT_EQ(value.singleLine(), line);
    }
}

} // namespace
} // namespace tessory::foundation
