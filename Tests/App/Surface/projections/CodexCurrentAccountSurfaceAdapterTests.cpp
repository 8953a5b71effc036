// The current-account reader the coordinator keeps: start-up's adapter reaches
// no host and states exactly the start projection; a host's answers map to
// the projection's states; no launch argument chooses a preview; nothing the
// reader states enables a change.

#include "Surface/projections/CodexCurrentAccountSurfaceAdapter.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tessory::app {
namespace {

using codexintegration::CodexAccountSessionCapability;
using codexintegration::CodexObservationFreshness;
using codexintegration::CodexOwningHostAccountReadClient;
using codexintegration::CodexOwningHostAccountReadResult;
using codexintegration::CodexSafeLoginStatus;

// Record ages are counted back from this instant and the adapter's clock returns it too, so
// freshness does not depend on when the tests run.
const auto kCurrentAccountReadNow = foundation::dateFromMillisecondsSince1970(1'760'000'000'000);

// A host that answers every read with one fixed result.
class CurrentAccountFixedHost final : public CodexOwningHostAccountReadClient {
public:
    explicit CurrentAccountFixedHost(CodexOwningHostAccountReadResult result) : result_(std::move(result)) {}
    platform::Task<CodexOwningHostAccountReadResult>
    accountRead(codexintegration::CodexOwningHostAccountReadRequest) const override {
        // The member is copied, not moved, so a second read gets the same answer. The body reaches
        // it through this, so the host must stay alive until the task has run.
        co_return result_;
    }

private:
    CodexOwningHostAccountReadResult result_;
};

// The age is turned into milliseconds before it is subtracted: 301 seconds places the record
// 301,000 ms before the fixed instant. The event text must be one that CodexSafeHostEventID
// accepts, since the optional it returns is dereferenced unchecked.
codexintegration::CodexSafeHostAccountRecord currentAccountRecord(const std::string& event, CodexSafeLoginStatus status,
                                                                 double ageSeconds) {
    return codexintegration::CodexSafeHostAccountRecord::make(
        codexintegration::CodexSafeAccountKind::chatGPT, "Ada", status,
        kCurrentAccountReadNow - foundation::FoundationMilliseconds(ageSeconds * 1000),
        *codexintegration::CodexSafeHostEventID::make(event));
}

// The task is taken by value so that the coroutine's frame owns it. The result goes out through a
// reference, so the caller's optional has to outlive the coroutine.
platform::Task<> captureCurrentAccount(platform::Task<CodexCurrentAccountSurfaceProjection> task,
                                       std::optional<CodexCurrentAccountSurfaceProjection>& out) {
    out = co_await std::move(task);
}

// Turns the asynchronous read into a plain call: the read is spawned on a manual runtime, which is
// then run on this thread until no work is left. That also keeps the local optional alive while
// the coroutine may write to it.
CodexCurrentAccountSurfaceProjection readCurrentAccount(const CodexCurrentAccountSurfaceReading& reader) {
    platform::ManualTaskRuntime runtime;
    std::optional<CodexCurrentAccountSurfaceProjection> projection;
    platform::spawnDetached(runtime.runtime, captureCurrentAccount(reader.read(), projection));
    runtime.runUntilIdle();
    // A read still waiting when the runtime goes idle leaves the optional empty. Throwing makes
    // that a clear test failure instead of a dereference of nothing.
    if (!projection) throw std::logic_error("the read did not finish");
    return *projection;
}

// Only the host and the clock are replaced. The bridge and the adapter are the real ones, so the
// table below exercises their mapping from a host's answer to a projection.
CodexCurrentAccountSurfaceAdapter currentAccountAdapterOver(CodexOwningHostAccountReadResult result) {
    return CodexCurrentAccountSurfaceAdapter(
        codexintegration::CodexOwningHostAccountReadBridge(std::make_shared<CurrentAccountFixedHost>(std::move(result))),
        CodexCurrentAccountSurfaceEvidenceKind::production, [] { return kCurrentAccountReadNow; });
}

TEST(CodexCurrentAccountSurfaceAdapterTests, StartUpsAdapterReachesNoHostAndStatesTheStartProjection) {
    const auto adapter = CodexCurrentAccountSurfaceAdapter::bootstrap({});
    EXPECT_EQ(adapter.evidenceKind(), CodexCurrentAccountSurfaceEvidenceKind::production);
    const auto read = readCurrentAccount(adapter);
    // Equality alone would still hold if the adapter and start() changed together, so the fields
    // that matter are also checked against fixed values below.
    EXPECT_EQ(read, CodexCurrentAccountSurfaceProjection::start());
    EXPECT_EQ(read.state, CodexCurrentAccountSurfaceState::unavailable);
    EXPECT_EQ(read.capability, CodexAccountSessionCapability::notObserved);
    EXPECT_EQ(read.sourceLabel, "Owning Host · 未注入");
    EXPECT_EQ(read.accountSwitchState, CodexAccountSessionCapability::switchingUnsupported);
    EXPECT_FALSE(read.mutationEnabled);
}

TEST(CodexCurrentAccountSurfaceAdapterTests, NoLaunchArgumentChoosesAPreview) {
    EXPECT_EQ(resolvePreviewCodexCurrentAccountLaunchSelection({}), std::nullopt);
    EXPECT_EQ(resolvePreviewCodexCurrentAccountLaunchSelection({"current"}), std::nullopt);
    // Even a flag followed by a state's name selects nothing, and the bootstrap call after it
    // shows that such words do not alter the projection either.
    EXPECT_EQ(resolvePreviewCodexCurrentAccountLaunchSelection({"--current-account", "conflict"}), std::nullopt);
    EXPECT_EQ(readCurrentAccount(CodexCurrentAccountSurfaceAdapter::bootstrap({"stale"})),
              CodexCurrentAccountSurfaceProjection::start());
}

TEST(CodexCurrentAccountSurfaceAdapterTests, AHostsAnswersMapToTheProjectionsStates) {
    using Response = codexintegration::CodexOwningHostAccountReadResponse;
    using State = CodexCurrentAccountSurfaceState;
    const auto in = CodexSafeLoginStatus::signedIn;
    const auto out = CodexSafeLoginStatus::signedOut;
    // The signed-out e2 is newer than the signed-in e1, 5 against 10 seconds, yet the account
    // stays current because they are different events. A conflict needs the same event with
    // differing content: e1 told as both signed in and signed out. A lone signed-out record gives
    // unknown, not stale, however recent it is.
    const struct {
        const char* what;
        CodexOwningHostAccountReadResult answer;
        State state;
        CodexObservationFreshness freshness;
        CodexAccountSessionCapability capability;
        // The label separates a host that was never there from one that was reached and failed:
        // only the first case carries the not-injected text.
        const char* sourceLabel;
    } cases[] = {
        {"no host", codexintegration::CodexOwningHostAccountReadUnavailable{}, State::unavailable,
         CodexObservationFreshness::unknown, CodexAccountSessionCapability::notObserved, "Owning Host · 未注入"},
        {"a host that failed", codexintegration::CodexOwningHostAccountReadDegraded{}, State::unknown,
         CodexObservationFreshness::unknown, CodexAccountSessionCapability::degraded, "Owning Host"},
        {"one fresh signed-in account", Response{{currentAccountRecord("e1", in, 10), currentAccountRecord("e2", out, 5)}},
         State::current, CodexObservationFreshness::fresh, CodexAccountSessionCapability::readOnlyAvailable, "Owning Host"},
        {"seen too long ago", Response{{currentAccountRecord("e1", in, 301)}}, State::stale,
         CodexObservationFreshness::stale, CodexAccountSessionCapability::degraded, "Owning Host"},
        {"one event told two ways",
         Response{{currentAccountRecord("e1", in, 10), currentAccountRecord("e1", out, 10)}}, State::conflict,
         CodexObservationFreshness::unknown, CodexAccountSessionCapability::degraded, "Owning Host"},
        {"nobody signed in", Response{{currentAccountRecord("e1", out, 10)}}, State::unknown,
         CodexObservationFreshness::unknown, CodexAccountSessionCapability::degraded, "Owning Host"},
    };
    for (const auto& c : cases) {
        // Names the row in each failure below, as the expectations themselves carry no message.
        SCOPED_TRACE(c.what);
        const auto read = readCurrentAccount(currentAccountAdapterOver(c.answer));
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.freshness, c.freshness);
        EXPECT_EQ(read.capability, c.capability);
        EXPECT_EQ(read.sourceLabel, c.sourceLabel);
        EXPECT_EQ(read.evidenceKind, CodexCurrentAccountSurfaceEvidenceKind::production);
        // The last two checks are the same for each row: even a fresh, current account opens
        // neither switching nor mutation.
        EXPECT_EQ(read.accountSwitchState, CodexAccountSessionCapability::switchingUnsupported);
        EXPECT_FALSE(read.mutationEnabled);
    }
}

} // namespace
} // namespace tessory::app
