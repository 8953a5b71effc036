#pragma once
// What the account switcher and the Codex home's login readers need of the
// application whose login they manage: a check that it may take part, whether
// it runs, and normal quit and launch. Implementations throw DesktopSwitchError
// from every requirement. preflight, preflightCLIObservation and isRunning are
// synchronous and called on the caller's thread; quitNormally and launch are
// tasks on the main executor.

#include "TessoryPlatform/runtime/Task.hpp"

#include <memory>

namespace tessory::storage {

class DesktopSwitchHost {
public:
    virtual ~DesktopSwitchHost() = default;

    virtual void preflight() = 0;
    // The same check for an operation that only observes the command line's
    // login; by default exactly preflight().
    virtual void preflightCLIObservation() { preflight(); }
    // The state at the moment of the call; never cached by callers.
    virtual bool isRunning() const = 0;

    // Held by a caller around questions it asks together, with no suspension
    // between them: while it lives the host may answer them all from one
    // reading of the system's processes, as of one moment.
    class HeldReading {
    public:
        virtual ~HeldReading() = default;
    };
    // By default nothing is held: every answer reads afresh.
    virtual std::unique_ptr<HeldReading> holdReading() { return nullptr; }
    // Returns once the host has ended.
    virtual platform::Task<void> quitNormally() = 0;
    // Returns once the launch was started and accepted.
    virtual platform::Task<void> launch() = 0;
};

} // namespace tessory::storage
