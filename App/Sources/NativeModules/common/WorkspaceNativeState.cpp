/*
 * Turns controller states into stream text and failed service calls into user text. The
 * exception_ptr overload unwraps its pointer by rethrowing it and hands a std::exception to the
 * reference overload, which picks the message by dynamic type.
 */
#include "NativeModules/common/WorkspaceNativeState.hpp"

#include "TessoryPlatform/http/HttpTransportError.hpp"

#include <system_error>

namespace tessory::app {

std::ostream& operator<<(std::ostream& stream, const WorkspaceNativeState& state) {
    switch (state.stateCase()) {
    case WorkspaceNativeState::Case::unavailable: return stream << "unavailable(" << state.text() << ")";
    case WorkspaceNativeState::Case::failed: return stream << "failed(" << state.text() << ")";
    case WorkspaceNativeState::Case::idle: return stream << "idle";
    case WorkspaceNativeState::Case::loading: return stream << "loading";
    case WorkspaceNativeState::Case::ready: return stream << "ready";
    }
    return stream;
}

std::string workspaceServiceMessage(const std::exception& error, std::string_view service) {
    // This text goes out as it stands, without the service name in front.
    if (const auto* native = dynamic_cast<const WorkspaceNativeError*>(&error)) return native->text();
    std::string text(service);
    if (dynamic_cast<const platform::HttpTransportError*>(&error) != nullptr) {
        return text + " 暂时无法联网，请检查网络后重试。";
    }
    // An error without a code keeps 1; a std::system_error whose value is 111 reads as （错误 111）.
    long long code = 1;
    if (const auto* system = dynamic_cast<const WorkspaceSystemError*>(&error)) {
        code = system->code();
    } else if (const auto* posix = dynamic_cast<const std::system_error*>(&error)) {
        code = posix->code().value();
    }
    return text + " 服务暂不可用（错误 " + std::to_string(code) + "），请稍后重试。";
}

// The pointer must not be null, since rethrowing a null one is undefined. A thrown value outside
// std::exception reads as code 1.
std::string workspaceServiceMessage(std::exception_ptr error, std::string_view service) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return workspaceServiceMessage(caught, service);
    } catch (...) {
        return std::string(service) + " 服务暂不可用（错误 1），请稍后重试。";
    }
}

} // namespace tessory::app
