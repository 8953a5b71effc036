#pragma once
// The seam through which every HTTP request of the application goes.
//
// `perform` is synchronous and blocking: callers in coroutines run it on a
// worker (`co_await onWorker(...)`) and pass their stop token, so a cancelled
// task stops its transfer promptly. Implementations are thread-safe: any
// number of requests may run at once from different threads.
//
// Ephemeral by contract: no cookie store, no cache, no stored credentials;
// every request stands alone. A 3xx reply is returned as the response unless
// the request asks to follow redirects.
//
// The production implementation is HttpCurlClient; tests may implement this
// interface or point an HttpCurlClient at a local test server.

#include "TessoryPlatform/http/HttpRequest.hpp"
#include "TessoryPlatform/http/HttpResponse.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"

#include <stop_token>

namespace tessory::platform {

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Returns the response, whatever its status. Throws HttpTransportError
    // when no response could be obtained (kind `cancelled` once `stop` is
    // requested, `timedOut`, `dataLengthExceedsMaximum`, ...), and
    // std::invalid_argument for a request that breaks HttpRequest's Requires.
    virtual HttpResponse perform(const HttpRequest& request, std::stop_token stop) = 0;
};

} // namespace tessory::platform
