// The rule the screen checks read every shown text with, on its table.

#include "App/Surface/support/ShownLanguage.hpp"

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "Surface/panel/SurfaceAccessibleValues.hpp"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace tessory::app::testing {
namespace {

using product::ProductLanguage;

// Each row goes through foreignIn with the same stored list, so a text passes either by the
// language's own rules or by what is listed as stored. Several rows come in pairs that mark both
// sides of a rule: "Person 1 的账号" reads whole because "Person 1" is stored, while "Person 2 的账号"
// still yields "Person".
TEST(ShownLanguageTests, EachLanguageFindsTheOthersWordsButWhatItKeeps) {
    // The first entry serves the English row "Copied: 周五评审" and the second the Chinese row "Person
    // 1 的账号"; the third is the file name that ends both elided paths.
    const QStringList stored = {QStringLiteral("周五评审"), QStringLiteral("Person 1"), QStringLiteral("plan.txt")};
    const struct {
        const char* name;
        ProductLanguage language;
        const char* text;
        // The foreign piece found, or empty when the text reads whole.
        const char* found;
    } cases[] = {
        {"an English sentence", ProductLanguage::english, "Item 2 · Awaiting official verification", ""},
        {"a Chinese result in an English line", ProductLanguage::english, "Item 2 · 同批重复，已合并到前一项。", "同"},
        {"Chinese punctuation alone", ProductLanguage::english, "Done，next", "，"},
        {"the language's own name", ProductLanguage::english, "中文", ""},
        {"the status item's fixed label", ProductLanguage::english, "Tessory 菜单", ""},
        {"a text shown as stored", ProductLanguage::english, "Copied: 周五评审", ""},
        {"a Chinese sentence", ProductLanguage::simplifiedChinese, "重置 2", ""},
        {"a unit after its figure", ProductLanguage::simplifiedChinese, "重置 2 · 3H · 1800 pt · 256 KB", ""},
        {"a unit's letter alone", ProductLanguage::simplifiedChinese, "H 列", "H"},
        {"an English word", ProductLanguage::simplifiedChinese, "hash 未记录", "hash"},
        {"product names and kept words", ProductLanguage::simplifiedChinese, "以此账号启动 ChatGPT · 添加 App · 256 KB",
         ""},
        {"a plan's name", ProductLanguage::simplifiedChinese, "Plus · 额度 80%", ""},
        {"a word kept only in its own case", ProductLanguage::simplifiedChinese, "app 列表", "app"},
        {"an address, a link, a path and a digest", ProductLanguage::simplifiedChinese,
         "person1@example.com https://example.com/a /tmp/x/notes.txt 3f2a9c1d0e", ""},
        {"a path elided at its start", ProductLanguage::simplifiedChinese, "…ry-staged-GHJewd/plan.txt", ""},
        {"a path elided to its folder's tail and a stored name", ProductLanguage::simplifiedChinese, "…iAHLvN/plan.txt",
         ""},
        {"a stored name", ProductLanguage::simplifiedChinese, "Person 1 的账号", ""},
        {"a stored name's neighbour", ProductLanguage::simplifiedChinese, "Person 2 的账号", "Person"},
        {"a version with its build and a time", ProductLanguage::simplifiedChinese,
         "候选 0.1.0+g96e56cf17720 · 构建 2027-01-03T18:50:38Z", ""},
        {"a code of letters and digits", ProductLanguage::simplifiedChinese, "个人 ID QV89Q38A · qv_2ac87cd6d1a", ""},
        {"a code that drew no digit", ProductLanguage::simplifiedChinese, "个人 ID ZMXEVPDQ", ""},
        {"a capital word is no code", ProductLanguage::simplifiedChinese, "重置 RESET", "RESET"},
        {"a code holding a unit's letter after a figure", ProductLanguage::simplifiedChinese, "个人 ID F9D2AK9B · 3H5M2DQ", ""},
        {"a short word with a figure is no code", ProductLanguage::simplifiedChinese, "重置 2 12X", "X"},
        {"a kept phrase, not its word alone", ProductLanguage::simplifiedChinese, "Tessory Surface", ""},
        {"a kept phrase's word elsewhere", ProductLanguage::simplifiedChinese, "Surface 面板", "Surface"},
        {"a kept word inside a longer word", ProductLanguage::simplifiedChinese, "Apps 列表", "Apps"},
    };
    // The table mixes both languages, so each row carries its own and no row depends on the one
    // before it.
    for (const auto& row : cases) {
        // The rows share the same expectations below, so without the trace a failure would not
        // tell which row broke.
        SCOPED_TRACE(row.name);
        const QString foreign = foreignIn(QString::fromUtf8(row.text), row.language, stored);
        // Tests the first byte of the C string: a row whose `found` is "" expects nothing foreign
        // at all, not merely a different piece.
        if (*row.found == 0) {
            EXPECT_TRUE(foreign.isEmpty()) << foreign.toStdString();
        } else {
            // The closing quote is part of the prefix, so the piece must match in full: for
            // "Person 2 的账号" a result opening with "Person 2" in quotes would fail. For Chinese
            // only the first character is expected, as "同" from "同批重复". What follows the piece,
            // the text around it, is left unchecked.
            EXPECT_TRUE(foreign.startsWith(QStringLiteral("\"") + QString::fromUtf8(row.found) + QStringLiteral("\"")))
                << foreign.toStdString();
        }
    }
}

// Ties the lists to the rule that reads them: an entry must give its reason and must also pass
// foreignIn, so a word added in a form the rule does not accept fails here.
TEST(ShownLanguageTests, EveryKeptWordSaysWhy) {
    for (const auto& kept : englishWordsKeptInChinese()) {
        EXPECT_TRUE(kept.reason && *kept.reason) << kept.word;
        // No stored texts are passed, so the word cannot pass as one of those. An empty and a null
        // QString compare equal, so either form of "nothing foreign" satisfies this.
        EXPECT_EQ(foreignIn(QString::fromUtf8(kept.word), ProductLanguage::simplifiedChinese), QString()) << kept.word;
    }
    for (const auto& kept : unitsKeptInChinese()) {
        EXPECT_TRUE(kept.reason && *kept.reason) << kept.word;
        // A unit counts only after a figure, hence the "3 " in front; alone it would be foreign,
        // as the table's "H 列" row shows.
        EXPECT_EQ(foreignIn(QStringLiteral("3 ") + QString::fromUtf8(kept.word), ProductLanguage::simplifiedChinese),
                  QString())
            << kept.word;
    }
    // The bound covers both lists together: 36 entries pass and a 37th fails, whichever list it
    // joins.
    EXPECT_LE(englishWordsKeptInChinese().size() + unitsKeptInChinese().size(), 36u) << "the lists stay short";
}

// The walk reads what a screen reader reads of each drawn item: its text,
// and its accessible name, description and value (a view's value reaches
// the interface from its `accessibleValue`); not what a person typed, an
// item hidden from assistive technologies, or one not drawn.
void shownLanguageWalkReadsEachDrawnItem() {
    // An ASSERT leaves only the function it stands in, and needs that function to return void; a
    // failure here therefore skips the rest of the walk's checks.
    ASSERT_TRUE(ShellViewEnvironment::application()) << "Xvfb is part of the build's packages";
    SurfaceAccessibleValues::install();
    // Declared before the scene's owner, the window and the engine are destroyed after it, so the
    // items go while both still exist.
    QQuickWindow window;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // One item per case, each with an objectName that a finding can report. Read in English,
    // "described" and "valued" hold Chinese that must be found; "typed", "unspoken" and "undrawn"
    // hold Chinese that must not be, and "label" is plain English.
    component.setData(R"(
        import QtQuick
        Item {
            width: 400; height: 200
            Text { objectName: "label"; text: "Saved"; width: 60; height: 20 }
            Rectangle {
                objectName: "described"; y: 20; width: 20; height: 20
                Accessible.role: Accessible.Button; Accessible.name: "Save"; Accessible.description: "保存到文件"
            }
            Rectangle {
                objectName: "valued"; y: 40; width: 20; height: 20
                property string accessibleValue: "已选"
                Accessible.role: Accessible.ListItem; Accessible.name: "Row"
            }
            TextInput { objectName: "typed"; y: 60; width: 80; height: 20; text: "我的输入" }
            Rectangle {
                objectName: "unspoken"; y: 80; width: 20; height: 20
                Accessible.ignored: true; Accessible.name: "隐藏"
            }
            Rectangle {
                objectName: "undrawn"; y: 100; width: 20; height: 20; visible: false
                Accessible.role: Accessible.Button; Accessible.name: "不可见"
            }
        })",
                      QUrl(QStringLiteral("qrc:/tessory/Tests/ShownLanguageScene.qml")));
    // The caller owns what create() returns. A scene that fails to load gives null, which the cast
    // passes on, and the assertion then prints the component's errors.
    std::unique_ptr<QObject> made(component.create());
    auto* root = qobject_cast<QQuickItem*>(made.get());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // Sets the visual parent only: the item joins the window's scene, while `made` still owns and
    // deletes it.
    root->setParentItem(window.contentItem());
    const auto findings = shownLanguageFindings(root, ProductLanguage::english, {});
    std::string lines;
    for (const auto& found : findings) lines += found.item.toStdString() + ": " + found.problem.toStdString() + "\n";
    // Stops here on any other count, since the lines below index both findings; `lines` prints
    // what was found instead.
    ASSERT_EQ(findings.size(), 2u) << lines;
    // The findings are expected in the order the scene declares its items, so "described" comes
    // before "valued".
    EXPECT_EQ(findings[0].item.toStdString(), "described") << lines;
    // The name "Save" on the same item is English and gives no finding, so the problem must name
    // the description, and quote the first character of "保存到文件".
    EXPECT_TRUE(findings[0].problem.startsWith(QStringLiteral("its accessible description holds \"保\""))) << lines;
    EXPECT_EQ(findings[1].item.toStdString(), "valued") << lines;
    EXPECT_TRUE(findings[1].problem.startsWith(QStringLiteral("its accessible value holds \"已\""))) << lines;
    // The same scene read the other way round, where "Saved", "Save" and "Row" are the English
    // texts. Only a minimum is asked, so the exact count may grow without breaking this.
    EXPECT_TRUE(shownLanguageFindings(root, ProductLanguage::simplifiedChinese, {}).size() >= 2)
        << "in Chinese, the English name and text are found";
}

TEST(ShownLanguageTests, TheWalkReadsEachDrawnItemsTextsAndAccessibleNameDescriptionAndValue) {
    // In a run of its own: it reads accessible interfaces, which Qt Quick no
    // longer gives once an earlier test's application has ended.
    inAFreshRun(shownLanguageWalkReadsEachDrawnItem);
}

} // namespace
} // namespace tessory::app::testing
