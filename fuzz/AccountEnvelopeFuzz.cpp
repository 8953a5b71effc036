// Feeds arbitrary bytes as the account service's reply to a session read, a
// snapshot (profile, then three listings) and a code verification. Nothing
// may crash or escape but the client's own refusals: an AccountError of a
// kind the pipeline may report, or the failure that carries the session's
// activity; a success holds a consistent activity.
//
// Input: the first byte picks the status (200, 202, 204, 401, 404, 409, 429,
// 503), the second the operation; the rest, split at NUL bytes, are the
// bodies of the replies in turn, each sent with the service's headers.

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

namespace {

using namespace tessory;
using namespace tessory::accounthttp;
using namespace tessory::useraccounts;

class BodiesExecutor final : public AccountHTTPExecuting {
public:
    int status = 200;
    std::deque<std::string> bodies;
    AccountHTTPResponse execute(const platform::HttpRequest&, std::stop_token) override {
        if (bodies.empty()) throw AccountError(AccountErrorCase::unavailable);
        AccountHTTPResponse response;
        response.status = status;
        response.headers = {{"cache-control", "no-store"},
                            {"content-type", "application/json"},
                            {"x-tessory-session-absolute-expires-at", "2030-01-31T10:00:00.000Z"},
                            {"x-tessory-session-idle-expires-at", "2030-01-08T09:59:00.000Z"},
                            {"x-tessory-session-last-seen-at", "2030-01-01T09:59:00.000Z"}};
        response.body.assign(bodies.front().begin(), bodies.front().end());
        bodies.pop_front();
        return response;
    }
};

void requireConsistent(const SessionActivity& activity) {
    if (!activity.isConsistent(activity.absoluteExpiresAt)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr std::array<int, 8> kStatuses{200, 202, 204, 401, 404, 409, 429, 503};
    auto executor = std::make_shared<BodiesExecutor>();
    executor->status = kStatuses[data[0] % kStatuses.size()];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    for (;;) {
        const auto end = rest.find('\0');
        executor->bodies.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    HTTPUserAccountService service({"https://accounts.example.com", AccountHTTPConfiguration::environment()}, executor,
                                   nullptr, [] { return platform::SwiftDate::fromUnixSeconds(1893492000.0); });
    const OpaqueCredential credential(std::string(43, 'A'));
    try {
        switch (data[1] % 3) {
        case 0: requireConsistent(service.validateSession(credential, {}).activity); break;
        case 1: requireConsistent(service.snapshot(credential, {}).activity); break;
        default: {
            const ProtectedLoginContext context(
                "ada@example.com", "fuzz", AccountEnvironment::dev2(), platform::Uuid::random(), false,
                platform::Uuid::random(), FlowVerifier::fromProtectedValue(std::string(43, 'A')),
                EmailFlow{"0f8fad5b-d9cb-469f-a165-70867728950e", {}, {}}, platform::Uuid::random());
            service.verify(context, VerificationCode("12345678"), {});
            break;
        }
        }
    } catch (const AuthenticatedOperationFailure& failure) {
        requireConsistent(failure.activity());
    } catch (const AccountError& error) {
        switch (error.errorCase()) {
        case AccountErrorCase::unavailable:
        case AccountErrorCase::unknownCommit:
        case AccountErrorCase::unauthorized:
        case AccountErrorCase::notFound:
        case AccountErrorCase::conflict:
        case AccountErrorCase::rateLimited:
        case AccountErrorCase::invalidCode:
        case AccountErrorCase::invalidEmail:
        case AccountErrorCase::selfRequest: break;
        default: std::abort();
        }
    }
    return 0;
}
