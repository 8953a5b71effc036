#pragma once
// The seam through which the application posts user notifications and hears
// of clicks on them.
//
// Calls are blocking: controllers run them on a worker. Implementations are
// thread-safe. A click on a notification (its default action) is handed to
// the response handler on the executor the implementation was given, never
// on the caller's or the bus's thread; dismissals are not reported.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace tessory::platform {

struct DesktopNotificationRequest {
    // A later request with the same identifier replaces the earlier one.
    std::string identifier;
    std::string title;
    std::string body;
    std::string category;
    std::map<std::string, std::string> userInfo;
};

struct DesktopNotificationResponse {
    std::string category;
    std::map<std::string, std::string> userInfo;
};

class DesktopNotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DesktopNotificationCenter {
public:
    enum class Authorization { authorized, denied };

    virtual ~DesktopNotificationCenter() = default;

    // Whether notifications can be shown now.
    virtual Authorization authorization() = 0;
    // Asks for permission; true when notifications can be shown. Throws
    // DesktopNotificationError when the question cannot be asked.
    virtual bool requestAuthorization() = 0;
    // Shows the notification at once (no sound, no badge). Throws
    // DesktopNotificationError when it was not accepted.
    virtual void add(const DesktopNotificationRequest& request) = 0;
    // Replaces the handler of clicks. May be called from any thread.
    virtual void setResponseHandler(std::function<void(DesktopNotificationResponse)> handler) = 0;
};

} // namespace tessory::platform
