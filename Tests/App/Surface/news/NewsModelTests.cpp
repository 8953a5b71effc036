// The news sub-model over a real controller on the manual runtime: what the
// views read follows the controller and the language, preference writes obey
// the settings' rule, a typed key goes to the key store and nowhere else, and
// only links of the shown edition are opened.

#include "Surface/panel/PanelModel.hpp"

#include "App/NewsDigest/controller/DailyNewsFixture.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QVariantList>

namespace tessory::app {
namespace {

using Status = WorkspaceDailyNews::Status;

struct NewsPanel {
    tessory::testing::DailyNewsFixture fixture;
    std::vector<QString> opened;
    std::vector<bool> drafts;
    std::unique_ptr<PreviewSurfaceModel> model;
    std::unique_ptr<NewsModel> news;

    // With a time locale, the card writes its dates with the model's own
    // formatter in that locale; without, every date reads "when".
    explicit NewsPanel(std::optional<std::string> timeLocale = std::nullopt) {
        PreviewRuntimeDependencies runtime;
        runtime.makeWorkspaceDailyNews = [this] { return fixture.news; };
        model = std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                      runtime);
        model->setProductLanguage(product::ProductLanguage::english);
        NewsModel::Dependencies dependencies{.openUrl = [this](const QString& url) { opened.push_back(url); },
                                             .formatDate = [](platform::SwiftDate) { return std::string("when"); },
                                             .timeLocale = timeLocale,
                                             .credentialDraftChanged = [this](bool active) { drafts.push_back(active); }};
        if (timeLocale) dependencies.formatDate = {};
        news = std::make_unique<NewsModel>(*model, std::move(dependencies));
    }
    ~NewsPanel() {
        news.reset();
        model.reset();
    }
    QVariantMap settings() const { return news->settings(); }
    QVariantMap card() const { return news->card(); }
};

TEST(NewsModelTests, WithoutAControllerTheDigestIsUnavailable) {
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    NewsModel news(model, {});
    EXPECT_FALSE(news.available());
    EXPECT_TRUE(news.settings().isEmpty());
    news.saveKey(QStringLiteral("sk-proj-abcdefghijklmnopqrstuv"));
    news.refreshEdition();
}

TEST(NewsModelTests, TheModelStartsTheScheduleAndTheViewsFollowTheController) {
    NewsPanel panel;
    EXPECT_TRUE(panel.fixture.news->scheduleRunning());
    EXPECT_TRUE(panel.news->available());
    EXPECT_EQ(panel.settings()["saveLabel"].toString(), QStringLiteral("Save"));
    EXPECT_EQ(panel.card()["hint"].toString(),
              QStringLiteral("Configure OpenAI API and refresh in AI → AI Capabilities."));
    int changes = 0;
    QObject::connect(panel.news.get(), &NewsModel::changed, [&] { ++changes; });

    panel.news->setDraftEmpty(false);
    EXPECT_TRUE(panel.settings()["saveEnabled"].toBool());
    panel.news->saveKey(QString::fromUtf8(tessory::testing::kTestKey.data(), static_cast<int>(tessory::testing::kTestKey.size())));
    EXPECT_EQ(panel.settings()["saveLabel"].toString(), QStringLiteral("Replace"));
    EXPECT_FALSE(panel.settings()["saveEnabled"].toBool()) << "the field is emptied after a save";
    EXPECT_EQ(panel.drafts, (std::vector<bool>{true, false}));

    panel.news->setShowsNews(true);
    EXPECT_TRUE(panel.settings()["showsNewsSettings"].toBool());
    panel.fixture.at(std::chrono::seconds(60));
    panel.news->refreshEdition();
    panel.fixture.rt.runUntilIdle();
    const auto card = panel.card();
    EXPECT_TRUE(card["hasFeatured"].toBool());
    EXPECT_EQ(card["updatedAt"].toString(), QStringLiteral("when"));
    EXPECT_EQ(card["featured"].toMap()["sourceLine"].toString(), QStringLiteral("NASA · when"));
    EXPECT_EQ(card["statusLine"].toString(), QString()) << "ready shows no status line";
    EXPECT_EQ(panel.settings()["statusLine"].toString(), QStringLiteral("Ready"));
    EXPECT_GT(changes, 0);

    panel.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
    panel.news->modelChanged();
    EXPECT_EQ(panel.card()["title"].toString(), QStringLiteral("每日新闻"));
}

TEST(NewsModelTests, PreferenceWritesAreClampedStoredAndRefusedWhileARefreshRuns) {
    NewsPanel panel;
    panel.news->setTopic(QString(150, QLatin1Char('t')));
    panel.news->setHour(30);
    panel.news->setSource(QStringLiteral("guardian"), false);
    panel.news->setSource(QStringLiteral("bbc"), true);
    panel.news->setSummaryLanguage(QStringLiteral("fr"));
    const auto stored = WorkspaceNewsPreferences::decoded(
        *panel.fixture.defaults()->data(WorkspaceNewsPreferences::kStorageKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->topic.size(), 100u);
    EXPECT_EQ(stored->hour, 23);
    EXPECT_EQ(stored->sources, std::set{WorkspaceNewsPreferences::Source::nasa});
    EXPECT_EQ(stored->language, "zh-Hans");
    EXPECT_FALSE(panel.settings()["guardian"].toBool());

    panel.fixture.storeKey();
    panel.news->refreshEdition();
    panel.fixture.rt.executor.runUntilIdle(); // the refresh waits on a worker
    ASSERT_TRUE(panel.fixture.news->busy());
    // A field that typed what was not stored reads the settings again: the
    // views are told even though the stored values did not change.
    int changes = 0;
    QObject::connect(panel.news.get(), &NewsModel::changed, [&] { ++changes; });
    panel.news->setTopic(QStringLiteral("dropped"));
    EXPECT_EQ(panel.settings()["topic"].toString().size(), 100) << "the field shows what is stored";
    EXPECT_EQ(changes, 1) << "a refused write is told to the views";
    panel.fixture.rt.runUntilIdle();

    changes = 0;
    panel.news->setTopic(QString(101, QLatin1Char('t')));
    EXPECT_EQ(panel.settings()["topic"].toString(), QString(100, QLatin1Char('t')));
    EXPECT_EQ(changes, 1) << "a topic cut back to what was stored is told to the views";
    changes = 0;
    panel.news->setHour(5);
    panel.news->setHour(5);
    EXPECT_EQ(changes, 1) << "a write stored as asked is told once, when it changes something";
}

TEST(NewsModelTests, ATypedKeyNeverOutlivesTheSettingsView) {
    NewsPanel panel;
    panel.news->settingsShown();
    panel.news->setDraftEmpty(false);
    EXPECT_TRUE(panel.settings()["saveEnabled"].toBool());
    panel.news->settingsHidden();
    EXPECT_FALSE(panel.settings()["saveEnabled"].toBool());
    EXPECT_EQ(panel.drafts, (std::vector<bool>{false, true, false}));
    // A key the form check refuses is reported, and nothing is stored.
    panel.news->saveKey(QStringLiteral("sk-proj-short"));
    EXPECT_EQ(panel.settings()["keyState"].toString(), QStringLiteral("Service unavailable. The last edition is kept."));
    EXPECT_FALSE(WorkspaceNewsKeychain(panel.fixture.keychain).load());
}

// The card's own formatter writes the edition's time and each article's in
// the time locale it was given (the seam for LC_ALL, LC_TIME and LANG), and
// only that one: its words follow it whatever the panel's language, except
// that an English panel keeps a Chinese locale's hours in English words.
TEST(NewsModelTests, TheCardsDatesFollowTheGivenTimeLocale) {
    struct Case {
        const char* timeLocale;
        product::ProductLanguage language;
        const char* pattern; // of the header's time and of the date after "NASA · "
    };
    const auto english = product::ProductLanguage::english;
    const auto chinese = product::ProductLanguage::simplifiedChinese;
    const Case cases[] = {
        {"en_GB.UTF-8", english, "^\\d{1,2} [A-Z][a-z]{2}, \\d{2}:\\d{2}$"},
        {"en_GB.UTF-8", chinese, "^\\d{1,2} [A-Z][a-z]{2}, \\d{2}:\\d{2}$"},
        {"en_US.UTF-8", chinese, "^[A-Z][a-z]{2} \\d{1,2}, \\d{1,2}:\\d{2}[\\s\\x{202F}][AP]M$"},
        {"zh_CN.UTF-8", chinese, "^\\d{1,2}月\\d{1,2}日 \\d{2}:\\d{2}$"},
        {"zh_CN.UTF-8", english, "^[A-Z][a-z]{2} \\d{1,2}, \\d{2}:\\d{2}$"},
        {"de_DE.UTF-8", english, "^\\d{1,2}\\. \\p{Lu}\\p{Ll}+\\.?, \\d{2}:\\d{2}$"},
    };
    for (const auto& testCase : cases) {
        NewsPanel panel(std::string(testCase.timeLocale));
        panel.model->setProductLanguage(testCase.language);
        panel.news->modelChanged();
        panel.fixture.storeKey();
        panel.fixture.refresh();
        const auto card = panel.card();
        const QRegularExpression form(QString::fromUtf8(testCase.pattern));
        const auto updated = card["updatedAt"].toString();
        EXPECT_TRUE(form.match(updated).hasMatch()) << testCase.timeLocale << ": " << updated.toStdString();
        const auto source = card["featured"].toMap()["sourceLine"].toString();
        EXPECT_TRUE(source.startsWith(QStringLiteral("NASA · ")) && form.match(source.mid(7)).hasMatch())
            << testCase.timeLocale << ": " << source.toStdString();
    }
}

TEST(NewsModelTests, OnlyLinksOfTheShownEditionAreOpened) {
    NewsPanel panel;
    panel.fixture.storeKey();
    panel.fixture.refresh();
    panel.news->openArticle(QStringLiteral("https://www.nasa.gov/moon"));
    panel.news->openArticle(QStringLiteral("https://elsewhere.example/"));
    panel.news->openArticle(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(panel.opened, (std::vector<QString>{QStringLiteral("https://www.nasa.gov/moon")}));
}

} // namespace
} // namespace tessory::app
