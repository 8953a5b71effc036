// The two news views as the user drives them: under a virtual X server of its
// own, the settings block and the news card are shown over a real news model
// and controller (scripted feeds and model, in-memory keychain), and xdotool
// clicks and types. Choosing the daily news must store the preference, a
// typed key must reach the keychain trimmed and leave the masked field empty,
// a refresh must fill the card, and a click on its featured article must open
// that link. The GUI runs in a child process. With TESSORY_SHELL_SCREENSHOTS
// set, both views are saved there as PNG files in both languages.

#include "Surface/panel/PanelModel.hpp"

#include "App/NewsDigest/controller/DailyNewsFixture.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::underXvfb;
using tessory::testing::onPath;

using namespace std::chrono_literals;



struct NewsViews {
    tessory::testing::DailyNewsFixture fixture;
    std::vector<QString> opened;
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, [this] {
                                  PreviewRuntimeDependencies runtime;
                                  runtime.makeWorkspaceDailyNews = [this] { return fixture.news; };
                                  return runtime;
                              }()};
    std::unique_ptr<PanelModel> panel;
    QQuickView settings;
    QQuickView card;

    NewsViews() {
        model.setProductLanguage(product::ProductLanguage::english);
        PanelModel::Actions actions;
        actions.news.openUrl = [this](const QString& url) { opened.push_back(url); };
        // The user's time locale, in place of this process's environment.
        actions.news.timeLocale = "zh_CN.UTF-8";
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        show(settings, "qrc:/tessory/Views/news/WorkspaceDailyNewsSettings.qml", 0, 720, 420);
        show(card, "qrc:/tessory/Views/news/WorkspaceDailyNewsView.qml", 440, 560, 240);
    }

    void show(QQuickView& view, const char* source, int y, int width, int height) {
        tessory::testing::showPage(view, panel.get(), QUrl(source), width, height, y);
        waitFor([&] { return view.isExposed(); }, std::string("shown: ") + source);
    }

    // Pumps the GUI and the controller's manual runtime until the condition
    // holds; a generous bound only a broken view reaches.
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] { fixture.rt.runUntilIdle(); });
    }

    QQuickItem* item(QQuickView& view, const QString& name) {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }

    void click(QQuickView& view, const QString& name) {
        QQuickItem* target = item(view, name);
        if (!target) return;
        const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPoint global = view.mapToGlobal(point.toPoint());
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1";
        expect(std::system(command.c_str()) == 0, "xdotool clicked " + name.toStdString());
    }

    // Clicks the named field's end and types `text` there with xdotool.
    void typeInto(QQuickView& view, const QString& name, const std::string& text) {
        QQuickItem* target = item(view, name);
        if (!target) return;
        // A row that has just shown is placed when the window is next
        // polished: grabbing a frame places it before the point is taken.
        view.grabWindow();
        const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        tessory::testing::clickDelivered(view, view.mapToGlobal(point.toPoint()), 1, name.toStdString());
        const std::string command = "xdotool key End && xdotool type --delay 1 '" + text + "'";
        expect(std::system(command.c_str()) == 0, "xdotool typed into " + name.toStdString());
    }

    int storedRevision() const { return panel->news()->settings()["storedRevision"].toInt(); }

    // Each picker's label is drawn on its line just before it, inside the row.
    void expectPickerLabels(const QString& language, const QString& hour) {
        // Texts that just changed their width are placed at the next polish.
        settings.grabWindow();
        const std::pair<QString, QString> pickers[] = {{"tessory.news.summary-language", language},
                                                       {"tessory.news.hour", hour}};
        for (const auto& [name, label] : pickers) {
            QQuickItem* picker = item(settings, name);
            QQuickItem* drawn = item(settings, name + ".label");
            expect(drawn && drawn->property("text").toString() == label,
                   "the picker " + name.toStdString() + " is labelled " + label.toStdString());
            if (!picker || !drawn) continue;
            const QRectF pickerBox = picker->mapRectToScene(QRectF(0, 0, picker->width(), picker->height()));
            const QRectF labelBox = drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height()));
            expect(labelBox.right() <= pickerBox.left() && pickerBox.left() - labelBox.right() <= 14 &&
                       std::abs(labelBox.center().y() - pickerBox.center().y()) < 1 && labelBox.left() >= 0 &&
                       pickerBox.right() <= settings.width(),
                   "the label " + label.toStdString() + " stands just before its picker on its line");
        }
    }

    void save(QQuickView& view, const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        QCoreApplication::processEvents();
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }
};

int driveNewsViews(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "news-views";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        NewsViews views;
        auto& news = *views.fixture.news;
        QQuickItem* save = views.item(views.settings, "tessory.news.save-key");
        expect(save && !save->isEnabled(), "save is disabled for an empty field");
        // Without a key Remove is off and dimmed like the others, not in a red
        // too faint to read.
        if (QQuickItem* removeLabel = views.item(views.settings, "tessory.news.remove-key.label")) {
            expect(removeLabel->property("color").value<QColor>() == QColor("white"), "an off Remove is dimmed white");
        }
        views.save(views.card, "news-card-empty-en");
        // In a narrow slot the hint wraps, centred, inside the card's body.
        {
            views.card.resize(320, 184);
            views.card.rootObject()->setSize(QSizeF(320, 184));
            QQuickItem* hint = views.item(views.card, "tessory.workspace.daily-news.hint");
            QQuickItem* body = hint ? hint->parentItem() : nullptr;
            views.card.grabWindow();
            if (hint && body) {
                const QRectF drawn = hint->mapRectToItem(
                    body, QRectF(hint->width() / 2 - hint->property("contentWidth").toReal() / 2, 0,
                                 hint->property("contentWidth").toReal(), hint->height()));
                expect(body->width() < 320 && drawn.left() >= -0.5 && drawn.right() <= body->width() + 0.5 &&
                           hint->width() <= body->width() + 0.5 && hint->property("lineCount").toInt() > 1,
                       "the narrow hint wraps inside the body: " + std::to_string(drawn.left()) + " to " +
                           std::to_string(drawn.right()) + " in " + std::to_string(body->width()) + ", " +
                           std::to_string(hint->property("lineCount").toInt()) + " lines");
                expect(hint->property("horizontalAlignment").toInt() == Qt::AlignHCenter,
                       "the hint's lines are centred");
                const QRectF box = hint->mapRectToItem(body, QRectF(0, 0, hint->width(), hint->height()));
                expect(std::abs(box.center().x() - body->width() / 2) <= 1 &&
                           std::abs(box.center().y() - body->height() / 2) <= 1,
                       "the hint stands in the middle of the body: " + std::to_string(box.center().x()) + ", " +
                           std::to_string(box.center().y()) + " in " + std::to_string(body->width()) + " by " +
                           std::to_string(body->height()));
            }
            views.save(views.card, "news-card-empty-narrow-en");
            views.card.resize(560, 240);
            views.card.rootObject()->setSize(QSizeF(560, 240));
            views.card.grabWindow();
        }

        views.click(views.settings, "tessory.news.display.daily-news");
        views.waitFor([&] { return news.preferences().showsNews; }, "the daily news is chosen");
        expect(views.fixture.defaults()->data(WorkspaceNewsPreferences::kStorageKey).has_value(),
               "the choice is stored");
        // The topic, region and language row is 620 wide in a block wider than that.
        QQuickItem* content = views.item(views.settings, "tessory.news.content");
        views.waitFor([&] { return content && content->isVisible(); }, "the content row shows");
        expect(content && content->width() == 620, "the content row is 620 wide");
        // The display picker is segmented, the chosen segment lit; each source
        // and the daily refresh is a checkbox.
        QQuickItem* chosen = views.item(views.settings, "tessory.news.display.daily-news");
        QQuickItem* other = views.item(views.settings, "tessory.news.display.promotions");
        expect(chosen && other && chosen->property("selected").toBool() && !other->property("selected").toBool(),
               "the chosen display segment is the lit one");
        for (const char* box : {"tessory.news.source.nasa", "tessory.news.source.guardian", "tessory.news.refresh-daily"}) {
            QQuickItem* found = views.item(views.settings, box);
            expect(found && found->property("checkbox").toBool(), std::string(box) + " is a checkbox");
        }
        views.expectPickerLabels("Summary language", "Local time");
        // A topic longer than the store keeps shows what is stored, not the
        // character typed past it.
        const std::string longest(100, 't');
        {
            auto preferences = news.preferences();
            preferences.topic = longest;
            expect(writeWorkspaceNewsPreferences(news, preferences), "a topic of 100 is stored");
        }
        QQuickItem* topic = views.item(views.settings, "tessory.news.topic");
        views.waitFor([&] { return topic && topic->property("text").toString().size() == 100; }, "the topic shows");
        {
            const int before = views.storedRevision();
            views.typeInto(views.settings, "tessory.news.topic", "x");
            views.waitFor([&] { return views.storedRevision() != before; }, "the typed topic is written");
            expect(news.preferences().topic == longest, "the store keeps the first 100 characters");
            expect(topic && topic->property("text").toString() == QString::fromStdString(longest),
                   "the topic field shows what is stored: " +
                       (topic ? topic->property("text").toString().toStdString() : std::string()));
        }

        views.click(views.settings, "tessory.news.api-key");
        const std::string type = "xdotool type --delay 1 '  " + std::string(tessory::testing::kTestKey) + "'";
        expect(std::system(type.c_str()) == 0, "xdotool typed the key");
        views.waitFor([&] { return save && save->isEnabled(); }, "save is enabled for a typed key");
        // Assistive technologies read the field by its name and as its dots:
        // nothing in it gives them the typed key.
        if (QQuickItem* typed = views.item(views.settings, "tessory.news.api-key")) {
            bool named = false;
            const QString key = QString::fromUtf8(tessory::testing::kTestKey.data(),
                                                  static_cast<int>(tessory::testing::kTestKey.size()));
            const std::function<void(QQuickItem*)> read = [&](QQuickItem* item) {
                if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item)) {
                    if (face->role() == QAccessible::EditableText && face->text(QAccessible::Name) == "OpenAI project key")
                        named = true;
                    QString shown = face->text(QAccessible::Value);
                    if (QAccessibleTextInterface* text = face->textInterface())
                        shown += text->text(0, text->characterCount());
                    expect(!shown.contains(key.mid(8)), "the key field gives assistive technologies the key in clear");
                }
                for (QQuickItem* child : item->childItems()) read(child);
            };
            read(typed);
            expect(named, "the key field is named by its placeholder");
        }
        views.click(views.settings, "tessory.news.save-key");
        views.waitFor([&] { return news.hasKey(); }, "the key is stored");
        const auto stored = WorkspaceNewsKeychain(views.fixture.keychain).load();
        expect(stored && stored->view() == tessory::testing::kTestKey, "the keychain holds the trimmed key");
        QQuickItem* field = views.item(views.settings, "tessory.news.api-key");
        views.waitFor([&] { return field && field->childItems().size() > 0 &&
                                   field->childItems()[0]->property("text").toString().isEmpty(); },
                      "the field is emptied");

        views.fixture.at(1min);
        views.click(views.settings, "tessory.news.refresh");
        // While the refresh waits on its worker a typed topic is refused, and
        // the field shows the stored topic again.
        tessory::testing::waitUntil([&] { return news.busy(); }, "the refresh runs",
                                    [&] { views.fixture.rt.executor.runUntilIdle(); });
        {
            const int before = views.storedRevision();
            views.typeInto(views.settings, "tessory.news.topic", "z");
            tessory::testing::waitUntil([&] { return views.storedRevision() != before; },
                                        "the typed topic is refused");
            expect(news.busy() && news.preferences().topic == longest, "the refused topic is not stored");
            expect(topic && topic->property("text").toString() == QString::fromStdString(longest),
                   "the topic field shows the stored topic after a refusal: " +
                       (topic ? topic->property("text").toString().toStdString() : std::string()));
        }
        views.waitFor([&] { return news.edition().has_value(); }, "the refresh made an edition");
        QQuickItem* status = views.item(views.settings, "tessory.news.status");
        expect(status && status->property("text").toString() == "Ready", "the status line reads Ready");
        views.save(views.settings, "news-settings-en");
        views.save(views.card, "news-card-en");
        // The featured summary is drawn in the secondary colour of the card's other secondary texts.
        if (QQuickItem* summary = views.item(views.card, "tessory.workspace.daily-news.featured.summary")) {
            expect(summary->property("color").value<QColor>() == QColor("#8e8e93"),
                   "the featured summary is in the secondary colour: " +
                       summary->property("color").value<QColor>().name().toStdString());
        }

        // The featured card tells its link as help, and its ground runs from
        // the top-trailing corner (lightest) to the bottom-leading one.
        QQuickItem* featured = views.item(views.card, "tessory.workspace.daily-news.featured");
        expect(featured && featured->property("help").toString() == "https://www.nasa.gov/moon",
               "the featured article's help is its link");
        if (featured) {
            const QImage shot = views.card.grabWindow();
            const QPointF corner = featured->mapToScene(QPointF(0, 0));
            const auto at = [&](double x, double y) {
                return shot.pixelColor(int(corner.x() + x), int(corner.y() + y));
            };
            const QColor topTrailing = at(featured->width() - 4, 4);
            const QColor topLeading = at(4, 4);
            const QColor bottomLeading = at(4, featured->height() - 4);
            expect(topTrailing.blue() > topLeading.blue() && topLeading.blue() > bottomLeading.blue(),
                   "the ground darkens from the top-trailing corner to the bottom-leading one (" +
                       std::to_string(topTrailing.blue()) + ", " + std::to_string(topLeading.blue()) + ", " +
                       std::to_string(bottomLeading.blue()) + ")");
        }
        // The featured symbol is the header's system cyan at 38%; the header
        // line is exactly the card's width: its spacer leaves the icon and
        // the spacings their room.
        {
            QQuickItem* symbol = views.item(views.card, "tessory.workspace.daily-news.featured-symbol");
            const QColor drawn = symbol ? symbol->property("color").value<QColor>() : QColor();
            QColor cyan("#64d2ff");
            cyan.setAlphaF(0.38f);
            expect(symbol && drawn.rgb() == cyan.rgb() && std::abs(drawn.alphaF() - 0.38f) < 0.01f,
                   "the featured symbol is the system cyan at 38%: " + drawn.name(QColor::HexArgb).toStdString());
            // A NASA article's mark is the single sparkle, drawn thin (the
            // catalogue's thin stroke, 1.25 of its 24-unit grid) whatever the
            // weight of the panel's other icons.
            expect(symbol && symbol->property("role").toString() == "sparkle",
                   "the NASA article's mark is the single sparkle: " +
                       (symbol ? symbol->property("role").toString().toStdString() : std::string()));
            const double stroke = symbol ? symbol->property("strokeWidth").toDouble() : 0;
            expect(std::abs(stroke - 1.25) < 1e-9, "the featured mark is drawn thin: " + std::to_string(stroke));
            QQuickItem* spacer = views.item(views.card, "tessory.workspace.daily-news.header-spacer");
            QQuickItem* header = spacer ? spacer->parentItem() : nullptr;
            expect(header && std::abs(header->implicitWidth() - header->width()) < 0.01,
                   "the header line fills the card's width and no more: " +
                       std::to_string(header ? header->implicitWidth() : 0) + " of " +
                       std::to_string(header ? header->width() : 0));
            // The header's items stand centred on one line, and the featured
            // title is in the headline's size.
            QQuickItem* updated = views.item(views.card, "tessory.workspace.daily-news.updated");
            QQuickItem* title = views.item(views.card, "tessory.workspace.daily-news.title");
            const auto middle = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height() / 2)).y(); };
            expect(updated && title && std::abs(middle(updated) - middle(title)) <= 0.5,
                   "the update time is centred on the title's line: " + std::to_string(updated ? middle(updated) : 0) +
                       " and " + std::to_string(title ? middle(title) : 0));
            // A screen reader hears the time under its label. The English
            // card keeps the Chinese time locale's 24-hour clock in English
            // words, with no Chinese.
            const QString date = views.panel->news()->card()["updatedAt"].toString();
            expect(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2}, \\d{2}:\\d{2}$")).match(date).hasMatch(),
                   "the English card's date is in English on a 24-hour clock: " + date.toStdString());
            QAccessibleInterface* face = updated ? QAccessible::queryAccessibleInterface(updated) : nullptr;
            expect(face && face->text(QAccessible::Name) == "Last successful update" && !date.isEmpty() &&
                       (face->text(QAccessible::Value) == date || face->text(QAccessible::Description).contains(date)),
                   "the update time is heard under its label: " +
                       (face ? (face->text(QAccessible::Name) + " / " + face->text(QAccessible::Value) + " / " +
                                face->text(QAccessible::Description))
                                   .toStdString()
                             : std::string("no element")));
            QQuickItem* featuredTitle = views.item(views.card, "tessory.workspace.daily-news.featured.title");
            expect(featuredTitle && featuredTitle->property("font").value<QFont>().pixelSize() == 13,
                   "the featured title is in the headline's 13");
        }
        views.click(views.card, "tessory.workspace.daily-news.featured");
        views.waitFor([&] { return !views.opened.empty(); }, "the featured article opens");
        expect(!views.opened.empty() && views.opened.front() == "https://www.nasa.gov/moon", "its own link opens");

        views.model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
        views.waitFor([&] { return views.panel->news()->card()["title"].toString() == QStringLiteral("每日新闻"); },
                      "the card speaks Chinese");
        // Its dates in the Chinese time locale: Chinese month and day, 24-hour.
        const auto updated = views.panel->news()->card()["updatedAt"].toString();
        expect(updated.contains(QStringLiteral("月")) && updated.contains(QStringLiteral("日")) &&
                   !updated.contains(QStringLiteral("AM")) && !updated.contains(QStringLiteral("PM")),
               "the card's date is written the Chinese way: " + updated.toStdString());
        views.save(views.settings, "news-settings-zh");
        views.save(views.card, "news-card-zh");
        // Removing the key asks first; "取消" (Cancel) dismisses the question
        // and keeps the key. The buttons are pressed as assistive technology
        // presses them.
        views.expectPickerLabels(QStringLiteral("摘要语言"), QStringLiteral("本地时间"));
        QQuickItem* remove = views.item(views.settings, "tessory.news.remove-key");
        views.waitFor([&] { return remove && remove->isEnabled(); }, "the key can be removed");
        // Removing is drawn destructive, in the red of the account views'
        // removal buttons, and stays a button named by its label; saving is not.
        const QColor destructive = QColor::fromRgbF(1, 0.54f, 0.52f);
        const auto ink = [&](const QString& name) {
            QQuickItem* label = views.item(views.settings, name + ".label");
            return label ? label->property("color").value<QColor>() : QColor();
        };
        expect(ink("tessory.news.remove-key").rgb() == destructive.rgb(),
               "移除 is drawn destructive: " + ink("tessory.news.remove-key").name().toStdString());
        expect(ink("tessory.news.save-key") == QColor("white"), "保存 is not");
        if (QAccessibleInterface* face = remove ? QAccessible::queryAccessibleInterface(remove) : nullptr) {
            expect(face->role() == QAccessible::Button && face->text(QAccessible::Name) == QStringLiteral("移除"),
                   "移除 stays a button named by its label");
        }
        if (remove) QMetaObject::invokeMethod(remove, "activated");
        QQuickItem* cancel = views.item(views.settings, "tessory.news.remove-key.cancel");
        expect(cancel && cancel->property("text").toString() == QStringLiteral("取消"), "the question is dismissed by 取消");
        expect(ink("tessory.news.remove-key.confirm").rgb() == destructive.rgb(), "移除密钥 is drawn destructive");
        expect(ink("tessory.news.remove-key.cancel") == QColor("white"), "取消 is not");
        views.save(views.settings, "news-settings-remove-question-zh");
        if (cancel) QMetaObject::invokeMethod(cancel, "activated");
        views.waitFor([&] {
            QQuickItem* question = findItem(views.settings.rootObject(), "tessory.news.remove-confirmation");
            return question && !question->isVisible();
        }, "the question goes");
        expect(WorkspaceNewsKeychain(views.fixture.keychain).load().has_value(), "and the key stays");
    }
    return tessory::testing::xvfbChildFailures();
}


// Runs `drive` in a child under a virtual X server of its own; true when the
// child reported no failure. Both children are waited for.

TEST(NewsViewsXvfbTests, TheSettingsStoreTheChoiceAndTheKeyAndTheCardOpensItsArticle) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-news-views");
    EXPECT_TRUE(underXvfb(driveNewsViews, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
