#include "CodexAccounts/readers/ChatGPTAccountAXDisplayReader.hpp"

#include "CodexAccounts/accounts/ChatGPTDisplayMatcher.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tessory::app::ChatGPTAccountAXDisplayReader {

namespace {

using Element = ChatGPTAccessibilityElement;
using Value = ChatGPTAccessibilityValue;
using Reason = ChatGPTDisplayUnavailable;

constexpr std::array<std::string_view, 3> kOpenerLabels{"Open profile menu", "打开个人资料菜单", "開啟個人檔案選單"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kCopyUserIDPatterns{{
    {"Copy user ID for ", ""},
    {"复制 ", " 的用户 ID"},
    {"複製 ", " 的使用者 ID"},
}};
constexpr std::array<std::string_view, 3> kOpenerRoles{"AXButton", "AXMenuButton", "AXPopUpButton"};

// Ends the read with a reason that is not a failed read.
struct Outcome {
    Reason reason;
};

const std::string* textOf(const std::optional<Value>& value) {
    return value ? std::get_if<std::string>(&value->value) : nullptr;
}

std::optional<Element> elementOf(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    if (const auto* element = std::get_if<Element>(&value->value)) return *element;
    return std::nullopt;
}

// The elements of a list whose every entry is an element; nothing otherwise.
std::optional<std::vector<Element>> elementsOf(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    const auto* list = std::get_if<ChatGPTAccessibilityList>(&value->value);
    if (!list) return std::nullopt;
    std::vector<Element> elements;
    elements.reserve(list->size());
    for (const auto& entry : *list) {
        const auto* element = std::get_if<Element>(&entry.value);
        if (!element) return std::nullopt;
        elements.push_back(*element);
    }
    return elements;
}

bool isTrue(const std::optional<Value>& value) {
    const auto* flag = value ? std::get_if<bool>(&value->value) : nullptr;
    return flag && *flag;
}

class Read {
public:
    Read(ChatGPTAccessibility& accessibility, const ChatGPTDisplayInstance& instance, Budget& budget)
        : accessibility_(accessibility), instance_(instance), budget_(budget) {}

    std::optional<Value> value(Element element, std::string_view attribute) {
        budget_.requireTime();
        if (!accessibility_.setMessagingTimeout(element, kMessagingTimeoutSeconds)) throw Failure();
        if (!accessibility_.processID(element)) throw Failure();
        budget_.consumeAttributeRead();
        auto copy = accessibility_.copyAttribute(element, attribute);
        if (copy.code != ChatGPTAccessibility::kSuccess && copy.code != ChatGPTAccessibility::kNoValue &&
            copy.code != ChatGPTAccessibility::kAttributeUnsupported) {
            throw Failure();
        }
        budget_.requireTime();
        if (copy.code != ChatGPTAccessibility::kSuccess) return std::nullopt;
        return std::move(copy.value);
    }

    bool ownProcess(Element element) { return accessibility_.processID(element) == instance_.processID; }

    // The description and title that are texts, description first.
    std::vector<std::string> texts(Element element) {
        std::vector<std::string> found;
        for (const auto* attribute : {"AXDescription", "AXTitle"}) {
            const auto read = value(element, attribute);
            if (const auto* text = textOf(read)) found.push_back(*text);
        }
        return found;
    }

    std::optional<Element> profileOpener(Element menu) {
        std::vector<Element> candidates;
        if (const auto title = elementOf(value(menu, "AXTitleUIElement"))) candidates.push_back(*title);
        if (const auto parent = elementOf(value(menu, "AXParent"))) candidates.push_back(*parent);
        if (const auto linked = elementsOf(value(menu, "AXLinkedUIElements"))) {
            if (linked->size() > kMaximumLinkedElements) throw Failure();
            candidates.insert(candidates.end(), linked->begin(), linked->end());
        }
        std::vector<Element> accepted;
        for (const auto candidate : candidates) {
            if (std::ranges::find(accepted, candidate) != accepted.end() || !ownProcess(candidate)) continue;
            const auto role = value(candidate, "AXRole");
            const auto* roleText = textOf(role);
            if (!roleText || std::ranges::find(kOpenerRoles, *roleText) == kOpenerRoles.end()) continue;
            bool labelled = false;
            for (const auto& text : texts(candidate)) {
                labelled = labelled ||
                    (text.size() <= kMaximumOpenerLabelBytes &&
                     std::ranges::find(kOpenerLabels, text) != kOpenerLabels.end());
            }
            if (labelled && isTrue(value(candidate, "AXExpanded"))) accepted.push_back(candidate);
        }
        if (accepted.size() != 1) return std::nullopt;
        return accepted.front();
    }

    std::string run(Element application) {
        const auto focused = elementOf(value(application, "AXFocusedUIElement"));
        if (!focused) throw Outcome{Reason::publicAccountNotVisible};

        std::optional<Element> menu;
        auto element = *focused;
        for (int examined = 0; examined < kMaximumAncestors && !menu; ++examined) {
            if (!ownProcess(element)) throw Failure();
            const auto role = value(element, "AXRole");
            if (const auto* text = textOf(role)) {
                if (*text == "AXMenu") {
                    menu = element;
                    break;
                }
                if (*text == "AXWindow" || *text == "AXApplication") throw Outcome{Reason::publicAccountNotVisible};
            }
            const auto parent = elementOf(value(element, "AXParent"));
            if (!parent || *parent == element) throw Outcome{Reason::publicAccountNotVisible};
            element = *parent;
        }
        if (!menu) throw Outcome{Reason::publicAccountNotVisible};

        const auto opener = profileOpener(*menu);
        if (!opener) throw Outcome{Reason::unsupportedAccountRegion};

        const auto children = elementsOf(value(*menu, "AXChildren"));
        if (!children || children->empty() || children->size() > kMaximumMenuChildren) {
            throw Outcome{Reason::unsupportedAccountRegion};
        }
        std::vector<std::string> emails;
        for (const auto child : *children) {
            if (!ownProcess(child)) throw Failure();
            const auto role = value(child, "AXRole");
            const auto* roleText = textOf(role);
            if (!roleText || *roleText != "AXMenuItem") continue;
            std::optional<std::string> itemEmail;
            for (const auto& text : texts(child)) {
                if (text.size() > kMaximumItemTextBytes) continue;
                auto found = email(text);
                if (!found) continue;
                if (itemEmail && *itemEmail != *found) throw Outcome{Reason::unsupportedAccountRegion};
                itemEmail = std::move(found);
            }
            if (itemEmail) emails.push_back(std::move(*itemEmail));
        }
        if (emails.size() != 1) throw Outcome{Reason::unsupportedAccountRegion};

        if (elementOf(value(application, "AXFocusedUIElement")) != focused) {
            throw Outcome{Reason::unsupportedAccountRegion};
        }
        if (!isTrue(value(*opener, "AXExpanded"))) throw Outcome{Reason::unsupportedAccountRegion};
        return std::move(emails.front());
    }

private:
    ChatGPTAccessibility& accessibility_;
    const ChatGPTDisplayInstance& instance_;
    Budget& budget_;
};

} // namespace

Budget::Budget(const platform::Clock& clock, std::stop_token stop)
    : clock_(clock), stop_(std::move(stop)), end_(clock.continuous() + kDeadline) {}

void Budget::requireTime() const {
    if (stop_.stop_requested() || clock_.continuous() >= end_) throw Failure();
}

void Budget::consumeAttributeRead() {
    requireTime();
    if (reads_ >= kMaximumAttributeReads) throw Failure();
    ++reads_;
}

std::optional<std::string> email(std::string_view label) {
    for (const auto& [prefix, suffix] : kCopyUserIDPatterns) {
        if (!label.starts_with(prefix) || !label.ends_with(suffix)) continue;
        if (prefix.size() + suffix.size() > label.size()) return std::nullopt;
        const auto middle = label.substr(prefix.size(), label.size() - prefix.size() - suffix.size());
        return ChatGPTDisplayMatcher::completeValue(std::string(middle), ChatGPTDisplayObservation::Field::email);
    }
    return std::nullopt;
}

ChatGPTDisplayRead read(ChatGPTAccessibility& accessibility, const ChatGPTDisplayInstance& instance,
                        const platform::Uuid& revision, platform::WallTime now, const platform::Clock& clock,
                        std::stop_token stop) {
    try {
        if (!accessibility.isProcessTrusted()) return Reason::permissionRequired;
        Budget budget(clock, std::move(stop));
        const auto application = accessibility.applicationElement(instance.processID);
        Read reading(accessibility, instance, budget);
        auto value = reading.run(application);
        return ChatGPTDisplayObservation{instance,           revision,     now, ChatGPTDisplayObservation::Field::email,
                                         std::move(value), std::nullopt, ChatGPTDisplayObservation::Region::profileMenu};
    } catch (const Outcome& outcome) {
        return outcome.reason;
    } catch (...) {
        return Reason::readUnavailable;
    }
}

} // namespace tessory::app::ChatGPTAccountAXDisplayReader
