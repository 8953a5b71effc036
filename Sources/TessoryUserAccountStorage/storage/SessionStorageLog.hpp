#pragma once
// The storage's error lines in the system log (syslog, error level): the
// subsystem ("tessory.mac.stable" for the production storage, "tessory.mac.dev2"
// otherwise), the category "user-session-storage" and one line naming the
// failed keychain call and its numeric status. Nothing else is ever logged:
// no bytes, service or account. Thread-safe.

#include <cstdint>
#include <functional>
#include <string_view>

namespace tessory::useraccounts {

enum class SessionStorageLogCall { load, add, update };

struct SessionStorageLogLine {
    std::string_view subsystem;
    std::string_view category; // "user-session-storage"
    SessionStorageLogCall call;
    std::int32_t status;
};

// "Keychain load status=-25293" and the like.
std::string sessionStorageLogText(SessionStorageLogCall call, std::int32_t status);

void logSessionStorageStatus(bool production, SessionStorageLogCall call, std::int32_t status);

// Tests see the lines instead of syslog while a sink is installed (nullptr: syslog again).
using SessionStorageLogSink = std::function<void(const SessionStorageLogLine&)>;
void setSessionStorageLogSink(SessionStorageLogSink sink);

} // namespace tessory::useraccounts
