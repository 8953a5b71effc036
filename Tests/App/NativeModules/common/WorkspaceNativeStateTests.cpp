// The service message a failed call shows: a recognised failure keeps its own
// text, a network failure says so, anything else carries its code; and two
// states are equal only as the same case with the same text.

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"

#include <gtest/gtest.h>

#include <system_error>

namespace tessory::app {
namespace {

TEST(WorkspaceNativeStateTests, ServiceMessagesByKindOfFailure) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string expected;
    };
    const Case cases[] = {
        {"recognised", std::make_exception_ptr(WorkspaceNativeError("请选择有效城市。")), "请选择有效城市。"},
        {"offline", std::make_exception_ptr(platform::HttpTransportError(platform::HttpTransportErrorKind::notConnectedToInternet)),
         "天气 暂时无法联网，请检查网络后重试。"},
        {"timed out", std::make_exception_ptr(platform::HttpTransportError(platform::HttpTransportErrorKind::timedOut)),
         "天气 暂时无法联网，请检查网络后重试。"},
        {"system code", std::make_exception_ptr(WorkspaceSystemError("http", 503)), "天气 服务暂不可用（错误 503），请稍后重试。"},
        {"negative code", std::make_exception_ptr(WorkspaceSystemError("dbus", -1)), "天气 服务暂不可用（错误 -1），请稍后重试。"},
        {"posix", std::make_exception_ptr(std::system_error(EIO, std::generic_category())),
         "天气 服务暂不可用（错误 " + std::to_string(EIO) + "），请稍后重试。"},
        {"no code", std::make_exception_ptr(std::runtime_error("x")), "天气 服务暂不可用（错误 1），请稍后重试。"},
        {"not an exception", std::make_exception_ptr(42), "天气 服务暂不可用（错误 1），请稍后重试。"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(workspaceServiceMessage(testCase.error, "天气"), testCase.expected) << testCase.name;
    }
}

TEST(WorkspaceNativeStateTests, EqualOnlyAsTheSameCaseWithTheSameText) {
    using State = WorkspaceNativeState;
    EXPECT_EQ(State::failed("a"), State::failed("a"));
    EXPECT_NE(State::failed("a"), State::failed("b"));
    EXPECT_NE(State::failed("a"), State::unavailable("a"));
    EXPECT_NE(State::idle(), State::ready());
    EXPECT_EQ(State(), State::idle());
}

} // namespace
} // namespace tessory::app
