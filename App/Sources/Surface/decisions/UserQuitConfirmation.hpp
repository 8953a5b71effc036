#pragma once
// The in-panel quit confirmation: inactive, then confirming once the user asks
// to quit, then committed once they confirm (the application then ends), or
// back to inactive when they cancel. While it is not inactive it holds the
// surface open. A value; any thread.

#include <cstdint>

namespace tessory::app {

struct UserQuitConfirmation {
    enum class State : std::uint8_t { inactive, confirming, committed };

    State state = State::inactive;

    // Each answers whether the state changed.
    bool request() noexcept { return step(State::inactive, State::confirming); }
    bool cancel() noexcept { return step(State::confirming, State::inactive); }
    bool confirm() noexcept { return step(State::confirming, State::committed); }

    bool isPresented() const noexcept { return state == State::confirming; }
    bool holdsSurface() const noexcept { return state != State::inactive; }

    friend bool operator==(const UserQuitConfirmation&, const UserQuitConfirmation&) = default;

private:
    bool step(State from, State to) noexcept {
        if (state != from) return false;
        state = to;
        return true;
    }
};

} // namespace tessory::app
