#include "TessoryAppBoundary/identity/BoundaryDenylist.hpp"

#include "TessoryAppBoundary/base/BoundaryText.hpp"

#include <array>
#include <initializer_list>

namespace tessory::boundary {

namespace {

using Scope = BoundaryDenylistScope;
using Rule = BoundaryDenylistRuleID;

constexpr std::uint32_t bit(Scope scope) noexcept { return 1u << static_cast<unsigned>(scope); }

constexpr std::uint32_t scopes(std::initializer_list<Scope> list) noexcept {
    std::uint32_t mask = 0;
    for (const auto scope : list) mask |= bit(scope);
    return mask;
}

constexpr std::uint32_t kIdentityScopes =
    scopes({Scope::bundleIdentifier, Scope::applicationSupportLabel, Scope::cacheNamespace, Scope::logLabel,
            Scope::userDefaultsSuite, Scope::reservedKeychainService});

enum class MatchKind { equals, beginsWith, token, pathComponent, caseSensitivePrefix };

struct DenylistRule {
    Rule rule;
    MatchKind kind;
    std::uint32_t scopeMask;
    // Unused places stay empty and are never compared.
    std::array<std::string_view, 5> patterns;
};

// In the order the rules are tried: the first hit wins, so the exact legacy
// bundle identifier reports D02 before the prefix rule D01, and so on.
const DenylistRule kRules[] = {
    {Rule::d02, MatchKind::equals, kIdentityScopes, {"orlenvik.brindlecap"}},
    {Rule::d03, MatchKind::equals, scopes({Scope::reservedKeychainService}), {"orlenvik.auth", "orlenvik.legacy-auth"}},
    {Rule::d04,
     MatchKind::beginsWith,
     scopes({Scope::bundleIdentifier, Scope::targetIdentifier, Scope::moduleIdentifier}),
     {"orlenvik.launcher."}},
    {Rule::d01,
     MatchKind::beginsWith,
     scopes({Scope::bundleIdentifier, Scope::userDefaultsSuite, Scope::reservedKeychainService, Scope::targetIdentifier,
             Scope::moduleIdentifier}),
     {"orlenvik."}},
    {Rule::d05,
     MatchKind::equals,
     scopes({Scope::applicationSupportLabel, Scope::logLabel, Scope::targetIdentifier, Scope::moduleIdentifier,
             Scope::productIdentity, Scope::syntheticRootComponent}),
     {"brindlecap", "brindle cap", "quintarelle"}},
    {Rule::d06,
     MatchKind::beginsWith,
     scopes({Scope::userDefaultsSuite, Scope::defaultsKey, Scope::configurationKey}),
     {"brindlecap."}},
    {Rule::d06,
     MatchKind::equals,
     scopes({Scope::userDefaultsSuite, Scope::defaultsKey, Scope::configurationKey}),
     {"brindlecapupdatefeedurl", "brindle_cap_update_feed_url"}},
    {Rule::d07, MatchKind::equals, scopes({Scope::feedRepository}), {"quillhaven/brindle-cap-release"}},
    {Rule::d08,
     MatchKind::equals,
     scopes({Scope::targetIdentifier, Scope::moduleIdentifier, Scope::productIdentity, Scope::sourceIdentifier,
             Scope::syntheticRootComponent}),
     {"tessory 2", "tessary"}},
    {Rule::d09,
     MatchKind::token,
     scopes({Scope::targetIdentifier, Scope::moduleIdentifier, Scope::productIdentity, Scope::sourceIdentifier}),
     {"relay", "gateway", "transit"}},
    {Rule::d10,
     MatchKind::caseSensitivePrefix,
     scopes({Scope::pathRoot}),
     {"/Applications/Tessory.app", "/Applications/Tessory Instances", "/Applications/Brindle Cap Instances",
      "~/Library/Application Support/BrindleCap", "~/Library/Application Support/Quintarelle"}},
    {Rule::d11,
     MatchKind::pathComponent,
     scopes({Scope::sourceIdentifier, Scope::dependencyIdentifier, Scope::pathRoot}),
     {"tessory 2", "tessary"}},
};

bool isTokenSeparator(char character) noexcept {
    switch (character) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '-':
    case '.':
    case '/':
    case '_':
    case '\\': return true;
    default: return false;
    }
}

bool isPathSeparator(char character) noexcept { return character == '/' || character == '\\'; }

// Whether a non-empty piece between separators equals one of the patterns.
template <typename IsSeparator>
bool anyPieceEquals(std::string_view text, IsSeparator isSeparator, const std::array<std::string_view, 5>& patterns) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            for (const auto pattern : patterns) {
                if (!pattern.empty() && piece == pattern) return true;
            }
        }
        start = end + 1;
    }
    return false;
}

bool hits(const DenylistRule& rule, std::string_view text, std::string_view lower) {
    switch (rule.kind) {
    case MatchKind::equals:
        for (const auto pattern : rule.patterns) {
            if (!pattern.empty() && lower == pattern) return true;
        }
        return false;
    case MatchKind::beginsWith:
        for (const auto pattern : rule.patterns) {
            if (!pattern.empty() && lower.starts_with(pattern)) return true;
        }
        return false;
    case MatchKind::caseSensitivePrefix:
        for (const auto pattern : rule.patterns) {
            if (!pattern.empty() && text.starts_with(pattern)) return true;
        }
        return false;
    case MatchKind::token: return anyPieceEquals(lower, isTokenSeparator, rule.patterns);
    case MatchKind::pathComponent: return anyPieceEquals(lower, isPathSeparator, rule.patterns);
    }
    return false;
}

} // namespace

std::string_view toRaw(BoundaryDenylistRuleID rule) noexcept {
    static constexpr std::string_view kRaw[] = {"D01", "D02", "D03", "D04", "D05", "D06",
                                                "D07", "D08", "D09", "D10", "D11"};
    return kRaw[static_cast<std::size_t>(rule)];
}

std::optional<BoundaryDenylistRuleID> denylistRuleFromRaw(std::string_view raw) noexcept {
    for (const auto rule : allDenylistRules) {
        if (toRaw(rule) == raw) return rule;
    }
    return std::nullopt;
}

std::optional<BoundaryDenylistRuleID> BoundaryDenylist::firstMatch(std::string_view text, BoundaryDenylistScope scope) {
    const std::string lower = text::lowercased(text);
    return firstMatch(text, lower, scope);
}

std::optional<BoundaryDenylistRuleID>
BoundaryDenylist::firstMatch(std::string_view text, std::string_view lowercasedText, BoundaryDenylistScope scope) {
    const std::uint32_t scopeBit = bit(scope);
    for (const auto& rule : kRules) {
        if ((rule.scopeMask & scopeBit) != 0 && hits(rule, text, lowercasedText)) return rule.rule;
    }
    return std::nullopt;
}

} // namespace tessory::boundary
