#pragma once
// The pure decisions of launch at login: whether to ask on first launch and what
// to remember about the answer, which login-item operation a settings switch
// means for the current status, and which notice follows a fresh read of the
// status. Nothing here talks to the login-item service: the caller reads the
// status and passes it in.
//
// LaunchAtLoginPreferences keeps the one remembered first-launch choice under
// "tessory.launchAtLogin.firstChoice.v1" in a defaults store the caller owns;
// it is used from the main thread, like the controller that owns it.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::boundary {

// The four statuses of the login-item service, and `unknown` when none could be read.
enum class LaunchAtLoginStatus { enabled, notRegistered, requiresApproval, notFound, unknown };

enum class LaunchAtLoginChoice {
    pending, // the first-launch question is still open
    allow,
    notNow,
    existingInstallation, // recorded for an installation that already existed; never asked
    systemConfigured, // the system already had the item, so nothing was asked
};

// The texts belong to the controller's views.
enum class LaunchAtLoginNotice {
    needsSystemApproval,
    serviceUnavailable,
    notSupported,
    notFoundCanAttempt,
    registrationFailed,
    unregistrationFailed,
    changeNotConfirmed,
};

// `registerItem` and `unregisterItem` are the register and unregister operations
// (`register` is a C++ keyword).
enum class LaunchAtLoginOperation { none, registerItem, unregisterItem, needsSystemApproval, unavailable };

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::LaunchAtLoginStatus> {
    static constexpr std::array<std::pair<boundary::LaunchAtLoginStatus, std::string_view>, 5> entries{{
        {boundary::LaunchAtLoginStatus::enabled, "enabled"},
        {boundary::LaunchAtLoginStatus::notRegistered, "notRegistered"},
        {boundary::LaunchAtLoginStatus::requiresApproval, "requiresApproval"},
        {boundary::LaunchAtLoginStatus::notFound, "notFound"},
        {boundary::LaunchAtLoginStatus::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<boundary::LaunchAtLoginChoice> {
    static constexpr std::array<std::pair<boundary::LaunchAtLoginChoice, std::string_view>, 5> entries{{
        {boundary::LaunchAtLoginChoice::pending, "pending"},
        {boundary::LaunchAtLoginChoice::allow, "allow"},
        {boundary::LaunchAtLoginChoice::notNow, "notNow"},
        {boundary::LaunchAtLoginChoice::existingInstallation, "existingInstallation"},
        {boundary::LaunchAtLoginChoice::systemConfigured, "systemConfigured"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

// False only for `unknown`.
constexpr bool isAvailable(LaunchAtLoginStatus status) noexcept { return status != LaunchAtLoginStatus::unknown; }

struct LaunchAtLoginFirstChoicePlan {
    // Show the first-launch question now.
    bool shouldOffer = false;
    // A choice to store without asking.
    std::optional<LaunchAtLoginChoice> migration;

    friend bool operator==(const LaunchAtLoginFirstChoicePlan&, const LaunchAtLoginFirstChoicePlan&) = default;
};

class LaunchAtLoginPolicy {
public:
    LaunchAtLoginPolicy() = delete;

    // Only the product's own channels may use the login-item service.
    static bool allowsBundleIdentifier(const std::optional<std::string_view>& bundleIdentifier) noexcept;

    static LaunchAtLoginFirstChoicePlan firstChoice(std::optional<LaunchAtLoginChoice> storedChoice,
                                                    bool existingInstallation, LaunchAtLoginStatus status,
                                                    bool allowsSystemService) noexcept;

    // `systemConfigured` when nothing or `pending` is stored and the system
    // already has the item enabled or awaiting approval; otherwise nothing.
    static std::optional<LaunchAtLoginChoice> configuredMigration(std::optional<LaunchAtLoginChoice> storedChoice,
                                                                  LaunchAtLoginStatus status) noexcept;

    static LaunchAtLoginOperation operation(bool enabling, LaunchAtLoginStatus status) noexcept;
};

// The notice to show after the status was read again: a failure notice stays
// while the status is unchanged; otherwise the status decides.
std::optional<LaunchAtLoginNotice> afterRefresh(LaunchAtLoginStatus previousStatus, LaunchAtLoginStatus status,
                                                std::optional<LaunchAtLoginNotice> previousNotice) noexcept;

// The text entries of a user-defaults store that the preferences need; the
// application adapts its defaults store to it.
class LaunchAtLoginDefaults {
public:
    virtual ~LaunchAtLoginDefaults() = default;
    // The text stored under `key`; nothing when absent or not text.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
};

class LaunchAtLoginPreferences {
public:
    static constexpr std::string_view choiceKey = "tessory.launchAtLogin.firstChoice.v1";

    explicit LaunchAtLoginPreferences(LaunchAtLoginDefaults& defaults) noexcept : defaults_(defaults) {}

    // The stored choice; a missing value or a text that is no choice reads as nothing.
    std::optional<LaunchAtLoginChoice> choice() const;

    // Writes the choice's raw value, replacing whatever was stored.
    void record(LaunchAtLoginChoice choice);

    // Stores "pending" for a fresh installation that may use the service, unless
    // a valid choice is already stored (a text that is no choice is replaced).
    void beginFreshInstallation(bool existingInstallation, bool allowsSystemService);

    // Decides the first-choice plan from the stored choice, records its
    // migration when it has one, and returns it.
    LaunchAtLoginFirstChoicePlan prepare(bool existingInstallation, LaunchAtLoginStatus status,
                                         bool allowsSystemService);

    // Records `systemConfigured` when the system turns out to be configured and
    // nothing but `pending` (or nothing valid) is stored.
    void observeSystemStatus(LaunchAtLoginStatus status);

private:
    LaunchAtLoginDefaults& defaults_;
};

} // namespace tessory::boundary
