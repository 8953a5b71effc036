#pragma once
// The real account client pointed at a FakeAccountService: its HTTPS origin,
// trusted through the fake's own CA, with the machine's clock. Header-only, for
// the test programs that link the client.

#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TestSupport/FakeAccountService.hpp"

#include <chrono>
#include <memory>

namespace tessory::testing {

inline std::shared_ptr<accounthttp::HTTPUserAccountService> accountClientOver(
    FakeAccountService& fake,
    useraccounts::AccountEnvironment environment = accounthttp::AccountHTTPConfiguration::environment()) {
    auto http = std::make_shared<platform::HttpCurlClient>(fake.clientOptions());
    return std::make_shared<accounthttp::HTTPUserAccountService>(
        accounthttp::AccountHTTPConfiguration{fake.origin(), std::move(environment)},
        std::make_shared<accounthttp::EphemeralAccountHTTPExecutor>(http),
        std::make_shared<accounthttp::EphemeralProfileHTTPExecutor>(http),
        [] { return platform::SwiftDate::fromSystemTime(std::chrono::system_clock::now()); });
}

} // namespace tessory::testing
