/*
 * Turns a failed keychain status into one short text and hands it to the installed sink, or to
 * syslog when there is none. The mutex and the sink are function-local statics, created on first
 * use, and both logging and installing a sink take that mutex.
 */
#include "TessoryUserAccountStorage/storage/SessionStorageLog.hpp"

#include <mutex>
#include <string>
#include <syslog.h>

namespace tessory::useraccounts {
namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

SessionStorageLogSink& installedSink() {
    static SessionStorageLogSink sink;
    return sink;
}

std::string_view callName(SessionStorageLogCall call) {
    switch (call) {
    case SessionStorageLogCall::load: return "load";
    case SessionStorageLogCall::add: return "add";
    case SessionStorageLogCall::update: return "update";
    }
    return "unknown";
}

} // namespace

std::string sessionStorageLogText(SessionStorageLogCall call, std::int32_t status) {
    return "Keychain " + std::string(callName(call)) + " status=" + std::to_string(status);
}

void logSessionStorageStatus(bool production, SessionStorageLogCall call, std::int32_t status) {
    const SessionStorageLogLine line{production ? "tessory.mac.stable" : "tessory.mac.dev2", "user-session-storage",
                                     call, status};
    {
        // The sink runs with this mutex held, so it must not log or install a sink itself:
        // std::mutex is not recursive. The block ends before syslog is called, which therefore
        // runs without the lock.
        std::lock_guard guard(sinkLock());
        if (installedSink()) {
            installedSink()(line);
            return;
        }
    }
    const auto text = sessionStorageLogText(call, status);
    ::syslog(LOG_USER | LOG_ERR, "%.*s[%.*s]: %s", static_cast<int>(line.subsystem.size()), line.subsystem.data(),
             static_cast<int>(line.category.size()), line.category.data(), text.c_str());
}

void setSessionStorageLogSink(SessionStorageLogSink sink) {
    std::lock_guard guard(sinkLock());
    installedSink() = std::move(sink);
}

} // namespace tessory::useraccounts
