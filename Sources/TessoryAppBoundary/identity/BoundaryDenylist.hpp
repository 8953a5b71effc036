#pragma once
// The identities of the maker's earlier products and two look-alike names of
// this product, as eleven rules, each valid in a list of scopes (the kind of
// value a text is). `firstMatch` answers which rule, if any, a text hits.
//
// Matching is on the locale-independent lower-case form of the text, except
// the install-path rule, which is case-sensitive. No other normalisation: no "~"
// expansion, no "." or ".." resolution, no trimming. Pure; any thread.

#include <array>
#include <optional>
#include <string_view>

namespace tessory::boundary {

enum class BoundaryDenylistRuleID { d01, d02, d03, d04, d05, d06, d07, d08, d09, d10, d11 };

// "D01" ... "D11".
std::string_view toRaw(BoundaryDenylistRuleID rule) noexcept;
std::optional<BoundaryDenylistRuleID> denylistRuleFromRaw(std::string_view raw) noexcept;

inline constexpr std::array<BoundaryDenylistRuleID, 11> allDenylistRules = {
    BoundaryDenylistRuleID::d01, BoundaryDenylistRuleID::d02, BoundaryDenylistRuleID::d03, BoundaryDenylistRuleID::d04,
    BoundaryDenylistRuleID::d05, BoundaryDenylistRuleID::d06, BoundaryDenylistRuleID::d07, BoundaryDenylistRuleID::d08,
    BoundaryDenylistRuleID::d09, BoundaryDenylistRuleID::d10, BoundaryDenylistRuleID::d11};

enum class BoundaryDenylistScope {
    bundleIdentifier,
    applicationSupportLabel,
    cacheNamespace,
    logLabel,
    userDefaultsSuite,
    reservedKeychainService,
    targetIdentifier,
    moduleIdentifier,
    productIdentity,
    sourceIdentifier,
    dependencyIdentifier,
    syntheticRootComponent,
    defaultsKey,
    configurationKey,
    feedRepository,
    pathRoot,
};

inline constexpr std::array<BoundaryDenylistScope, 16> allDenylistScopes = {
    BoundaryDenylistScope::bundleIdentifier,     BoundaryDenylistScope::applicationSupportLabel,
    BoundaryDenylistScope::cacheNamespace,       BoundaryDenylistScope::logLabel,
    BoundaryDenylistScope::userDefaultsSuite,    BoundaryDenylistScope::reservedKeychainService,
    BoundaryDenylistScope::targetIdentifier,     BoundaryDenylistScope::moduleIdentifier,
    BoundaryDenylistScope::productIdentity,      BoundaryDenylistScope::sourceIdentifier,
    BoundaryDenylistScope::dependencyIdentifier, BoundaryDenylistScope::syntheticRootComponent,
    BoundaryDenylistScope::defaultsKey,          BoundaryDenylistScope::configurationKey,
    BoundaryDenylistScope::feedRepository,       BoundaryDenylistScope::pathRoot};

class BoundaryDenylist {
public:
    BoundaryDenylist() = delete;

    // The first rule, in the table's order, whose scopes include `scope` and
    // whose pattern `text` hits; none when no rule does. Never fails.
    static std::optional<BoundaryDenylistRuleID> firstMatch(std::string_view text, BoundaryDenylistScope scope);

    // The same answer for a text whose lower-case form the caller already has,
    // so that a scan over many scopes lowers each text once.
    static std::optional<BoundaryDenylistRuleID> firstMatch(std::string_view text, std::string_view lowercasedText,
                                                            BoundaryDenylistScope scope);
};

} // namespace tessory::boundary
