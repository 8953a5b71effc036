// Feeds arbitrary bytes as the account service's reply to one profile
// command. Only a response or a ProfileServiceFailure may come out; a
// success carries a consistent activity unless it is a recovery (which
// never carries one), and a refusal to the recovery carries none either.
//
// Input: the first byte picks the status, the second the command; the rest,
// split at the first NUL, is the body and then a Retry-After header value.

#include "FuzzRefusals.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserProfileService.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tessory;
using namespace tessory::accounthttp;
using namespace tessory::useraccounts;
namespace command = tessory::useraccounts::profilecommand;

class OneReplyExecutor final : public AccountHTTPExecuting {
public:
    AccountHTTPResponse response;
    AccountHTTPResponse execute(const platform::HttpRequest&, std::stop_token) override { return response; }
};

const platform::Uuid& fixedFlow() {
    static const auto uuid = *platform::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    return uuid;
}

ProfileCommand commandOf(std::uint8_t pick) {
    const FlowVerifier verifier = FlowVerifier::fromProtectedValue(std::string(43, 'A'));
    const auto operation = *platform::Uuid::parse("1f8fad5b-d9cb-469f-a165-70867728950e");
    switch (pick % 8) {
    case 0: return command::Details{};
    case 1: return command::Avatar{};
    case 2: return command::Activity{true};
    case 3: return command::Flow{fixedFlow()};
    case 4: return command::Commit{fixedFlow(), operation, verifier};
    case 5: return command::Reconcile{fixedFlow(), operation, verifier, operation};
    case 6: return command::PeerDetails{"qv_0123456789abcdef0123456789abcdef"};
    default: return command::Invite{"QV-ABCD-EFGH", operation};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr std::array<int, 10> kStatuses{200, 201, 400, 401, 404, 409, 413, 429, 500, 503};
    auto executor = std::make_shared<OneReplyExecutor>();
    executor->response.status = kStatuses[data[0] % kStatuses.size()];
    executor->response.headers = {{"cache-control", "no-store"},
                                  {"content-type", "application/json"},
                                  {"x-tessory-session-absolute-expires-at", "2030-01-31T10:00:00.000Z"},
                                  {"x-tessory-session-idle-expires-at", "2030-01-08T09:59:00.000Z"},
                                  {"x-tessory-session-last-seen-at", "2030-01-01T09:59:00.000Z"}};
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto split = rest.find('\0');
    const auto body = rest.substr(0, split);
    executor->response.body.assign(body.begin(), body.end());
    if (split != std::string_view::npos) executor->response.headers["retry-after"] = std::string(rest.substr(split + 1));

    const auto profileCommand = commandOf(data[1]);
    const bool recovery = profileCommand.isRecovery();
    HTTPUserProfileService service({"https://accounts.example.com", AccountHTTPConfiguration::environment()}, executor);
    const OpaqueCredential credential(std::string(43, 'A'));
    try {
        const auto answer = service.profile(profileCommand, recovery ? nullptr : &credential, {});
        if (!answers(answer.value, profileCommand)) std::abort();
        if (recovery && answer.activity) std::abort();
        if (answer.activity && !answer.activity->isConsistent(answer.activity->absoluteExpiresAt)) std::abort();
    } catch (const ProfileServiceFailure& failure) {
        if (recovery && failure.activity()) std::abort();
        if (failure.retryAfterSeconds() && (*failure.retryAfterSeconds() < 0 || *failure.retryAfterSeconds() > 86'400)) {
            std::abort();
        }
    }
    return 0;
}
