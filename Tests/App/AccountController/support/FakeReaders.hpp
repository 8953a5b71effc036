#pragma once
// The controller's two login readers as fakes whose reads stay open until the
// test completes them (SuspendedResults), with their synchronous answers set
// by the test.
//
// FakeCLIMetadataReader answers as a reader of the command line's account;
// FakeDefaultCLIIdentityReader is the same marked as the default identity
// reader (the controller then keeps no desktop display observer).
// FakeDisplayObserver reads the desktop application's displayed account and
// logs each observe() with its arguments. Main thread only, as the readers.

#include "App/AccountController/support/ScriptedMember.hpp"
#include "App/AccountController/support/SuspendedResults.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"

#include <utility>
#include <vector>

namespace tessory::testing {

template <class Base>
class FakeCLIReader final : public Base {
public:
    // The synchronous answers, scripted by the test.
    struct Script {
        ScriptedMember<bool(const std::exception_ptr&)> permitsScheduledRetry{
            "permitsScheduledRetry", [](const std::exception_ptr&) { return true; }};
        ScriptedMember<bool()> usesSharedLocalDisplay{"usesSharedLocalDisplay", [] { return false; }};
        ScriptedMember<bool(const boundary::CodexCLIAccountMetadata&)> matchesSharedLocalDisplayDomain{
            "matchesSharedLocalDisplayDomain", [](const boundary::CodexCLIAccountMetadata&) { return true; }};
        ScriptedMember<bool()> permitsHeldSourceRecovery{"permitsHeldSourceRecovery", [] { return true; }};
        // By default the interface's own rule.
        ScriptedMember<bool(const std::exception_ptr&)> failureInvalidatesPreviousObservation;
        ScriptedMember<bool(const app::ZudoRerazAccount&, const boundary::CodexCLIAccountMetadata&)>
            matchesCurrentDisplayCapture{
                "matchesCurrentDisplayCapture",
                [](const app::ZudoRerazAccount&, const boundary::CodexCLIAccountMetadata&) { return false; }};
    };

    FakeCLIReader()
        : script{.failureInvalidatesPreviousObservation = {
                     "failureInvalidatesPreviousObservation", [this](const std::exception_ptr& error) {
                         return Base::failureInvalidatesPreviousObservation(error);
                     }}} {}

    // Each read() waits here until the test completes it.
    SuspendedResults<boundary::CodexCLIAccountMetadata> reads;
    mutable Script script;

    platform::Task<boundary::CodexCLIAccountMetadata> read() override { return reads.next(); }
    bool permitsScheduledRetry(const std::exception_ptr& error) override { return script.permitsScheduledRetry(error); }
    bool usesSharedLocalDisplay() const override { return script.usesSharedLocalDisplay(); }
    bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata& metadata) override {
        return script.matchesSharedLocalDisplayDomain(metadata);
    }
    bool permitsHeldSourceRecovery() override { return script.permitsHeldSourceRecovery(); }
    bool failureInvalidatesPreviousObservation(const std::exception_ptr& error) override {
        return script.failureInvalidatesPreviousObservation(error);
    }
    bool matchesCurrentDisplayCapture(const app::ZudoRerazAccount& account,
                                      const boundary::CodexCLIAccountMetadata& observation) override {
        return script.matchesCurrentDisplayCapture(account, observation);
    }
};

using FakeCLIMetadataReader = FakeCLIReader<app::CodexCLIAccountMetadataReading>;
using FakeDefaultCLIIdentityReader = FakeCLIReader<app::CodexDefaultCLIIdentityReading>;

class FakeDisplayObserver final : public app::ChatGPTAccountDisplayObserving {
public:
    struct Observation {
        platform::Uuid catalogRevision;
        platform::WallTime now;
    };

    // Each observe() waits here until the test completes it.
    SuspendedResults<app::ChatGPTDisplayRead> observations;
    ScriptedMember<bool(const app::ChatGPTDisplayInstance&)> instanceIsCurrentAnswer{
        "instanceIsCurrent", [](const app::ChatGPTDisplayInstance&) { return true; }};

    platform::Task<app::ChatGPTDisplayRead> observe(platform::Uuid catalogRevision, platform::WallTime now) override {
        calls_.push_back({catalogRevision, now});
        return observations.next();
    }
    bool instanceIsCurrent(const app::ChatGPTDisplayInstance& instance) override {
        return instanceIsCurrentAnswer(instance);
    }
    void invalidateQualification() override { ++invalidations_; }

    const std::vector<Observation>& calls() const noexcept { return calls_; }
    // How often the controller asked the observer to qualify the window again.
    std::size_t invalidations() const noexcept { return invalidations_; }

private:
    std::vector<Observation> calls_;
    std::size_t invalidations_ = 0;
};

} // namespace tessory::testing
