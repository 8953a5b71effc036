#include "TessoryDevelopmentHandoff/records/DEV2HostGrant.hpp"

#include "TessoryDevelopmentHandoff/records/HostWireRules.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessory::dev2 {
namespace {

[[noreturn]] void refuseGrantMember() { throw HostWireError(HostWireErrorCase::invalidData); }

// A decimal counter from 1 to 2^53 - 1 without leading zeros.
bool isCounter(std::string_view text) {
    if (text.empty() || text.size() > 16 || text.front() == '0') return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::stoull(std::string(text)) <= 9'007'199'254'740'991ULL;
}

constexpr std::array<std::string_view, 6> kGrantStates = {"reserved", "offered",  "accepted",
                                                          "declined", "revoked", "expired"};

} // namespace

std::string DEV2HostGrant::text(const char* key) const {
    const auto found = object_.is_object() ? object_.find(key) : object_.end();
    return found != object_.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string DEV2HostGrant::contextText(const char* key) const {
    const auto context = object_.is_object() ? object_.find("context") : object_.end();
    if (context == object_.end() || !context->is_object()) return {};
    const auto found = context->find(key);
    return found != context->end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::string> DEV2HostGrant::envelopeHash() const {
    if (!object_.is_object() || !object_.contains("envelopeHash")) return std::nullopt;
    return text("envelopeHash");
}

void DEV2HostGrant::validate() const {
    if (!object_.is_object() || !object_.contains("context") || !object_.at("context").is_object()) {
        refuseGrantMember();
    }
    HostWire::uuid(grantID());
    HostWire::uuid(recipientUserID());
    HostWire::uuid(recipientDeviceID());
    if (!isCounter(grantEpoch()) || !isCounter(currentGrantEpoch())) refuseGrantMember();
    HostWire::time(notAfter());
    if (std::find(kGrantStates.begin(), kGrantStates.end(), state()) == kGrantStates.end()) refuseGrantMember();
    if (const auto hash = envelopeHash()) HostWire::hash(*hash);
}

} // namespace tessory::dev2
