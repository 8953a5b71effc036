// The import form's texts and buttons (in both languages), its result lines,
// the paste bound, the account notices in English, and the read of a
// chosen credential file through the bounded reader. Faults caught: a confirm
// enabled for white space, the same reason shown twice, row lines without
// their identifiers, and a file that is too large, linked or not UTF-8 landing
// in the editor.

#include "Surface/accounts/CredentialImportForm.hpp"

#include "AccountController/jsonimport/ImportConfirmation.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "Surface/decisions/AccountNoticeText.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tessory::app {
namespace {

// Any character of the CJK blocks (UTF-8 lead bytes E3 to E9) or of the
// full-width punctuation (EF BC).
bool importTextShowsChinese(std::string_view text) {
    // Bytes are scanned without decoding. That works because UTF-8 continuation bytes stay within
    // 80 to BF, so a byte from E3 to E9 in valid text starts a character. The ellipsis (E2 80 A6),
    // the long dash (E2 80 94) and the middle dot (C2 B7) that English texts use do not match.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0xE3 && byte <= 0xE9) return true;
        // EF alone is not enough, since it also starts characters such as U+FEFF (EF BB BF), so
        // the second byte decides: the full-width comma is EF BC 8C, the colon EF BC 9A. The bound
        // test stands before the look ahead and keeps a text ending in EF from being read past its
        // end.
        if (byte == 0xEF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC) return true;
    }
    return false;
}

TEST(CredentialImportFormTests, LabelsFollowTheImportAndTheUpdatedAccount) {
    struct Case {
        bool importing;
        std::optional<std::string> updating;
        std::string title, cancel, confirm;
    };
    // The four rows are every pairing of idle or importing with a name or none. The title depends
    // on the name alone, and the idle confirm label is the same with or without one; while
    // importing, both button labels depend on the name too.
    for (const auto& c : std::vector<Case>{
             {false, std::nullopt, "导入账号 JSON", "关闭", "确定"},
             {true, std::nullopt, "导入账号 JSON", "取消添加", "正在添加…"},
             {false, "Ada", "更新 Ada 的登录信息", "关闭", "确定"},
             {true, "Ada", "更新 Ada 的登录信息", "取消更新", "正在更新…"},
         }) {
        // The language is left at its default while the expected texts are Chinese, so this test
        // also holds the default in place.
        CredentialImportFormInputs inputs;
        inputs.isImporting = c.importing;
        inputs.updatingName = c.updating;
        const auto form = CredentialImportFormPresentation::of(inputs);
        EXPECT_EQ(form.title, c.title);
        EXPECT_EQ(form.cancelLabel, c.cancel);
        EXPECT_EQ(form.confirmLabel, c.confirm);
    }
}

// Two conditions are crossed: permission to submit, and text with at least one character that is
// not blank. Blanks around real text do not count against it, as the row with no-break spaces on
// both sides of the braces shows.
TEST(CredentialImportFormTests, ConfirmNeedsTextAndPermission) {
    struct Case {
        bool canSubmit;
        std::string input;
        bool enabled;
    };
    for (const auto& c : std::vector<Case>{{true, "{}", true},
                                          {true, " \n\t\r ", false},
                                          // No-break spaces and a line separator are blank too.
                                          {true, "\u00a0\u2028\u3000", false},
                                          {true, "\u00a0{}\u00a0", true},
                                          {true, "", false},
                                          {false, "{}", false},
                                          {true, "\n {\"a\":1} \n", true}}) {
        CredentialImportFormInputs inputs;
        inputs.canSubmit = c.canSubmit;
        EXPECT_EQ(CredentialImportFormPresentation::confirmEnabled(inputs, c.input), c.enabled) << c.input;
        // The file button follows the permission alone. In the rows with blank text and
        // permission, confirm is off while choosing a file stays possible, which is how an empty
        // editor can get its text.
        EXPECT_EQ(CredentialImportFormPresentation::of(inputs).chooseFileEnabled, c.canSubmit);
    }
    // An edit is reported only when the form is idle and the text is not empty. The three checks
    // take one condition away at a time: importing with text, idle without text, then idle with
    // text.
    CredentialImportFormInputs importing;
    importing.isImporting = true;
    EXPECT_FALSE(CredentialImportFormPresentation::editReportsChange(importing, "x"));
    EXPECT_FALSE(CredentialImportFormPresentation::editReportsChange({}, ""));
    EXPECT_TRUE(CredentialImportFormPresentation::editReportsChange({}, "x"));
}

TEST(CredentialImportFormTests, ResultLinesShowEachTextOnce) {
    using Line = CredentialImportFormLine;
    struct Case {
        const char* name;
        CredentialImportFormInputs inputs;
        std::optional<std::string> fileError;
        std::vector<Line> lines;
    };
    // The inputs are filled by position: the importing flag is second, the block reason third, the
    // notice fifth and the rows last. A member added among them would shift the values, so new
    // ones belong after the rows. The expected lines fix the order too: notice before reason, rows
    // before the file error, which carries no identifier.
    const std::vector<Case> cases{
        {"nothing", {}, std::nullopt, {}},
        {"notice and a different reason", {false, false, "blocked", std::nullopt, "notice", {}}, std::nullopt,
         {{"notice", "tessory.account.json-result"}, {"blocked", "tessory.account.json-blocked"}}},
        {"reason equal to the notice", {false, false, "same", std::nullopt, "same", {}}, std::nullopt,
         {{"same", "tessory.account.json-result"}}},
        {"reason hidden while importing", {false, true, "blocked", std::nullopt, std::nullopt, {}}, std::nullopt, {}},
        {"rows then the file error",
         {true, false, std::nullopt, std::nullopt, std::nullopt,
          {{3, ZudoRerazCredentialKind::unknown, "已添加", true}, {12, ZudoRerazCredentialKind::unknown, "重复", false}}},
         "err",
         {{"第 3 项 · 已添加", "tessory.account.json-row-3"}, {"第 12 项 · 重复", "tessory.account.json-row-12"},
          {"err", ""}}},
    };
    for (const auto& c : cases) {
        // Whole vectors are compared, so an extra line, a changed order or a wrong identifier
        // fails as well as a wrong text. A reason equal to the notice must give one line, not two.
        EXPECT_EQ(CredentialImportFormPresentation::resultLines(c.inputs, c.fileError), c.lines) << c.name;
    }
}

TEST(CredentialImportFormTests, AChosenFileIsReadOnlyWhenSafeSmallAndText) {
    tessory::testing::TemporaryDirectory directory("tessory-import-form", tessory::testing::Backing::privateChain);
    const auto root = directory.path();
    const auto write = [&](const std::string& name, const std::string& content) {
        const auto path = root / name;
        // The stream is a temporary and closes at the end of this statement, so the content is
        // flushed before the mode is changed and the path handed back for reading.
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), 0600);
        return path;
    };
    const auto good = write("good.json", "{\"tokens\":{}}\n");
    // Spaces are valid UTF-8, so size is the only thing that sets this file apart from the next
    // one: 1,048,577 bytes are refused, 1,048,576 are read.
    const auto large = write("large.json", std::string(1'048'577, ' '));
    const auto exact = write("exact.json", std::string(1'048'576, ' '));
    // FF and FE occur nowhere in valid UTF-8. A hex escape takes in every hex digit that follows
    // it, so the character after it has to be something like the brace, not a letter from a to f.
    const auto binary = write("binary.json", "\xff\xfe{");
    // The link leads to the file that reads well under its own name, so a refusal here comes from
    // the link itself and not from the content behind it.
    std::filesystem::create_symlink(good, root / "link.json");

    struct Case {
        const char* name;
        std::filesystem::path path;
        bool reads;
    };
    for (const auto& c : std::vector<Case>{{"good", good, true},
                                          {"one byte over the bound", large, false},
                                          {"exactly the bound", exact, true},
                                          {"not UTF-8", binary, false},
                                          {"a link", root / "link.json", false},
                                          {"missing", root / "missing.json", false}}) {
        const auto read = readCredentialFile(c.path);
        EXPECT_EQ(read.text.has_value(), c.reads) << c.name;
        // Exactly one of text and error is set, so a caller may test either. Every kind of
        // refusal, the missing file included, gives the same message.
        EXPECT_EQ(read.error.has_value(), !c.reads) << c.name;
        if (!c.reads) {
            EXPECT_EQ(read.error, std::string(kCredentialFileUnreadable)) << c.name;
        }
    }
    // The content comes back byte for byte; the newline at the end is not trimmed.
    EXPECT_EQ(readCredentialFile(good).text, "{\"tokens\":{}}\n");
}

TEST(CredentialImportFormTests, InEnglishTheFormShowsNoChinese) {
    for (const bool importing : {false, true}) {
        for (const auto& updating : {std::optional<std::string>{}, std::optional<std::string>{"Ada"}}) {
            CredentialImportFormInputs inputs;
            inputs.language = product::ProductLanguage::english;
            inputs.isImporting = importing;
            inputs.updatingName = updating;
            // The notice, the reason and the row results go in as Chinese even for an English
            // form, because they are put into English only when the lines are built. A text
            // missing from that step would show up in the check of the result lines below.
            inputs.notice = "添加失败：每批最多 32 个账号。";
            inputs.blockReason = "账号操作仍在进行，请稍后再试。";
            inputs.rows = {{.id = 3, .result = "已添加"}, {.id = 12, .result = "当前登录态未能核验，未添加账号。"}};
            const auto form = CredentialImportFormPresentation::of(inputs);
            for (const auto& text : {form.title, form.subtitle, form.hint, form.cancelLabel, form.confirmLabel,
                                     form.chooseLabel, form.editorLabel}) {
                EXPECT_FALSE(importTextShowsChinese(text)) << text;
                // An empty text would pass the check for Chinese, so each label must also hold
                // something.
                EXPECT_FALSE(text.empty());
            }
            // The block reason is hidden while importing, so its English is checked only in the
            // passes where the form is idle; the notice and both rows are checked in every pass.
            for (const auto& line : CredentialImportFormPresentation::resultLines(inputs, std::string(kCredentialFileUnreadable))) {
                EXPECT_FALSE(importTextShowsChinese(line.text)) << line.text;
            }
        }
    }
    CredentialImportFormInputs inputs;
    inputs.language = product::ProductLanguage::english;
    inputs.updatingName = "Ada";
    inputs.rows = {{.id = 3, .result = "已添加"}};
    EXPECT_EQ(CredentialImportFormPresentation::of(inputs).title, "Update the sign-in of Ada");
    EXPECT_EQ(CredentialImportFormPresentation::resultLines(inputs, std::nullopt).at(0),
              (CredentialImportFormLine{"Item 3 · Added", "tessory.account.json-row-3"}));
}

TEST(CredentialImportFormTests, APasteThatWouldPassOneBatchIsRefused) {
    constexpr auto bound = kCredentialEditorMaximumBytes;
    static_assert(bound == 1'048'576);
    struct Case {
        std::size_t current, selected, pasted;
        bool fits;
    };
    // The paste replaces the selection, so what counts is current less selected plus pasted. With
    // a full editor, selecting everything leaves 0 and a paste of the whole bound fits; selecting
    // one byte less leaves 1 and it does not. A selection larger than the text (0 and 5) must
    // count as nothing left, since an unsigned 0 - 5 would wrap to a huge size.
    for (const auto& c : std::vector<Case>{{0, 0, bound, true},
                                          {0, 0, bound + 1, false},
                                          {10, 0, bound - 10, true},
                                          {10, 0, bound - 9, false},
                                          {bound, bound, bound, true},
                                          {bound, bound - 1, bound, false},
                                          {0, 5, 1, true},
                                          {0, 0, std::size_t(-1), false}}) {
        EXPECT_EQ(credentialPasteFits(c.current, c.selected, c.pasted), c.fits)
            << c.current << " " << c.selected << " " << c.pasted;
    }
}

// The account notices in English: the composed ones (a refusal after
// "添加失败：", the batch summaries with their counts, the stopped switch's
// phase and check, step, or failed quit) come out whole in English, and a
// text no rule knows is left to the table. Faults caught: Chinese left in an
// English notice, a count lost, a stopped switch shown in Chinese.



// Titles of 110 leave a room of 198 to the margins, gaps and buttons.
TEST(CredentialImportFormTests, TheEditorGivesWayBeforeTheButtonsLeaveTheRoom) {
    struct Case {
        const char* name;
        double room, titles, results;
        CredentialImportFormHeights heights;
    };
    // The heights are editor, results, form. At a room of 280 the fixed parts take 198 and leave
    // 82: without results the editor gets it all, with results of 60 it gets 64 and one line of 18
    // stays for them. At 240 with results of 10 only 42 are left, less than the 44 and 10 needed,
    // so the form becomes 198 + 54 = 252. Titles of -1 count as 0.
    for (const auto& c : std::vector<Case>{
             {"a tall room: the editor at 112, the results take the rest", 420, 110, 0, {112, 110, 420}},
             {"just room for the editor's 112", 310, 110, 0, {112, 0, 310}},
             {"a lower room: the editor gives way", 280, 110, 0, {82, 0, 280}},
             {"the editor at its two lines", 242, 110, 0, {44, 0, 242}},
             {"lower still: the form keeps its least height and scrolls", 200, 110, 0, {44, 0, 242}},
             {"not laid out yet", 0, 110, 0, {44, 0, 242}},
             {"results keep one line from the editor", 280, 110, 60, {64, 18, 280}},
             {"results below one line keep what they hold", 240, 110, 10, {44, 10, 252}},
             {"a tall room with results: the editor keeps 112", 400, 110, 60, {112, 90, 400}},
             {"titles not measured yet", 200, -1, 0, {112, 0, 200}},
         }) {
        const auto heights = CredentialImportFormHeights::fit(c.room, c.titles, c.results);
        EXPECT_EQ(heights, c.heights) << c.name << ": " << heights.editor << " " << heights.results << " "
                                      << heights.form;
        // The form fills the room unless its least height is greater; then it is taller than the
        // room and has to scroll.
        EXPECT_DOUBLE_EQ(heights.form, std::max(c.room, CredentialImportFormHeights::least(c.titles, c.results)))
            << c.name;
        // Everything in the form adds up to its height: nothing runs past it.
        EXPECT_DOUBLE_EQ(2 * 12 + std::max(c.titles, 0.0) + 3 * 12 + heights.editor + heights.results + 28,
                         heights.form)
            << c.name;
    }
}

// The height the home grows the form's card for: the editor at its 112 and
// every result line, nothing over. At that room the form shows all of it with
// no empty result area (the band between the editor and the buttons); a point
// less and something gives way. Fault caught: a fixed form height, 380, that
// grew the home past the form's need and left an empty band in it.
TEST(CredentialImportFormTests, TheNaturalHeightHoldsTheEditorAndEveryResultLineWithNothingOver) {
    struct Case {
        const char* name;
        double titles, results, natural;
    };
    // Each sum is written in the form's order: two margins of 12, the titles, three gaps of 12,
    // the editor, the results and the buttons. With titles of 110 and no results that is 310; a
    // notice of 34 makes it 344.
    for (const auto& c : std::vector<Case>{
             {"no results: titles, the editor and the buttons", 110, 0, 24 + 110 + 36 + 112 + 28},
             {"a notice of two lines", 110, 34, 24 + 110 + 36 + 112 + 34 + 28},
             {"Chinese titles on fewer lines", 80, 0, 24 + 80 + 36 + 112 + 28},
             {"titles not measured yet", -1, 0, 24 + 36 + 112 + 28},
         }) {
        const double natural = CredentialImportFormHeights::natural(c.titles, c.results);
        EXPECT_DOUBLE_EQ(natural, c.natural) << c.name;
        // The natural height is fed back as the room, which ties the two functions together: a
        // change to a margin or gap in only one of them breaks this round trip.
        const auto at = CredentialImportFormHeights::fit(natural, c.titles, c.results);
        EXPECT_DOUBLE_EQ(at.editor, CredentialImportFormHeights::kEditor) << c.name;
        EXPECT_DOUBLE_EQ(at.results, c.results) << c.name << ": no empty band under the editor";
        // One point less must be taken from the editor or the results, and the sum is compared so
        // that either may give way. For the first row a room of 309 leaves 111 for the editor.
        const auto lower = CredentialImportFormHeights::fit(natural - 1, c.titles, c.results);
        EXPECT_LT(lower.editor + lower.results, at.editor + at.results) << c.name;
    }
}

TEST(AccountNoticeTextTests, ComposedNoticesReadWholeInEnglish) {
    using Failure = storage::DesktopCurrentAccessFailure;
    using Quit = storage::DesktopHostQuitFailure::Case;
    struct Case {
        std::string notice;
        std::string english;
    };
    // Several notices are built by the same functions the app uses, so a change to their Chinese
    // wording that the English rules no longer match fails here. The others are written out, to
    // hold the counts and fixed sentences in place.
    const std::vector<Case> cases{
        {"添加失败：" + std::string(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::invalidJSON).message()),
         "Adding failed: The JSON is incomplete or has extra characters; paste the complete JSON from the file."},
        {"添加完成：3 个账号。", "Accounts added: 3."},
        {"添加完成：2 个成功，请查看未添加项的原因。", "Added: 2; see why the other items were not added."},
        {notice(Failure{Failure::Phase::beforeQuit, Failure::Check::configuration}),
         "Switch stopped: the configuration changed before quitting. The sign-in and its protection records were kept."},
        {notice(Failure{Failure::Phase::admission, Failure::Check::auth}),
         "Switch stopped: the sign-in changed while reading the desktop state. The sign-in and its protection records "
         "were kept."},
        {"切换停止：交接登录态的状态检查发生变化。已保留登录态与保护记录。",
         "Switch stopped: a state check changed while handing over the sign-in. The sign-in and its protection records "
         "were kept."},
        {userMessage(Quit::exitTimedOut),
         "Switch stopped: waiting for the client to quit timed out. The sign-in was not replaced, and no second quit "
         "was requested."},
        {std::string(kImportAPIKeyLoginNotice),
         "The current Codex login uses an API key; adding an account first needs to know it will not be replaced. "
         "Sign out of it in the Codex command line first (codex logout), then add the account."},
        {"正在核验已有登录态…", "Verifying the existing sign-in…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accountNoticeText(c.notice, product::ProductLanguage::english), c.english) << c.notice;
        // In Chinese the notice must come back unchanged, so callers can pass any notice through
        // without looking at the language first.
        EXPECT_EQ(accountNoticeText(c.notice, product::ProductLanguage::simplifiedChinese), c.notice);
    }
}

TEST(AccountNoticeTextTests, EveryStoppedSwitchAndImportRefusalHasItsEnglish) {
    using Failure = storage::DesktopCurrentAccessFailure;
    std::vector<std::string> notices;
    // The enumerators are walked by number, from 0 to the one named as the bound. This relies on
    // their values having no holes; one added after the bound is covered once the bound names it.
    for (int phase = 0; phase <= static_cast<int>(Failure::Phase::acknowledging); ++phase) {
        for (int check = 0; check <= static_cast<int>(Failure::Check::authorization); ++check) {
            notices.push_back(
                notice(Failure{static_cast<Failure::Phase>(phase), static_cast<Failure::Check>(check)}));
        }
    }
    for (int quit = 0; quit <= static_cast<int>(storage::DesktopHostQuitFailure::Case::instanceChanged); ++quit) {
        notices.push_back(userMessage(static_cast<storage::DesktopHostQuitFailure::Case>(quit)));
    }
    for (int refusal = 0; refusal <= static_cast<int>(ZudoRerazJSONImportError::Case::importStorageFull); ++refusal) {
        // The prefix is put before each message so that the rule for composed refusals is used,
        // not a lookup of the bare message.
        notices.push_back("添加失败：" +
                          std::string(ZudoRerazJSONImportError(static_cast<ZudoRerazJSONImportError::Case>(refusal)).message()));
    }
    for (const auto& text : notices) {
        const auto english = accountNoticeText(text, product::ProductLanguage::english);
        EXPECT_FALSE(importTextShowsChinese(english)) << text << " → " << english;
    }
    // A text no rule knows is looked up as it is, so it stays as written.
    EXPECT_EQ(accountNoticeText("切换停止：未知。", product::ProductLanguage::english), "切换停止：未知。");
    // The sentence has the shape of a batch summary, but x is not a count, so the rule must not
    // take it and the text stays as written.
    EXPECT_EQ(accountNoticeText("添加完成：x 个账号。", product::ProductLanguage::english), "添加完成：x 个账号。");
}

TEST(AccountNoticeTextTests, TheAPIKeyLoginSaysHowToGetPastIt) {
    // The refusal is given as an exception pointer, so the function has to find the type and the
    // case by itself. Only the API key login gets a notice of its own, which tells the user how to
    // go on.
    EXPECT_EQ(importAdmissionRefusal(std::make_exception_ptr(
                  storage::DesktopSwitchError(storage::DesktopSwitchError::Case::apiKeyLogin))),
              kImportAPIKeyLoginNotice);
    // The same exception type with another case gets the general notice, so the choice rests on
    // the case and not on the type alone.
    EXPECT_EQ(importAdmissionRefusal(std::make_exception_ptr(
                  storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict))),
              kImportSourceUnavailableNotice);
    // An unrelated exception must also end in the general notice instead of escaping from the
    // function.
    EXPECT_EQ(importAdmissionRefusal(std::make_exception_ptr(std::runtime_error("x"))), kImportSourceUnavailableNotice);
}

} // namespace
} // namespace tessory::app
