// What the tray's views show for each drop state in both languages, which
// empty presentation fits a height, the short list's height, the folder line
// of same-named files, the staging page's title and preview list, and when a
// thumbnail is asked for and how large it may be.

#include "FileTray/presentation/SurfaceTrayPresentation.hpp"
#include "FileTray/presentation/WorkspaceFileThumbnailRules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::filetray {
namespace {

namespace fs = std::filesystem;
using Case = SurfaceTrayDropState::Case;
using product::ProductLanguage;

SurfaceTrayItem item(const std::string& folder, const std::string& name, bool withFile = true) {
    const fs::path path = fs::path(folder) / name;
    return {.id = "file://" + path.string(),
            .name = name,
            .thumbnailSymbol = "doc",
            .shareURL = withFile ? std::optional<fs::path>(path) : std::nullopt};
}

// The idle title depends on the tray's items as well as on the state: "Drop files" for an empty
// tray and "4 files" for four items. That is why idle has two rows, while the other states are
// checked against an empty tray.
TEST(SurfaceTrayPresentationTexts, TitleAndDetailOfEveryState) {
    const std::vector<SurfaceTrayItem> none;
    const std::vector<SurfaceTrayItem> four{item("/a", "1"), item("/a", "2"), item("/a", "3"), item("/a", "4")};
    struct Row {
        SurfaceTrayDropState state;
        // A pointer, so the vectors it refers to must be declared before the table and outlive the
        // loop over it.
        const std::vector<SurfaceTrayItem>* items;
        const char* chineseTitle;
        const char* englishTitle;
        // Null means the exact English wording is not checked for that row; the detail must still
        // not be empty.
        const char* englishDetail;
    } rows[] = {
        {SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL), &none, "已加入文件", "Files added",
         "Files staged. Originals stay unchanged."},
        {SurfaceTrayDropState::partial(1), &none, "部分文件无法读取", "Some files could not be read",
         "1 file could not be read. Other files were added; originals stay unchanged."},
        {SurfaceTrayDropState::partial(2), &none, "部分文件无法读取", "Some files could not be read",
         "2 files could not be read. Other files were added; originals stay unchanged."},
        {SurfaceTrayDropState::of(Case::idle), &none, "拖入文件", "Drop files", "Drag files here from your file manager."},
        {SurfaceTrayDropState::of(Case::idle), &four, "4 个文件", "4 files", nullptr},
        {SurfaceTrayDropState::of(Case::hovering), &none, "拖入文件 · 暂存区", "Drop files · Staging area",
         "Drag files here from your file manager."},
        {SurfaceTrayDropState::of(Case::processing), &none, "正在处理文件", "Processing files",
         "Reading the dropped files' details."},
        {SurfaceTrayDropState::of(Case::rejected), &none, "无法识别此项目", "Unrecognized item",
         "Drag files from your file manager. Originals stay unchanged."},
        {SurfaceTrayDropState::of(Case::duplicate), &none, "文件已在暂存区中", "File is already staged",
         "Duplicate skipped. Originals stay unchanged."},
        {SurfaceTrayDropState::of(Case::invalid), &none, "文件信息无效", "Invalid file information",
         "Files are missing or unreadable. Originals stay unchanged."},
        {SurfaceTrayDropState::of(Case::locked), &none, "更新安装中，暂不能拖入文件",
         "File drops are unavailable during update installation", "Wait for update installation to finish."},
    };
    for (const auto& row : rows) {
        // Failures print the case name, so the two partial rows and the two idle rows are told
        // apart by the expected text, not by this name.
        const char* name = caseName(row.state.value());
        EXPECT_EQ(SurfaceTrayPresentation::statusTitle(row.state, *row.items, ProductLanguage::simplifiedChinese),
                  row.chineseTitle)
            << name;
        EXPECT_EQ(SurfaceTrayPresentation::statusTitle(row.state, *row.items, ProductLanguage::english),
                  row.englishTitle)
            << name;
        const auto detail = SurfaceTrayPresentation::statusDetail(row.state, ProductLanguage::english);
        if (row.englishDetail) {
            EXPECT_EQ(detail, row.englishDetail) << name;
        }
        EXPECT_FALSE(detail.empty()) << name;
    }
    // `substr` counts bytes, not characters. The cut is harmless here because the digit and the
    // space are one byte each in UTF-8, so no Chinese character is split.
    EXPECT_EQ(SurfaceTrayPresentation::statusDetail(SurfaceTrayDropState::partial(2), ProductLanguage::simplifiedChinese)
                  .substr(0, 2),
              "2 ");
    // The count leads the Chinese sentence for one file just as it does for two, so the number is
    // pinned in both languages.
    EXPECT_EQ(SurfaceTrayPresentation::statusDetail(SurfaceTrayDropState::partial(1), ProductLanguage::simplifiedChinese),
              "1 个文件无法读取；其余文件已加入，原文件保持不变。");
}

TEST(SurfaceTrayPresentationTexts, SummaryJoinsAreaTitleCountAndDetail) {
    const auto idle = SurfaceTrayDropState::of(Case::idle);
    const auto english = SurfaceTrayPresentation::accessibilitySummary(idle, {}, ProductLanguage::english);
    // The expected text takes its ending from `statusDetail`, so a change of the detail's wording
    // fails the table of texts above and not this check, which is about how the parts are joined.
    EXPECT_EQ(english, "Staging area: Drop files, 0. " +
                           SurfaceTrayPresentation::statusDetail(idle, ProductLanguage::english));
    // With one item the count appears twice, in the title and after the comma. The first 28
    // characters are 14 for the area and its colon, 7 for "1 files", 5 for ", 1. " and the first
    // two letters of the detail.
    EXPECT_EQ(SurfaceTrayPresentation::accessibilitySummary(idle, {item("/a", "x")}, ProductLanguage::english)
                  .substr(0, 28),
              "Staging area: 1 files, 1. Dr");
}

// The two parts are joined by a single line feed. The tray is passed empty, so the idle row gets
// the title "Drop files" and not a file count.
TEST(SurfaceTrayPresentationTexts, CompactHelpIsTheTitleOverTheDetail) {
    const struct {
        SurfaceTrayDropState state;
        ProductLanguage language;
        const char* expected;
    } rows[] = {
        {SurfaceTrayDropState::of(Case::idle), ProductLanguage::english,
         "Drop files\nDrag files here from your file manager."},
        {SurfaceTrayDropState::of(Case::locked), ProductLanguage::simplifiedChinese,
         "更新安装中，暂不能拖入文件\n请等待更新安装完成。"},
        {SurfaceTrayDropState::of(Case::locked), ProductLanguage::english,
         "File drops are unavailable during update installation\nWait for update installation to finish."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SurfaceTrayPresentation::compactTooltip(row.state, {}, row.language), row.expected) << row.expected;
}

// The height matters only when the compact form is asked for and the tray is empty. Then heights
// below 88 show the icon alone, 88 up to just below 144 add the title, and 144 upwards shows the
// full form. The rows at 87.9, 88, 143.9 and 144 pin both limits as belonging to the larger form.
TEST(SurfaceTrayPresentationLayout, CompactFormOnlyForAnEmptyTrayInLittleHeight) {
    using P = SurfaceTrayEmptyPresentation;
    struct Row {
        bool compact;
        bool hasItems;
        double height;
        P shown;
    } rows[] = {
        {true, false, 80, P::compactIconOnly},    {true, false, 87.9, P::compactIconOnly},
        {true, false, 88, P::compactWithTitle},   {true, false, 100, P::compactWithTitle},
        {true, false, 143.9, P::compactWithTitle}, {true, false, 144, P::full},
        {true, true, 40, P::full},                {false, false, 40, P::full},
    };
    for (const auto& row : rows) {
        // The two flags print as digits, so a failing row reads like "10 at 88": compact asked
        // for, no items, height 88.
        EXPECT_EQ(SurfaceTrayPresentation::presentation(row.compact, row.hasItems, row.height), row.shown)
            << row.compact << row.hasItems << " at " << row.height;
    }
    const auto hovering = SurfaceTrayDropState::of(Case::hovering);
    // The opacity is compared exactly, so it has to be the plain constant. A true second argument
    // suppresses the tint even while hovering, and idle has none in either case checked here.
    EXPECT_EQ(SurfaceTrayPresentation::hoverTintOpacity(hovering, false), 0.12);
    EXPECT_EQ(SurfaceTrayPresentation::hoverTintOpacity(hovering, true), 0);
    EXPECT_EQ(SurfaceTrayPresentation::hoverTintOpacity(SurfaceTrayDropState::of(Case::idle), false), 0);
}

TEST(SurfaceTrayPresentationLayout, SameNamesShowTheirFoldersAndCountTwoLines) {
    const auto first = item("/a", "report.pdf"), second = item("/b", "report.pdf"), other = item("/a", "x.txt");
    // Shares its name with two others but has no file, so there is no folder to show for it. Its
    // tooltip falls back from the full path to the name.
    const auto withoutFile = item("/c", "report.pdf", false);
    const std::vector<SurfaceTrayItem> items{first, second, other, withoutFile};
    EXPECT_EQ(SurfaceTrayPresentation::location(first, items), "/a");
    EXPECT_EQ(SurfaceTrayPresentation::location(second, items), "/b");
    // This item has a file, but no other item bears its name, so the folder line would tell the
    // user nothing more.
    EXPECT_EQ(SurfaceTrayPresentation::location(other, items), std::nullopt);
    EXPECT_EQ(SurfaceTrayPresentation::location(withoutFile, items), std::nullopt);
    EXPECT_EQ(SurfaceTrayPresentation::tooltip(first), "/a/report.pdf");
    EXPECT_EQ(SurfaceTrayPresentation::tooltip(withoutFile), "report.pdf");
    EXPECT_TRUE(SurfaceTrayPresentation::tileEnabled(first));
    EXPECT_FALSE(SurfaceTrayPresentation::tileEnabled(withoutFile)) << "a tile without a file opens nothing";

    // Name line 12.2 (13 ceiled), detail line 10.5 (11): a two-line row is 26.
    EXPECT_EQ(SurfaceTrayPresentation::filePreviewRowsHeight({}, 12.2, 10.5), 0);
    // Four items, but the height stops at three rows: two with a folder line (26 each), the plain
    // "x.txt" (20) and two gaps of 4, which makes 80. The fourth item does not add to it.
    EXPECT_EQ(SurfaceTrayPresentation::filePreviewRowsHeight(items, 12.2, 10.5), 26 + 26 + 20 + 8);
    std::vector<SurfaceTrayItem> five;
    for (int index = 0; index < 5; ++index) five.push_back(item("/a", std::to_string(index)));
    // Five different names in one folder need no folder lines. A name line of 12.2 gives 13, which
    // is below the 20 that a plain row takes, so three rows and two gaps make 68.
    EXPECT_EQ(SurfaceTrayPresentation::filePreviewRowsHeight(five, 12.2, 10.5), 3 * 20 + 8);
    // A taller font outgrows that minimum: 24.5 is rounded up to 25, so the three rows make 75 and
    // the two gaps bring it to 83.
    EXPECT_EQ(SurfaceTrayPresentation::filePreviewRowsHeight(five, 24.5, 10.5), 3 * 25 + 8);
}

// In a card's room the list keeps whole rows from the first, never fewer
// than one, so that its header and the status lines under it stand whole:
// the two same-named files (26 each, their folders shown) and a plain one (20).
TEST(SurfaceTrayPresentationLayout, TheListKeepsWholeRowsInTheRoomItIsLeft) {
    const std::vector<SurfaceTrayItem> items{item("/a", "notes.txt"), item("/b", "notes.txt"), item("/a", "plan.txt")};
    std::vector<SurfaceTrayItem> five;
    for (int index = 0; index < 5; ++index) five.push_back(item("/a", std::to_string(index)));
    const double inf = std::numeric_limits<double>::infinity();
    // Every ordered comparison with NaN is false, so a plain "does it fit" test would drop rows.
    // The expectation is that an unusable room counts as no limit and the full height comes back.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Room {
        const std::vector<SurfaceTrayItem>* items;
        // The space left for the list, handed over as the optional last argument of
        // `filePreviewRowsHeight`.
        double room;
        double height;
    };
    const std::vector<SurfaceTrayItem> none;
    // The height steps down row by row: the three rows need 80, the first two 56, the first one
    // 26. So 79 gives 56 and 55 gives 26, while 79.6 still passes as 80. For the five plain files,
    // 50 holds two rows (44) but not a third (68).
    for (const auto& c : std::vector<Room>{
             {&items, inf, 26 + 4 + 26 + 4 + 20},  // room enough: the three rows
             {&items, 80, 26 + 4 + 26 + 4 + 20},
             {&items, 79.6, 26 + 4 + 26 + 4 + 20}, // the layout's rounding still fits
             {&items, 79, 26 + 4 + 26},            // two whole rows, the third scrolled to
             {&items, 56, 26 + 4 + 26},
             {&items, 55, 26},
             {&items, 26, 26},
             {&items, 12, 26},                     // never less than one row
             {&items, -5, 26},
             {&items, nan, 26 + 4 + 26 + 4 + 20},
             {&five, 50, 20 + 4 + 20},             // five rows: at most three, whole
             {&five, 1000, 3 * 20 + 8},
             {&none, 10, 0},
         }) {
        // The same line heights as in the previous test are used, so the row sizes of 26 and 20
        // carry over.
        EXPECT_EQ(SurfaceTrayPresentation::filePreviewRowsHeight(*c.items, 12.2, 10.5, c.room), c.height)
            << c.items->size() << " items in " << c.room;
    }
}

TEST(SurfaceTrayPresentationStaging, TitlePreviewListAndShareAnswer) {
    EXPECT_EQ(SurfaceTrayPresentation::stagingTitle(3, ProductLanguage::english), "Staged files · 3");
    // The number is written without a thousands separator, whatever the language's habit.
    EXPECT_EQ(SurfaceTrayPresentation::stagingTitle(1234, ProductLanguage::simplifiedChinese), "暂存文件 · 1234");
    const std::vector<SurfaceTrayItem> items{item("/a", "1"), item("/a", "2", false), item("/a", "3")};
    // The second item has no file and is skipped; the others keep their tray order. Stepping
    // through the preview relies on this list.
    EXPECT_EQ(SurfaceTrayPresentation::previewPaths(items), (std::vector<fs::path>{"/a/1", "/a/3"}));
    EXPECT_TRUE(SurfaceTrayPresentation::previewStillShown(fs::path("/a/3"), items));
    // Asked by file path, not by name: an item called "2" is in the list, but it has no file, so
    // its path does not count as shown.
    EXPECT_FALSE(SurfaceTrayPresentation::previewStillShown(fs::path("/a/2"), items));
    EXPECT_FALSE(SurfaceTrayPresentation::previewStillShown(std::nullopt, items));
    EXPECT_EQ(SurfaceTrayPresentation::shareAnswer(ProductLanguage::english),
              "File transfer is not available in this version.");
}

// The preview moves through the files that have one, in tray order, and
// stops at either end; it closes once its file leaves the list, the panel
// hides or the page leaves the screen.
TEST(SurfaceTrayPresentation, ThePreviewStepsThroughTheFilesAndClosesWhenItsFileOrThePageGoes) {
    // The second item has no file, so the steps run over 1, 3 and 4.
    const std::vector<SurfaceTrayItem> items{item("/a", "1"), item("/a", "2", false), item("/a", "3"), item("/a", "4")};
    struct Step {
        // Empty means that no preview is open.
        std::optional<fs::path> from;
        int delta;
        std::optional<fs::path> to;
    };
    // From "/a/1" one step forward lands on "/a/3", passing over the item without a file. At
    // either end the step returns the same path, so it neither wraps round nor closes the preview.
    // A start that is not among the files, such as "/a/2", gives nothing instead of jumping to a
    // neighbour.
    for (const auto& c : std::vector<Step>{
             {fs::path("/a/1"), 1, fs::path("/a/3")},
             {fs::path("/a/3"), 1, fs::path("/a/4")},
             {fs::path("/a/4"), 1, fs::path("/a/4")},
             {fs::path("/a/3"), -1, fs::path("/a/1")},
             {fs::path("/a/1"), -1, fs::path("/a/1")},
             {fs::path("/a/2"), 1, std::nullopt},
             {std::nullopt, 1, std::nullopt},
         }) {
        EXPECT_EQ(SurfaceTrayPresentation::previewStep(c.from, items, c.delta), c.to)
            << (c.from ? c.from->string() : "none") << " by " << c.delta;
    }
    const std::optional<fs::path> shown = fs::path("/a/3");
    // The preview stays open when three things hold together: its file is still in the list and
    // both flags are true. The checks below take away one of them at a time.
    EXPECT_EQ(SurfaceTrayPresentation::previewKept(shown, items, true, true), shown);
    EXPECT_EQ(SurfaceTrayPresentation::previewKept(shown, {item("/a", "1")}, true, true), std::nullopt)
        << "its file was removed";
    EXPECT_EQ(SurfaceTrayPresentation::previewKept(shown, {}, true, true), std::nullopt) << "the tray was cleared";
    EXPECT_EQ(SurfaceTrayPresentation::previewKept(shown, items, false, true), std::nullopt) << "the panel hid";
    EXPECT_EQ(SurfaceTrayPresentation::previewKept(shown, items, true, false), std::nullopt) << "the page left";
}

TEST(WorkspaceFileThumbnailRules, AsksOnceWhileVisibleWithinItsBounds) {
    using Rules = WorkspaceFileThumbnailRules;
    auto folder = item("/a", "album");
    // The symbol is what makes this a folder for the rules; its name and file look like those of
    // any other item.
    folder.thumbnailSymbol = "folder";
    const auto file = item("/a", "x.png"), noFile = item("/a", "y", false);
    EXPECT_EQ(Rules::iconType(folder), Rules::IconType::folder);
    // An item without a file gets the generic type although it has the same "doc" symbol as the
    // file below, whose type is taken from its name.
    EXPECT_EQ(Rules::iconType(noFile), Rules::IconType::genericData);
    EXPECT_EQ(Rules::iconType(file), Rules::IconType::byFileName);
    // A request needs a true first flag, a false second flag and an item with a file. Each of the
    // three refusals below differs from this call in one of them.
    EXPECT_TRUE(Rules::requests(true, false, file));
    EXPECT_FALSE(Rules::requests(false, false, file));
    EXPECT_FALSE(Rules::requests(true, true, file));
    EXPECT_FALSE(Rules::requests(true, false, noFile));
    // The side is 64 per unit of scale, held between 64 and 256: a scale of 2 gives 128, 0.5 would
    // give 32 and is raised to 64, and 100 would give 6400 and is cut to 256. NaN ends at the
    // lower bound, so no undefined conversion to an integer can follow from it.
    EXPECT_EQ(Rules::pixelSide(2), 128);
    EXPECT_EQ(Rules::pixelSide(0.5), 64);
    EXPECT_EQ(Rules::pixelSide(100), 256);
    EXPECT_EQ(Rules::pixelSide(std::numeric_limits<double>::quiet_NaN()), 64);
    EXPECT_TRUE(Rules::decodes(1024, 800, 600));
    // The byte size and the pixel side are limited separately, so a small file that declares a
    // huge side is refused too. Taking the limits from the rules keeps these checks valid when a
    // limit is changed.
    EXPECT_FALSE(Rules::decodes(Rules::kMaximumSourceBytes + 1, 800, 600));
    EXPECT_FALSE(Rules::decodes(1024, Rules::kMaximumSourceSide + 1, 10));
    // A side of zero means there is no picture to decode.
    EXPECT_FALSE(Rules::decodes(1024, 0, 10));
}

} // namespace
} // namespace tessory::filetray
