#pragma once
// Reads which account the ChatGPT desktop application shows while its profile
// menu is open and focused: the menu carries an item "Copy user ID for " and
// the account's e-mail (or its Simplified or Traditional Chinese form), and the
// read returns that e-mail as an observation of the profile menu.
//
// It only reads: it never presses, opens or focuses anything. One read is
// bounded three ways: 0.18 s on the continuous clock, 128 attribute reads and
// a 0.025 s messaging time-out set on each element before each read; the walk
// up from the focus (12 elements), the menu's children (24) and its linked
// elements (4) are bounded too. Every element read must belong to the
// instance's process. Any failed, late, cancelled or foreign read ends as
// readUnavailable; nothing escapes as an exception.
//
// No state between reads; any thread (the observer runs it off the main thread).

#include "CodexAccounts/readers/ChatGPTAccessibility.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tessory::app::ChatGPTAccountAXDisplayReader {

inline constexpr std::chrono::milliseconds kDeadline{180};
inline constexpr int kMaximumAttributeReads = 128;
inline constexpr double kMessagingTimeoutSeconds = 0.025;
inline constexpr int kMaximumAncestors = 12;
inline constexpr std::size_t kMaximumMenuChildren = 24;
inline constexpr std::size_t kMaximumLinkedElements = 4;
inline constexpr std::size_t kMaximumOpenerLabelBytes = 96;
inline constexpr std::size_t kMaximumItemTextBytes = 512;

// Thrown by every budgeted step that fails; a read turns it into readUnavailable.
class Failure : public std::exception {
public:
    const char* what() const noexcept override { return "unavailable"; }
};

// The budget of one read.
class Budget {
public:
    Budget(const platform::Clock& clock, std::stop_token stop);

    // Takes one attribute read or throws Failure (cancelled, past the end, or 128 taken).
    void consumeAttributeRead();
    // Throws Failure when cancelled or past the end.
    void requireTime() const;
    int reads() const noexcept { return reads_; }

private:
    const platform::Clock& clock_;
    std::stop_token stop_;
    std::chrono::nanoseconds end_;
    int reads_ = 0;
};

// The complete e-mail of a copy-user-ID menu label, or nothing.
std::optional<std::string> email(std::string_view label);

// One read for an instance already qualified; `now` and `revision` go into the
// observation unchanged.
ChatGPTDisplayRead read(ChatGPTAccessibility& accessibility, const ChatGPTDisplayInstance& instance,
                        const platform::Uuid& revision, platform::WallTime now, const platform::Clock& clock,
                        std::stop_token stop = {});

} // namespace tessory::app::ChatGPTAccountAXDisplayReader
