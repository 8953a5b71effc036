/*
 * Checks a parsed envelope in stages and throws at the first failure, so the order of the stages
 * decides which error a document with several faults reports. Member sets come first, because the
 * later lookups dereference what they find without a null check. Types and sizes follow, then the
 * honesty flags, and only then the comparisons with denied and canonical identities. The seven
 * identity texts are held as pointers into the tree, in the order of one table that the later
 * loops share by index.
 */
#include "TessoryAppBoundary/codec/BoundarySchemaPreflight.hpp"

#include "TessoryAppBoundary/identity/BoundaryDenylist.hpp"
#include "TessoryAppBoundary/base/BoundaryLimits.hpp"
#include "TessoryAppBoundary/base/BoundaryText.hpp"
#include "TessoryAppBoundary/identity/SyntheticRoot.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"

#include <array>
#include <string>
#include <vector>

namespace tessory::boundary {

namespace {

[[noreturn]] void fail(BoundaryErrorCategory category, BoundaryField field,
                       std::optional<std::int64_t> count = std::nullopt) {
    throw BoundaryError(category, field, count);
}

// Uses the same equivalence as StrictJSONValue::member, so a name accepted here is also found
// there. A key spelled with the Kelvin sign U+212A in place of "K", for example, matches in both.
bool isOneOf(std::string_view name, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        if (text::canonicallyEquivalent(name, key)) return true;
    }
    return false;
}

// Ties a member's JSON name to the field reported when it fails and to the scope its text is
// looked up under.
struct IdentityMember {
    std::string_view name;
    BoundaryField field;
    BoundaryDenylistScope scope;
};

// In the order the preflight examines them; the channel first and without a
// denylist scope.
constexpr std::array<IdentityMember, 7> kIdentityMembers = {{
    {"channel", BoundaryField::channel, BoundaryDenylistScope::bundleIdentifier},
    {"bundleIdentifier", BoundaryField::bundleIdentifier, BoundaryDenylistScope::bundleIdentifier},
    {"applicationSupportLabel", BoundaryField::applicationSupportLabel, BoundaryDenylistScope::applicationSupportLabel},
    {"cacheNamespace", BoundaryField::cacheNamespace, BoundaryDenylistScope::cacheNamespace},
    {"logLabel", BoundaryField::logLabel, BoundaryDenylistScope::logLabel},
    {"userDefaultsSuite", BoundaryField::userDefaultsSuite, BoundaryDenylistScope::userDefaultsSuite},
    {"reservedKeychainService", BoundaryField::reservedKeychainService, BoundaryDenylistScope::reservedKeychainService},
}};

} // namespace

// The returned reference points into the caller's tree and lasts no longer than that tree.
const StrictJSONValue::Object& BoundarySchemaPreflight::exactObject(const StrictJSONValue* value,
                                                                    std::initializer_list<std::string_view> keys) {
    const auto* members = value ? value->asObject() : nullptr;
    if (!members) fail(BoundaryErrorCategory::payloadMalformed, BoundaryField::payload);
    // All names are checked before the count, so an object with one unknown and one missing member
    // reports schemaUnknownKey.
    for (const auto& member : *members) {
        if (!isOneOf(member.name, keys)) fail(BoundaryErrorCategory::schemaUnknownKey, BoundaryField::payload);
    }
    // Names are unique and all in the set, so equal counts mean equal sets.
    if (members->size() != keys.size()) fail(BoundaryErrorCategory::payloadMalformed, BoundaryField::payload);
    return *members;
}

void BoundarySchemaPreflight::requireFalse(const StrictJSONValue* value, BoundaryField field) {
    // A null pointer means absent or not a Boolean; it must be ruled out before the flag itself is
    // read.
    const bool* flag = value ? value->asBoolean() : nullptr;
    if (!flag) fail(BoundaryErrorCategory::payloadMalformed, field);
    if (*flag) fail(BoundaryErrorCategory::honestyInvariantViolation, field);
}

void BoundarySchemaPreflight::validate(const StrictJSONValue& root) {
    exactObject(&root, {"schemaVersion", "identity", "syntheticRoot", "honesty"});

    // The lookup cannot return null after exactObject has passed. The comparison is on the literal
    // text, so 1.0 and 1e0 are refused although they equal 1 in value.
    const auto* version = root.member("schemaVersion")->numberLiteral();
    if (!version || *version != "1")
        fail(BoundaryErrorCategory::schemaUnsupportedVersion, BoundaryField::schemaVersion);

    const StrictJSONValue* identity = root.member("identity");
    exactObject(identity,
                {"channel", "bundleIdentifier", "applicationSupportLabel", "cacheNamespace", "logLabel",
                 "userDefaultsSuite", "reservedKeychainService"});
    const StrictJSONValue* syntheticRoot = root.member("syntheticRoot");
    exactObject(syntheticRoot, {"components"});
    const StrictJSONValue* honesty = root.member("honesty");
    exactObject(honesty, {"wouldWrite", "realPathResolved"});

    // Slot n belongs to kIdentityMembers[n], which puts the channel in slot 0. The pointers stay
    // valid because the tree is const and outlives this call.
    std::array<const std::string*, 7> texts{};
    for (std::size_t index = 0; index < kIdentityMembers.size(); ++index) {
        texts[index] = identity->member(kIdentityMembers[index].name)->asString();
        if (!texts[index]) fail(BoundaryErrorCategory::payloadMalformed, kIdentityMembers[index].field);
    }
    // A separate pass, so a wrong type in any identity member is reported before an excessive
    // length in another. A text of 256 bytes passes; one of 257 fails with count 257.
    for (std::size_t index = 0; index < kIdentityMembers.size(); ++index) {
        const auto bytes = static_cast<std::int64_t>(texts[index]->size());
        if (bytes > BoundaryLimits::maximumStringBytes) {
            fail(BoundaryErrorCategory::schemaLimitExceeded, kIdentityMembers[index].field, bytes);
        }
    }

    const auto* componentValues = syntheticRoot->member("components")->asArray();
    if (!componentValues) fail(BoundaryErrorCategory::payloadMalformed, BoundaryField::syntheticRoot);
    const auto componentCount = static_cast<std::int64_t>(componentValues->size());
    // One to eight components are accepted. An empty array fails with count 0 and nine components
    // with count 9.
    if (componentCount == 0 || componentCount > BoundaryLimits::maximumSyntheticRootComponents) {
        fail(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRoot, componentCount);
    }
    std::vector<std::string> components;
    components.reserve(componentValues->size());
    // Type and size are decided per component, in array order, so an overlong first component is
    // reported before a second one that is not a string.
    for (const auto& value : *componentValues) {
        const auto* component = value.asString();
        if (!component) fail(BoundaryErrorCategory::payloadMalformed, BoundaryField::syntheticRootComponent);
        const auto bytes = static_cast<std::int64_t>(component->size());
        if (bytes > BoundaryLimits::maximumSyntheticRootComponentBytes) {
            fail(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRootComponent, bytes);
        }
        // Copied because the tree is const; the collected list is handed to SyntheticRoot at the
        // end.
        components.push_back(*component);
    }

    requireFalse(honesty->member("wouldWrite"), BoundaryField::wouldWrite);
    requireFalse(honesty->member("realPathResolved"), BoundaryField::realPathResolved);

    // Starts at 1 to skip the channel, which is matched against the known channels below. Running
    // before the canonical comparison makes a denied text report identityDeniedLegacy with its own
    // field, not a general identityMismatch.
    for (std::size_t index = 1; index < kIdentityMembers.size(); ++index) {
        if (BoundaryDenylist::firstMatch(*texts[index], kIdentityMembers[index].scope)) {
            fail(BoundaryErrorCategory::identityDeniedLegacy, kIdentityMembers[index].field);
        }
    }

    const auto channel = identityChannelFromRaw(*texts[0]);
    if (!channel) fail(BoundaryErrorCategory::identityMismatch, BoundaryField::channel);
    const TessoryIdentityDescriptor canonical = TessoryIdentityDescriptor::canonical(*channel);
    // The order must follow kIdentityMembers from its second entry on, since the loop below pairs
    // the two by position.
    const std::array<const std::string*, 6> expected = {
        &canonical.bundleIdentifier, &canonical.applicationSupportLabel, &canonical.cacheNamespace,
        &canonical.logLabel,         &canonical.userDefaultsSuite,       &canonical.reservedKeychainService};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        // The shift by one skips the channel: expected[0], the bundle identifier, meets texts[1].
        // Bytes must match exactly, and a difference in any of the six is reported under the field
        // identity.
        if (*texts[index + 1] != *expected[index])
            fail(BoundaryErrorCategory::identityMismatch, BoundaryField::identity);
    }

    // Throws the root's own errors.
    SyntheticRoot checked(std::move(components));
}

} // namespace tessory::boundary
