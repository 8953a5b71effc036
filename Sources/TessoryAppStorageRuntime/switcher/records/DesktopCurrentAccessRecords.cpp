#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Json = nlohmann::json;

constexpr std::string_view kAuthClaim = "https://api.openai.com/auth";
constexpr std::string_view kProfileClaim = "https://api.openai.com/profile";
constexpr double kLastRepresentableSecond = 253'402'300'799.0;
constexpr std::int64_t kExpiryBound = 253'402'300'800;

[[noreturn]] void invalid() { throw DesktopSwitchError(Code::invalidGrant); }

bool isWhitespace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

bool isBase64UrlCharacter(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '_';
}

double seconds(platform::WallTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

// A JSON text of any kind (fragments allowed), or nothing.
std::optional<Json> fragment(std::string_view text) {
    try {
        return platform::parseStrictJson(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool stringOrNull(const std::map<std::string, std::string>& members, std::string_view key) {
    const auto found = members.find(std::string(key));
    if (found == members.end()) return true;
    const auto value = fragment(found->second);
    return value && (value->is_string() || value->is_null());
}

// A claim that must be an object without repeated members; null counts as
// empty. Nothing when the claim is malformed; an empty map when absent.
std::optional<std::map<std::string, std::string>> nestedObject(const std::map<std::string, std::string>& members,
                                                               std::string_view key) {
    const auto found = members.find(std::string(key));
    if (found == members.end()) return std::map<std::string, std::string>{};
    const auto value = fragment(found->second);
    if (!value) return std::nullopt;
    if (value->is_null()) return std::map<std::string, std::string>{};
    return DesktopCurrentAccessTokens::members(found->second);
}

} // namespace

std::optional<std::string> DesktopCurrentAccessTokens::payload(std::string_view token) {
    const std::size_t first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view middle = token.substr(first + 1, second - first - 1);
    if (first == 0 || middle.empty() || second + 1 == token.size()) return std::nullopt;
    for (const char byte : middle) {
        if (!isBase64UrlCharacter(byte)) return std::nullopt;
    }
    if (middle.size() % 4 == 1) return std::nullopt;
    std::string standard(middle);
    for (char& byte : standard) {
        if (byte == '-') byte = '+';
        if (byte == '_') byte = '/';
    }
    while (standard.size() % 4 != 0) standard.push_back('=');
    const auto decoded = platform::tryBase64Decode(standard);
    if (!decoded) return std::nullopt;
    std::string text = platform::toString(*decoded);
    if (!platform::isValidUtf8(text) || text.find('\0') != std::string::npos) return std::nullopt;
    const std::size_t start = text.find_first_not_of(" \t\n\r");
    if (start == std::string::npos || text[start] != '{') return std::nullopt;
    const auto parsed = fragment(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    if (platform::base64UrlEncode(*decoded, platform::Base64Padding::unpadded) != middle) return std::nullopt;
    return text;
}

std::optional<std::map<std::string, std::string>> DesktopCurrentAccessTokens::members(std::string_view object) {
    const auto parsed = fragment(object);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    std::map<std::string, std::string> result;
    std::size_t position = 0;
    const auto skip = [&] {
        while (position < object.size() && isWhitespace(object[position])) ++position;
    };
    // From an opening quote to just past its closing quote.
    const auto skipString = [&] {
        ++position;
        while (position < object.size() && object[position] != '"') position += object[position] == '\\' ? 2 : 1;
        if (position >= object.size()) return false;
        ++position;
        return true;
    };
    skip();
    if (position >= object.size() || object[position] != '{') return std::nullopt;
    ++position;
    while (true) {
        skip();
        if (position >= object.size()) return std::nullopt;
        if (object[position] == '}') return result;
        if (object[position] != '"') return std::nullopt;
        const std::size_t keyStart = position;
        if (!skipString()) return std::nullopt;
        const auto key = fragment(object.substr(keyStart, position - keyStart));
        if (!key || !key->is_string()) return std::nullopt;
        const std::string name = key->get<std::string>();
        if (result.contains(name)) return std::nullopt;
        skip();
        if (position >= object.size() || object[position] != ':') return std::nullopt;
        ++position;
        skip();
        const std::size_t valueStart = position;
        int depth = 0;
        while (position < object.size()) {
            const char byte = object[position];
            if (byte == '"') {
                if (!skipString()) return std::nullopt;
                continue;
            }
            if (depth == 0 && (byte == ',' || byte == '}')) break;
            if (byte == '[' || byte == '{') ++depth;
            if (byte == ']' || byte == '}') --depth;
            ++position;
        }
        std::size_t valueEnd = position;
        while (valueEnd > valueStart && isWhitespace(object[valueEnd - 1])) --valueEnd;
        if (valueEnd == valueStart) return std::nullopt;
        result.emplace(name, std::string(object.substr(valueStart, valueEnd - valueStart)));
        if (position >= object.size()) return std::nullopt;
        if (object[position] == '}') return result;
        ++position; // ","
    }
}

bool DesktopCurrentAccessTokens::identityClaimsValid(std::string_view payload) {
    const auto claims = members(payload);
    if (!claims || !stringOrNull(*claims, "email")) return false;
    const auto profile = nestedObject(*claims, kProfileClaim);
    if (!profile || !stringOrNull(*profile, "email")) return false;
    const auto auth = nestedObject(*claims, kAuthClaim);
    if (!auth) return false;
    for (const auto* key : {"chatgpt_plan_type", "chatgpt_user_id", "user_id", "chatgpt_account_id"}) {
        if (!stringOrNull(*auth, key)) return false;
    }
    if (const auto fedramp = auth->find("chatgpt_account_is_fedramp"); fedramp != auth->end()) {
        const auto value = fragment(fedramp->second);
        if (!value || !value->is_boolean()) return false;
    }
    return true;
}

std::optional<std::int64_t> DesktopCurrentAccessTokens::expiry(std::string_view payload) {
    const auto claims = members(payload);
    if (!claims) return std::nullopt;
    const auto found = claims->find("exp");
    if (found == claims->end() || found->second.empty()) return std::nullopt;
    const std::string& text = found->second;
    for (const char byte : text) {
        if (byte < '0' || byte > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value >= kExpiryBound) return std::nullopt;
    return value;
}

platform::Bytes DesktopCurrentAccessTarget::authData(platform::WallTime now, bool allowOwnedSelectedWorkspace) const {
    if (!lastRefreshAt) invalid();
    const double refreshed = seconds(*lastRefreshAt);
    if (!std::isfinite(refreshed) || refreshed < 0 || refreshed > kLastRepresentableSecond) invalid();
    if (*lastRefreshAt > now + std::chrono::seconds(60)) invalid();

    const auto identity = DesktopCurrentAccessTokens::payload(grant.idToken);
    if (!identity || !DesktopCurrentAccessTokens::identityClaimsValid(*identity)) invalid();
    const auto access = DesktopCurrentAccessTokens::payload(grant.accessToken);
    if (!access) invalid();
    const auto expires = DesktopCurrentAccessTokens::expiry(*access);
    if (!expires) invalid();
    if (static_cast<double>(*expires) - seconds(now) < 600) throw DesktopSwitchError(Code::expiredGrant);

    // Written once with its refresh time, never parsed back from a first copy.
    return grant.authData(
        now, true, allowOwnedSelectedWorkspace,
        platform::formatIso8601(std::chrono::time_point_cast<platform::SystemTime::duration>(*lastRefreshAt),
                                platform::Iso8601Fraction::milliseconds));
}

void DesktopCurrentAccessProof::check(platform::WallTime now, std::chrono::nanoseconds uptime,
                                      std::chrono::nanoseconds tolerance) const {
    const auto refuse = [] { throw DesktopSwitchError(Code::expiredGrant); };
    const double elapsed = std::chrono::duration<double>(uptime).count() - intentStartedUptime;
    if (!std::isfinite(elapsed) || elapsed < 0 || elapsed > 60) refuse();
    if (now < intentStartedAt || now < verifiedAt) refuse();
    if (!(now < validUntil) || !(validUntil > verifiedAt) || validUntil > verifiedAt + std::chrono::seconds(120)) {
        refuse();
    }
    const double wallElapsed = seconds(now) - seconds(intentStartedAt);
    if (std::abs(wallElapsed - elapsed) > std::chrono::duration<double>(tolerance).count()) refuse();
    if (accessExpiresAt < now + std::chrono::seconds(600)) refuse();
}

Json DesktopCurrentAccessSnapshot::encodeJson() const {
    return Json{{"operation", operation.encodeJson()},
                {"stage", std::string(platform::toRaw(stage))},
                {"targetDigest", targetDigest},
                {"descriptor", descriptor}};
}

DesktopCurrentAccessSnapshot DesktopCurrentAccessSnapshot::decodeJson(const Json& value) {
    auto object = platform::JsonValueReader(value).object();
    DesktopCurrentAccessSnapshot snapshot;
    snapshot.operation = DesktopReplacementOperation::decodeJson(object.required("operation").json());
    const auto stageValue = object.required("stage");
    const auto stage = platform::fromRaw<Stage>(stageValue.stringRef());
    if (!stage) stageValue.fail(platform::JsonReadErrorCategory::invalidValue);
    snapshot.stage = *stage;
    snapshot.targetDigest = object.required("targetDigest").readString();
    snapshot.descriptor = object.required("descriptor").readString();
    return snapshot;
}

} // namespace tessory::storage
