#pragma once
// User notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).
//
// - Authorized means a server answers GetServerInformation; there is no
//   separate permission to ask for.
// - A request identifier maps to the server's notification id: a request
//   with an identifier posted before replaces that notification (replaces_id),
//   so alerts of one kind about one offer never pile up.
// - Each notification offers the "default" action; the server's
//   ActionInvoked for it becomes a response with the request's category and
//   user information. Only a signal from the owner of the service's name
//   counts. Dismissals (NotificationClosed) are not reported.
// - Sounds are suppressed ("suppress-sound").
// - Title and body are plain text: for a server that reads markup in bodies
//   (capability "body-markup", or capabilities it does not tell) the body
//   goes with "&", "<" and ">" escaped, so outside text in it (an offer's
//   title, a model's name) is shown as written and never read as markup.
//
// Not guaranteed: with no session bus, or no server, authorization() answers
// denied and add() throws; a server that appears later is used from then on.
//
// Threads: one thread of its own runs the signal subscription; every public
// member may be called from any thread. The destructor joins that thread; a
// response already posted may still run after it.

#include "TessoryPlatform/notifications/DesktopNotificationCenter.hpp"
#include "TessoryPlatform/runtime/Executor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {

// The body as markup that shows exactly `body`: "&", "<" and ">" escaped.
std::string escapedNotificationBody(std::string_view body);

class FreedesktopNotificationCenter final : public DesktopNotificationCenter {
public:
    struct Options {
        // The bus; absent: the session bus.
        std::optional<std::string> busAddress;
        std::string applicationName = "Tessory";
        int callTimeoutMilliseconds = 5'000;
    };

    // Requires: `executor` outlives the center and every job it posted.
    FreedesktopNotificationCenter(Options options, Executor& executor);
    ~FreedesktopNotificationCenter() override;
    FreedesktopNotificationCenter(const FreedesktopNotificationCenter&) = delete;
    FreedesktopNotificationCenter& operator=(const FreedesktopNotificationCenter&) = delete;

    Authorization authorization() override;
    bool requestAuthorization() override;
    void add(const DesktopNotificationRequest& request) override;
    void setResponseHandler(std::function<void(DesktopNotificationResponse)> handler) override;

    // The bus connection and the subscription are in place.
    bool connected() const noexcept;

private:
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

} // namespace tessory::platform
