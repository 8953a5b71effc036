/*
 * Writes an envelope as canonical JSON and rebuilds one from a parsed tree. The required...
 * helpers fetch one member each and turn a missing member or a wrong type into payloadMalformed,
 * which leaves decode to deal with meaning alone. decode works down the document in a fixed order,
 * and the first failed check decides which error the caller gets. Only the channel and the root
 * are taken over from the document; the identity and the honesty flags are compared with their
 * fixed values and then dropped.
 */
#include "TessoryAppBoundary/codec/TessoryBoundaryEnvelope.hpp"

#include "TessoryAppBoundary/identity/BoundaryDenylist.hpp"
#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace tessory::boundary {

namespace {

[[noreturn]] void malformedTessoryBoundaryEnvelope() { throw BoundaryError(BoundaryErrorCategory::payloadMalformed, BoundaryField::payload); }

// Returns a reference into the tree of the document, as requiredString does, so the result must
// not outlive that document. A value that is not an object has no members and ends in the same
// error.
const StrictJSONValue& requiredMember(const StrictJSONValue& object, std::string_view name) {
    const auto* value = object.member(name);
    if (!value) malformedTessoryBoundaryEnvelope();
    return *value;
}

const std::string& requiredString(const StrictJSONValue& object, std::string_view name) {
    const auto* text = requiredMember(object, name).asString();
    if (!text) malformedTessoryBoundaryEnvelope();
    return *text;
}

bool requiredBoolean(const StrictJSONValue& object, std::string_view name) {
    const auto* flag = requiredMember(object, name).asBoolean();
    if (!flag) malformedTessoryBoundaryEnvelope();
    return *flag;
}

// Reads a number as a signed 64-bit integer the way a general JSON decoder
// does: an integral literal directly, a fraction or exponent only when its
// value is exactly integral and in range.
std::int64_t requiredInteger(const StrictJSONValue& object, std::string_view name) {
    const auto* literal = requiredMember(object, name).numberLiteral();
    if (!literal) malformedTessoryBoundaryEnvelope();
    const char* begin = literal->data();
    const char* end = begin + literal->size();
    std::int64_t integer = 0;
    // The whole literal must be consumed for this path to count. "1" and "-0" end here, but "1.0"
    // stops at the point with 1 read and "1E+2" stops at the E, so both go on to the
    // floating-point reading, which gives 1 and 100.
    const auto [integerEnd, integerError] = std::from_chars(begin, end, integer);
    if (integerError == std::errc() && integerEnd == end) return integer;
    double value = 0;
    const auto [doubleEnd, doubleError] = std::from_chars(begin, end, value);
    // The lower bound is -2^63 and is allowed; the upper one is 2^63 and is not, since it is one
    // more than the largest 64-bit integer, which a double cannot hold exactly. The range test
    // must come before the cast below, because casting a double outside the range is undefined.
    // "1.5" fails the trunc test.
    if (doubleError != std::errc() || doubleEnd != end || !std::isfinite(value) || std::trunc(value) != value ||
        value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        malformedTessoryBoundaryEnvelope();
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

TessoryBoundaryEnvelope::TessoryBoundaryEnvelope(TessoryIdentityChannel channel, SyntheticRoot syntheticRoot)
    : identity_(TessoryIdentityDescriptor::canonical(channel)), syntheticRoot_(std::move(syntheticRoot)) {}

std::string TessoryBoundaryEnvelope::encodeJSON() const {
    // The canonical writer sorts members by name at every level.
    const nlohmann::json document = {
        {"schemaVersion", schemaVersion_},
        {"identity",
         {{"channel", std::string(toRaw(identity_.channel))},
          {"bundleIdentifier", identity_.bundleIdentifier},
          {"applicationSupportLabel", identity_.applicationSupportLabel},
          {"cacheNamespace", identity_.cacheNamespace},
          {"logLabel", identity_.logLabel},
          {"userDefaultsSuite", identity_.userDefaultsSuite},
          {"reservedKeychainService", identity_.reservedKeychainService}}},
        {"syntheticRoot", {{"components", syntheticRoot_.components()}}},
        {"honesty",
         {{"wouldWrite", BoundaryHonesty::wouldWrite}, {"realPathResolved", BoundaryHonesty::realPathResolved}}},
    };
    return platform::canonicalJson(document);
}

TessoryBoundaryEnvelope TessoryBoundaryEnvelope::decode(const StrictJSONValue& document,
                                                        const BoundaryDecoderUserInfo& userInfo) {
    if (!BoundaryDecodingAuthorization::isAuthorized(userInfo)) malformedTessoryBoundaryEnvelope();
    if (!document.asObject()) malformedTessoryBoundaryEnvelope();

    // The version comes before the other members, so a document of another version is reported as
    // such even when the rest of its layout differs.
    if (requiredInteger(document, "schemaVersion") != currentSchemaVersion) {
        throw BoundaryError(BoundaryErrorCategory::schemaUnsupportedVersion, BoundaryField::schemaVersion);
    }

    const StrictJSONValue& identity = requiredMember(document, "identity");
    if (!identity.asObject()) malformedTessoryBoundaryEnvelope();
    const std::string& channelText = requiredString(identity, "channel");
    // The six strings are all fetched before one is judged, so a missing member is
    // payloadMalformed even if another text is denied. The pointers refer to the document's own
    // strings, and the position in this array is what pairs a text with its canonical counterpart
    // below.
    const std::array<std::pair<const std::string*, std::pair<BoundaryDenylistScope, BoundaryField>>, 6> texts = {{
        {&requiredString(identity, "bundleIdentifier"),
         {BoundaryDenylistScope::bundleIdentifier, BoundaryField::bundleIdentifier}},
        {&requiredString(identity, "applicationSupportLabel"),
         {BoundaryDenylistScope::applicationSupportLabel, BoundaryField::applicationSupportLabel}},
        {&requiredString(identity, "cacheNamespace"),
         {BoundaryDenylistScope::cacheNamespace, BoundaryField::cacheNamespace}},
        {&requiredString(identity, "logLabel"), {BoundaryDenylistScope::logLabel, BoundaryField::logLabel}},
        {&requiredString(identity, "userDefaultsSuite"),
         {BoundaryDenylistScope::userDefaultsSuite, BoundaryField::userDefaultsSuite}},
        {&requiredString(identity, "reservedKeychainService"),
         {BoundaryDenylistScope::reservedKeychainService, BoundaryField::reservedKeychainService}},
    }};
    // The denylist runs before the channel is resolved, so a legacy name is reported as
    // identityDeniedLegacy with its own field. After the comparison below it would be a plain
    // identityMismatch.
    for (const auto& [text, scopeAndField] : texts) {
        if (BoundaryDenylist::firstMatch(*text, scopeAndField.first)) {
            throw BoundaryError(BoundaryErrorCategory::identityDeniedLegacy, scopeAndField.second);
        }
    }
    const auto channel = identityChannelFromRaw(channelText);
    if (!channel) throw BoundaryError(BoundaryErrorCategory::identityMismatch, BoundaryField::channel);
    const auto& canonical = TessoryIdentityDescriptor::canonical(*channel);
    // Same order as texts: the loop compares by index, so a new entry or a swap must be made in
    // both arrays.
    const std::array<const std::string*, 6> expected = {
        &canonical.bundleIdentifier, &canonical.applicationSupportLabel, &canonical.cacheNamespace,
        &canonical.logLabel,         &canonical.userDefaultsSuite,       &canonical.reservedKeychainService};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        if (*texts[index].first != *expected[index]) {
            throw BoundaryError(BoundaryErrorCategory::identityMismatch, BoundaryField::identity);
        }
    }

    const StrictJSONValue& root = requiredMember(document, "syntheticRoot");
    if (!root.asObject()) malformedTessoryBoundaryEnvelope();
    const auto* componentValues = requiredMember(root, "components").asArray();
    if (!componentValues) malformedTessoryBoundaryEnvelope();
    std::vector<std::string> components;
    components.reserve(componentValues->size());
    for (const auto& value : *componentValues) {
        const auto* component = value.asString();
        if (!component) malformedTessoryBoundaryEnvelope();
        components.push_back(*component);
    }
    // The root's own rules are applied by this constructor, not by the loop above, which checks
    // only that the components are strings.
    SyntheticRoot syntheticRoot(std::move(components));

    const StrictJSONValue& honesty = requiredMember(document, "honesty");
    if (!honesty.asObject()) malformedTessoryBoundaryEnvelope();
    if (requiredBoolean(honesty, "wouldWrite")) {
        throw BoundaryError(BoundaryErrorCategory::honestyInvariantViolation, BoundaryField::wouldWrite);
    }
    if (requiredBoolean(honesty, "realPathResolved")) {
        throw BoundaryError(BoundaryErrorCategory::honestyInvariantViolation, BoundaryField::realPathResolved);
    }

    // The constructor looks the identity up again from the channel. Nothing is lost by that,
    // because the six texts were just found equal to the canonical ones.
    return TessoryBoundaryEnvelope(*channel, std::move(syntheticRoot));
}

} // namespace tessory::boundary
