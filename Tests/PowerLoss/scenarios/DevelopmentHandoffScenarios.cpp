// The development channel's handoff: its pending record through every stage
// and "auth.json"; after any power loss "auth.json" is the old or the new
// login (the new one only under a record that says it may be there, or once
// the handoff returned), what is left is inspected and abandoned, and the
// next handoff runs to its end.

#include "PowerLossScenario.hpp"
#include "SwitcherScenarioSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"
#include "TessoryDevelopmentHandoff/handoff/DEV2CurrentAccessHandoff.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <nlohmann/json.hpp>

namespace tessory::testing {
namespace {

namespace fs = std::filesystem;
using namespace switcher_scenarios;
using dev2::DEV2CurrentAccessHandoff;
using dev2::DEV2HostBarrier;
using dev2::DEV2HostPending;
using dev2::DEV2HostStage;

std::string developmentLoginText(const std::string& account) { return handoffAuthText(account, "rt_" + account); }

struct DevelopmentHandingOff {
    platform::ManualTaskRuntime runtime;
    std::shared_ptr<storage::testing::FileBackedAccessHost> host;
    std::unique_ptr<DEV2CurrentAccessHandoff> handoff;
    dev2::DEV2HostScope scope{"https://accounts.example.test", "5b0e4c1e-8a3d-4f6b-9c2a-1d7e3f4a5b6c",
                              "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b"};
    dev2::DEV2HostSource source = dev2::DEV2HostSource::owned(
        *platform::Uuid::parse("11111111-2222-4333-8444-555555555555"), dev2::DEV2HostSource::OwnedKind::json,
        dev2::DEV2HostRowReference(*platform::Uuid::parse("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"),
                                   *platform::Uuid::parse("0A0B0C0D-1E1F-4A2B-8C3D-4E5F6A7B8C9D"),
                                   sharing::SharingWire::digest(platform::asBytes("row"))));

    explicit DevelopmentHandingOff(const fs::path& root) {
        runtime.clock.setWall(kNow);
        host = std::make_shared<storage::testing::FileBackedAccessHost>(root / "host-state", runtime.clock);
        DEV2CurrentAccessHandoff::Options options;
        options.home = codexHome(root);
        options.userHome = userHome(root);
        options.clock = &runtime.clock;
        handoff = std::make_unique<DEV2CurrentAccessHandoff>(host, options);
    }

    dev2::DEV2OpaqueHostTarget target(const std::string& account) const {
        return dev2::DEV2OpaqueHostTarget(storage::DesktopLoginGrant::decodeAuth(platform::toBytes(developmentLoginText(account))),
                                          kNow - std::chrono::seconds(10));
    }
    std::string targetText(const std::string& account) const {
        return platform::toString(target(account).target().authData(runtime.clock.wallNow(), false));
    }

    DEV2HostPending handOff(const std::string& operationID, const std::string& account) {
        const auto operation = *platform::Uuid::parse(operationID);
        const auto now = runtime.clock.wallNow();
        storage::DesktopCurrentAccessProof proof;
        proof.operationID = operation;
        proof.verifiedAt = now;
        proof.validUntil = now + std::chrono::seconds(120);
        proof.accessExpiresAt = now + std::chrono::seconds(3600);
        proof.intentStartedAt = now;
        proof.intentStartedUptime = std::chrono::duration<double>(runtime.clock.uptime()).count();
        std::optional<DEV2HostPending> record;
        std::exception_ptr failure;
        auto wrapper = [](platform::Task<DEV2HostPending> inner, std::optional<DEV2HostPending>& out,
                          std::exception_ptr& error) -> platform::Task<void> {
            try {
                out.emplace(co_await std::move(inner));
            } catch (...) {
                error = std::current_exception();
            }
        };
        const auto handle = platform::spawnDetached(
            runtime.runtime,
            wrapper(handoff->perform(scope, source, operation, target(account), proof, true, [](auto&&...) {},
                                     [](DEV2HostBarrier) -> platform::Task<void> { co_return; }),
                    record, failure));
        storage::testing::driveUntilFinished(runtime, handle);
        if (failure) std::rethrow_exception(failure);
        return *record;
    }
};

const std::string kDevelopmentOperation = "44444444-4444-4444-8444-444444444444";

void setupDevelopmentHandoff(const fs::path& root) {
    storage::testing::makeDirectory(userHome(root));
    storage::testing::makeDirectory(codexHome(root));
    storage::testing::writeFile(codexHome(root) / "auth.json", developmentLoginText("acct-old"));
    DevelopmentHandingOff handing(root);
    handing.host->start();
}

// Step 1: handed over and acknowledged (the record removed).
void developmentHandOff(const fs::path& root) {
    DevelopmentHandingOff handing(root);
    (void)handing.handOff(kDevelopmentOperation, "acct-new");
    markPowerLossStep();
}

std::string checkDevelopmentHandoff(const fs::path& root, const PowerLossMoment& moment) {
    DevelopmentHandingOff handing(root);
    const auto original = developmentLoginText("acct-old");
    const auto target = handing.targetText("acct-new");
    std::vector<std::string> allowed{target};
    if (moment.stepsReturned == 0) allowed.push_back(original);
    const auto auth = readFixtureFile(codexHome(root) / "auth.json");
    if (auto wrong = expectOneOf("auth.json", auth, allowed); !wrong.empty()) return wrong;

    std::optional<DEV2HostPending> left;
    try {
        left = handing.handoff->inspectOwnPending(handing.scope, handing.source, [] {});
    } catch (const std::exception& error) {
        return std::string("the left record cannot be inspected: ") + error.what();
    }
    if (moment.stepsReturned > 0 && left) return "the acknowledged record is back";
    // The new login is only ever there under a record at or past its intent
    // (or after the acknowledgement removed the record).
    if (auth == target && auth != original && left &&
        (left->stage == DEV2HostStage::prepared || left->stage == DEV2HostStage::stopped)) {
        return "the new login is in auth.json under no record that allows it";
    }
    try {
        if (left) handing.handoff->abandonOwnPending(*left, [] {});
        if (!handing.host->running()) handing.host->start();
        (void)handing.handOff("55555555-5555-4555-8555-555555555555", "acct-next");
    } catch (const std::exception& error) {
        return std::string("the next handoff is refused: ") + error.what();
    }
    return expectOneOf("auth.json after the next handoff", readFixtureFile(codexHome(root) / "auth.json"),
                       {handing.targetText("acct-next")});
}

} // namespace

std::vector<PowerLossScenario> developmentHandoffScenarios() {
    return {{
        .name = "developmentHostHandoff",
        .setup = setupDevelopmentHandoff,
        .act = developmentHandOff,
        .check = checkDevelopmentHandoff,
    }};
}

} // namespace tessory::testing
