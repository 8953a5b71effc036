#pragma once
// When the workspace's language guide may show again: never while the user
// has turned it off, at once when it was never shown, otherwise at most once
// an hour (a last-shown date in the future waits at most an hour).
// Holds only its defaults suite, which is thread-safe; callers are main-thread
// code.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::product {

class WorkspaceLanguageGuidePreferences {
public:
    static constexpr std::string_view disabledKey = "dev2.workspace.languageGuide.disabled.v1";
    static constexpr std::string_view lastShownKey = "dev2.workspace.languageGuide.lastShown.v1";
    static constexpr double intervalSeconds = 3600;

    // Requires: `defaults` is not null.
    explicit WorkspaceLanguageGuidePreferences(std::shared_ptr<platform::UserDefaults> defaults);

    platform::UserDefaults& defaults() const noexcept { return *defaults_; }

    // Seconds until the guide may show, from 0 to 3600; nothing when the user
    // turned it off (a stored Boolean true). A last-shown value that is not a
    // date counts as never shown.
    std::optional<double> delayUntilEligible(platform::SwiftDate now) const;

    void setDisabled(bool disabled);
    void recordShown(platform::SwiftDate date);

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
};

} // namespace tessory::product
