// Each change of the expanded account card is one event of the diagnostics
// log (the panel's navigation, applied in memory, counting 1 when a card is
// now expanded and 0 when none is); expanding the card already expanded, or
// collapsing another one, records nothing. Read back from the segment the
// log writes, over the real controller on the controller's harness.

#include "App/AccountController/support/HarnessController.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "Surface/accounts/AccountsModel.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecords.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/DiagnosticTestEnvironment.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace tessory::app {
namespace {

// Every event of the session's segments so far, in order.
std::vector<nlohmann::json> loggedEvents(const std::filesystem::path& root, const storage::ProductDiagnostics& log) {
    std::vector<nlohmann::json> events;
    for (std::uint64_t ordinal = 1;; ++ordinal) {
        std::ifstream file(root / storage::diagnostics::segmentFileName(log.session(), ordinal));
        if (!file) return events;
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const auto segment = nlohmann::json::parse(text);
        for (const auto& event : segment.at("events")) events.push_back(event);
    }
}

TEST(AccountCardExpansionDiagnosticsTests, EachChangeOfTheExpandedCardIsOneNavigationEvent) {
    tessory::testing::TemporaryDirectory folder{"tessory-card-expansion-events"};
    const auto root = folder.path() / "ProductDiagnostics-v1";
    const auto log = storage::ProductDiagnostics::create(1024, 67'108'864);
    const auto environment = tessory::testing::diagnosticTestEnvironment();
    log->start(root, environment);

    tessory::testing::ControllerHarness harness;
    harness.seedAccounts(tessory::testing::savedAccounts(3));
    harness.transport->answerAlways(
        tessory::testing::TransportCall::usage,
        tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
    harness.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
    PreviewRuntimeDependencies runtime;
    runtime.makeZudoReraz = [&harness] { return tessory::testing::makeHarnessController(harness); };
    runtime.scheduler = &harness.runtime.scheduler;
    runtime.tasks = &harness.runtime.runtime;
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, log, std::move(runtime));
    AccountsModel accounts(model);
    model.addChangeObserver([&accounts] { accounts.refresh(); });
    harness.drain();
    accounts.refresh();
    auto& operations = accounts.operations();
    const auto seat = [&](int index) { return model.codexAccountsDisplay().savedAccounts().at(index).id; };
    log->flush();
    const auto before = loggedEvents(root, *log).size();

    operations.expandAccount(seat(0), std::nullopt);
    operations.expandAccount(seat(0), std::nullopt);
    operations.collapseAccount(seat(1));
    operations.expandAccount(seat(2), std::nullopt);
    operations.collapseAccount(std::nullopt);
    operations.collapseAccount(std::nullopt);
    log->flush();

    std::vector<std::int64_t> counts;
    const auto events = loggedEvents(root, *log);
    for (std::size_t index = before; index < events.size(); ++index) {
        const auto& event = events[index];
        EXPECT_EQ(event.value("module", ""), storage::toRaw(storage::DiagnosticModule::panel));
        EXPECT_EQ(event.value("operation", ""), storage::toRaw(storage::DiagnosticOperation::navigation));
        EXPECT_EQ(event.value("phase", ""), storage::toRaw(storage::DiagnosticPhase::appliedInMemory));
        EXPECT_EQ(event.value("outcome", ""), storage::toRaw(storage::DiagnosticOutcome::succeeded));
        EXPECT_EQ(event.value("failure", ""), storage::toRaw(storage::DiagnosticFailure::none));
        EXPECT_EQ(event.value("source", ""), storage::toRaw(storage::DiagnosticSource::system));
        EXPECT_FALSE(event.contains("httpStatus"));
        counts.push_back(event.value("count", std::int64_t{-1}));
    }
    // Expanded, another expanded, none: the repeated expansion and the
    // collapse of a card that is not the expanded one record nothing.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 1, 0}));
}

} // namespace
} // namespace tessory::app
