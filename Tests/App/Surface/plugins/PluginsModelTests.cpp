// The plugin views' model: the catalogue and the command-line model are made
// only when a view first needs them, buttons reach the catalogue by name, the
// texts follow the panel's language, and the plugins page is one the shell
// can load.
#include "Surface/panel/PanelModel.hpp"
#include "Surface/plugins/PluginsModel.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <QResource>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using Kind = CalvessaMarketplace::State::Case;

// Fixture whose dependencies are lambdas over its own fields, so a test steers the model by
// changing a field and sees what the catalogue was asked through the counter and the log.
class PluginsModelTests : public ::testing::Test {
protected:
    // Declared before the model and so destroyed after it, because the catalogue the model makes
    // is built on this runtime and its clock.
    platform::ManualTaskRuntime rt;
    int catalogsMade = 0;
    std::vector<CalvessaMarketplace::Action> inspections;
    bool english = false;
    std::unique_ptr<PluginsModel> model;

    void SetUp() override {
        PluginsModel::Dependencies dependencies;
        // Captures the fixture rather than a copy of the flag, so a test can switch the language
        // after the model exists.
        dependencies.english = [this] { return english; };
        dependencies.makeCatalog = [this] {
            ++catalogsMade;
            OfficialPluginCatalog::Collaborators collaborators;
            collaborators.resolveHost = [] { return std::optional<fs::path>("/opt/codex"); };
            collaborators.inspect = [this](fs::path, CalvessaMarketplace::Action action) {
                // Logged when the call is made, before the returned task runs, so the log keeps
                // the order of the requests.
                inspections.push_back(action);
                return answer();
            };
            collaborators.latestRelease = [] { return noRelease(); };
            collaborators.openDetails = [](fs::path, std::string, std::optional<DesktopBundleQualification::Generation>) {
                return nothing();
            };
            return OfficialPluginCatalog::create(rt.runtime, rt.clock, std::move(collaborators));
        };
        model = std::make_unique<PluginsModel>(std::move(dependencies));
    }

    // Static coroutine: its frame holds no pointer to the fixture. Reads and installs get this
    // same ready observation.
    static platform::Task<CalvessaMarketplace::Observation> answer() {
        co_return CalvessaMarketplace::Observation{CalvessaMarketplace::State{Kind::ready, {}}, "codex://plugins/x",
                                                   std::nullopt, DesktopBundleQualification::Generation{{"", {}}}};
    }
    static platform::Task<std::optional<std::string>> noRelease() { co_return std::nullopt; }
    static platform::Task<void> nothing() { co_return; }
};

TEST_F(PluginsModelTests, TheCatalogueIsMadeAtTheFirstShowingAndButtonsReachIt) {
    EXPECT_EQ(model->status().toStdString(), "正在检查本机… · 正在检查最新版本…");
    EXPECT_EQ(catalogsMade, 0);
    model->setCatalogShown(false); // a view going that never showed makes nothing
    EXPECT_EQ(catalogsMade, 0);
    model->setCatalogShown(true);
    // Work on the manual runtime advances when the test drives it, so the state is checked after
    // this call.
    rt.runUntilIdle();
    EXPECT_EQ(catalogsMade, 1);
    EXPECT_EQ(model->state(), QStringLiteral("ready"));
    ASSERT_EQ(model->actions().size(), 1);
    EXPECT_EQ(model->actions().front().toMap().value("action").toString(), QStringLiteral("install"));

    model->start(QStringLiteral("install"));
    // Nothing runs between the two starts. The log then holds the read from the first showing and
    // one install, so the uninstall request must leave no inspection behind.
    model->start(QStringLiteral("uninstall"));
    rt.runUntilIdle();
    EXPECT_EQ(inspections, (std::vector{CalvessaMarketplace::Action::read, CalvessaMarketplace::Action::install}));
    EXPECT_EQ(catalogsMade, 1);

    // Changing the flag alone announces nothing to the model; refresh follows before the English
    // texts are checked.
    english = true;
    model->refresh();
    EXPECT_EQ(model->backLabel(), QStringLiteral("Back to plugin icon"));
    EXPECT_EQ(model->cliTitle(), QStringLiteral("Codex CLI"));
    EXPECT_EQ(model->cliControl(), QStringLiteral("none"));
}

TEST_F(PluginsModelTests, ThePluginsPageIsAViewTheShellLoads) {
    // The resource path below is built from this result, here
    // :/tessory/Views/pages/PluginsPage.qml, so a rule and a bundled file that stop agreeing fail
    // the test.
    const auto name = ProductContentFrameRules::pageComponentName("plugins");
    EXPECT_EQ(name, "PluginsPage");
    EXPECT_TRUE(QResource(QStringLiteral(":/tessory/Views/pages/") + QString::fromStdString(name) +
                          QStringLiteral(".qml"))
                    .isValid());
}

} // namespace
} // namespace tessory::app
