// Publishing 64 saved accounts to the account views: the accounts sub-model
// rebuilds its header, cards, page and form from the published state (every
// text changes, as when the language changes), and the accounts page that
// binds to it renders one frame. The controller is the real one over the
// controller's test harness (memory stores, no network); the page renders
// with Qt Quick's software renderer on the offscreen platform.
// Target: model update and the frame it causes within one 16 ms frame.
// Measured (Release, medians of 7, on the shared build machine at a load of
// 3.5 to 5 on 15 cores): the workspace card's update with its frame about
// 2.1 ms; the accounts overview, whose 64 expandable cards are built only
// while its page is shown and are the rows of a list model that re-binds only
// what changed, 8.3 to 11.7 ms with its frame, where rebuilding every card's
// bindings took 52 to 77 ms. The language change is the publication: the
// panel refreshes every sub-model on it, so the loops refresh nothing more.
// A language change lays out again one text per overview card (its quota);
// the model's rebuild and comparison is most of the rest.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/Surface/support/AccountGridRoom.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tessory;

struct Fixture {
    tessory::testing::ControllerHarness harness;
    std::unique_ptr<app::PreviewSurfaceModel> model;
    std::unique_ptr<app::PanelModel> panel;
    std::unique_ptr<QQuickView> view;
    // The accounts overview: 64 expandable cards and the add tile.
    std::unique_ptr<QQuickView> overview;

    Fixture() {
        harness.seedAccounts(tessory::testing::savedAccounts(64));
        harness.transport->answerAlways(
            tessory::testing::TransportCall::usage,
            tessory::testing::TransportAnswer::failure(app::ZudoRerazError(app::ZudoRerazError::Case::unavailable)));
        harness.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
        app::PreviewRuntimeDependencies runtime;
        runtime.makeZudoReraz = [this] { return tessory::testing::makeHarnessController(harness); };
        runtime.scheduler = &harness.runtime.scheduler;
        model = std::make_unique<app::PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                           std::move(runtime));
        panel = std::make_unique<app::PanelModel>(*model, app::PanelModel::Actions{});
        harness.drain();
        view = std::make_unique<QQuickView>();
        view->rootContext()->setContextProperty(QStringLiteral("panelModel"), panel.get());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(640, 420);
        view->setSource(QUrl(QStringLiteral("qrc:/tessory/Views/accounts/AccountsPage.qml")));
        view->grabWindow();
        // The overview's cards are built only while its page is shown.
        model->setProductPage("accountOverview");
        overview = std::make_unique<QQuickView>();
        overview->rootContext()->setContextProperty(QStringLiteral("panelModel"), panel.get());
        overview->setResizeMode(QQuickView::SizeRootObjectToView);
        overview->resize(640, 420);
        overview->setSource(QUrl(QStringLiteral("qrc:/tessory/Views/pages/AccountOverviewPage.qml")));
        // The overview lays its grid out 640 wide.
        tessory::testing::giveAccountGridWidth(*model, 640);
        overview->grabWindow();
        model->setProductPage("home");
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

product::ProductLanguage next(product::ProductLanguage language) {
    return language == product::ProductLanguage::english ? product::ProductLanguage::simplifiedChinese
                                                         : product::ProductLanguage::english;
}

void ModelUpdate(benchmark::State& state) {
    auto& f = fixture();
    if (f.panel->accounts()->cards().size() != 64) state.SkipWithError("the 64 accounts were not restored");
    auto language = f.model->productLanguage();
    for (auto _ : state) {
        language = next(language);
        f.model->setProductLanguage(language);
        f.panel->accounts()->refresh();
    }
}
BENCHMARK(ModelUpdate)->Unit(benchmark::kMillisecond);

// The sub-model's own rebuild, with no view bound to it.
void ModelRebuildWithoutViews(benchmark::State& state) {
    auto& f = fixture();
    app::AccountsModel unbound(*f.model);
    auto language = f.model->productLanguage();
    for (auto _ : state) {
        language = next(language);
        f.model->setProductLanguage(language);
        unbound.refresh();
    }
}
BENCHMARK(ModelRebuildWithoutViews)->Unit(benchmark::kMillisecond);

// The language change alone (the panel's own presentation and facts), to
// tell its share from the accounts' own.
void LanguageChangeOnly(benchmark::State& state) {
    auto& f = fixture();
    auto language = f.model->productLanguage();
    for (auto _ : state) {
        language = next(language);
        f.model->setProductLanguage(language);
    }
}
BENCHMARK(LanguageChangeOnly)->Unit(benchmark::kMillisecond);

void ModelUpdateAndFrame(benchmark::State& state) {
    auto& f = fixture();
    auto language = f.model->productLanguage();
    for (auto _ : state) {
        language = next(language);
        // The panel refreshes every sub-model on the change: one publication.
        f.model->setProductLanguage(language);
        // Polishes, synchronises and renders the frame the change causes.
        auto frame = f.view->grabWindow();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(ModelUpdateAndFrame)->Unit(benchmark::kMillisecond);

// The overview's own rebuild, its 64 cards built but no view bound to it.
void OverviewRebuildWithoutViews(benchmark::State& state) {
    auto& f = fixture();
    f.model->setProductPage("accountOverview");
    app::AccountsModel unbound(*f.model);
    f.model->setProductPage("home");
    f.panel->accounts()->refresh();
    f.model->setProductPage("accountOverview");
    auto language = f.model->productLanguage();
    for (auto _ : state) {
        language = next(language);
        f.model->setProductLanguage(language);
        unbound.refresh();
    }
    f.model->setProductPage("home");
}
BENCHMARK(OverviewRebuildWithoutViews)->Unit(benchmark::kMillisecond);

// The same publication with the overview's 64 expandable cards bound, and
// the overview's frame.
void OverviewUpdateAndFrame(benchmark::State& state) {
    auto& f = fixture();
    f.model->setProductPage("accountOverview");
    f.panel->accounts()->refresh();
    if (f.panel->accounts()->overviewTiles()->count() != 64)
        state.SkipWithError("the overview does not hold the 64 accounts");
    auto language = f.model->productLanguage();
    const auto card = [&] { return f.panel->accounts()->overviewTiles()->item(0); };
    for (auto _ : state) {
        language = next(language);
        f.model->setProductLanguage(language);
        auto frame = f.overview->grabWindow();
        benchmark::DoNotOptimize(frame);
    }
    // The language change alone must have published the cards again.
    const auto before = card();
    f.model->setProductLanguage(next(f.model->productLanguage()));
    if (card() == before) state.SkipWithError("the language change did not publish the overview's cards");
    f.model->setProductPage("home");
    f.panel->accounts()->refresh();
}
BENCHMARK(OverviewUpdateAndFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
