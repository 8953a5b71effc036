#pragma once
// The accessibility tree of a running application, as the profile-menu reader
// needs it: whether this process may read it, the application element of a
// process, a per-element messaging time-out, the process of an element, and
// one attribute copy with its result code.
//
// Values are plain copies: no value, a text, a Boolean, an element, a list, or
// something else. Elements compare as the platform compares them (the same
// node of the tree). A copy that succeeds with no value, or for an attribute
// the element does not support, gives no value.
//
// Linux has no ChatGPT desktop menu to read: the application's implementation
// (unavailableChatGPTAccessibility) answers every copy with a failure, so each
// read ends as unavailable. Tests drive fixture trees. Implementations are
// thread-safe.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessory::app {

struct ChatGPTAccessibilityElement {
    std::uint64_t node = 0;
    bool operator==(const ChatGPTAccessibilityElement&) const = default;
};

struct ChatGPTAccessibilityValue;
using ChatGPTAccessibilityList = std::vector<ChatGPTAccessibilityValue>;

struct ChatGPTAccessibilityValue {
    struct Other {
        bool operator==(const Other&) const = default;
    };
    std::variant<std::string, bool, ChatGPTAccessibilityElement, ChatGPTAccessibilityList, Other> value;

    bool operator==(const ChatGPTAccessibilityValue&) const = default;
};

class ChatGPTAccessibility {
public:
    // Result codes of a copy that count as success; any other code fails.
    static constexpr int kSuccess = 0;
    static constexpr int kNoValue = -25212;
    static constexpr int kAttributeUnsupported = -25205;
    static constexpr int kCannotComplete = -25204;

    struct Copy {
        int code = kSuccess;
        std::optional<ChatGPTAccessibilityValue> value;
    };

    virtual ~ChatGPTAccessibility() = default;

    virtual bool isProcessTrusted() = 0;
    virtual ChatGPTAccessibilityElement applicationElement(pid_t processID) = 0;
    // False when the time-out could not be set.
    virtual bool setMessagingTimeout(ChatGPTAccessibilityElement element, double seconds) = 0;
    // Nothing when the element's process cannot be asked.
    virtual std::optional<pid_t> processID(ChatGPTAccessibilityElement element) = 0;
    virtual Copy copyAttribute(ChatGPTAccessibilityElement element, std::string_view attribute) = 0;
};

// The application's implementation: trusted, and every copy fails.
std::shared_ptr<ChatGPTAccessibility> unavailableChatGPTAccessibility();

} // namespace tessory::app
