#pragma once
// The weather provider on Linux: Open-Meteo's public forecast service, which
// needs no key and no account, over HTTPS through the platform's HTTP client.
//
// One call makes one GET of "<base>/v1/forecast" for the city's coordinates
// asking for the current conditions, the next 8 hours and 5 days in °C and
// Unix times; the service has no separate attribution request (its licence
// asks for a credit with a link, which the snapshot's source name and legal
// URL carry; there is no mark image, so both URLs name the service's page).
// The current conditions expire at their time plus the service's interval.
// Each WMO weather code becomes a symbol name of the kind the views draw.
//
// Failures: an invalid city is WorkspaceNativeError("请选择有效城市。") and a
// build without the forecast capability WorkspaceNativeError(
// "此版本未配置天气服务，暂时无法读取天气。"), both before any
// request; a transport failure is the client's HttpTransportError; a status
// other than 200 is WorkspaceSystemError("forecast", status); a body that is
// not the expected document is WorkspaceSystemError("forecast", 4864). The
// body is capped at 256 KiB while it downloads, redirects are refused, and
// the blocking request runs on the worker pool and stops when the task is
// cancelled. Stateless; main thread only (the request itself runs on a worker).

#include "NativeModules/common/WorkspaceNativeCapabilities.hpp"
#include "NativeModules/weather/WorkspaceWeatherProviding.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tessory::platform {
class HttpClient;
}

namespace tessory::app {

class WorkspaceOpenMeteoWeatherProvider final : public WorkspaceWeatherProviding {
public:
    static constexpr const char* kDefaultBaseURL = "https://api.open-meteo.com";
    static constexpr std::size_t kMaximumBodyBytes = 262'144;
    static constexpr long long kUndecodableCode = 4864;

    struct Options {
        std::string baseURL = kDefaultBaseURL;
        WorkspaceNativeCapabilities capabilities = WorkspaceNativeCapabilities::platformDefault();
    };

    WorkspaceOpenMeteoWeatherProvider(std::shared_ptr<platform::HttpClient> client,
                                      std::function<platform::WallTime()> now, Options options);

    platform::Task<WorkspaceWeatherSnapshot> fetch(WorkspaceWeatherCity city) override;

private:
    std::shared_ptr<platform::HttpClient> client_;
    std::function<platform::WallTime()> now_;
    Options options_;
};

// The forecast document turned into a snapshot for `city` (exposed for the
// fuzz target and tests). Throws WorkspaceSystemError("forecast", 4864).
WorkspaceWeatherSnapshot decodeOpenMeteoForecast(std::string_view body, const WorkspaceWeatherCity& city,
                                                 platform::WallTime fetchedAt);

// The symbol name of a WMO weather interpretation code.
std::string openMeteoWeatherSymbol(long long code);

} // namespace tessory::app
