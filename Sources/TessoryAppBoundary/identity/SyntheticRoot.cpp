/*
 * Checks the components of a synthetic root when it is constructed and joins them into a display
 * label. The constructor takes ownership of the list and validates it once; a violation throws, so
 * no object with unchecked components comes into being and the label needs no checks of its own.
 */
#include "TessoryAppBoundary/identity/SyntheticRoot.hpp"

#include "TessoryAppBoundary/identity/BoundaryDenylist.hpp"
#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/base/BoundaryLimits.hpp"
#include "TessoryAppBoundary/base/BoundaryText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::boundary {

namespace {

// Compared after lower-casing, as whole tokens between ".", "_" and "-".
constexpr std::array<std::string_view, 18> kSensitiveWords = {
    "auth",   "credential", "credentials", "cookie",  "cookies",  "token",   "tokens",   "password", "passwd",
    "secret", "secrets",    "keychain",    "account", "accounts", "profile", "profiles", "session",  "sessions"};

// Explicit ranges keep the answer independent of the locale and false for bytes outside ASCII,
// which character-class functions do not promise.
bool isAsciiLetterOrDigit(char character) noexcept {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9');
}

bool followsGrammar(std::string_view component) noexcept {
    if (component.empty() || !isAsciiLetterOrDigit(component.front())) return false;
    for (const char character : component) {
        if (!isAsciiLetterOrDigit(character) && character != '-' && character != '.' && character != '_') return false;
    }
    return true;
}

// Splits the lower-cased text at ".", "_" and "-" and compares whole pieces: "My-Token.v1" gives
// "my", "token", "v1" and matches, while "tokenizer" is one piece and does not.
bool holdsSensitiveMarker(std::string_view component) {
    const std::string lower = text::lowercased(component);
    if (lower == "auth.json") return true;
    std::size_t start = 0;
    // A start equal to the size is allowed: after "a-" it yields one empty piece, which is
    // skipped, and the next start lies beyond the size and ends the loop.
    while (start <= lower.size()) {
        std::size_t end = start;
        while (end < lower.size() && lower[end] != '.' && lower[end] != '_' && lower[end] != '-') ++end;
        const std::string_view piece = std::string_view(lower).substr(start, end - start);
        if (!piece.empty()) {
            for (const auto word : kSensitiveWords) {
                if (piece == word) return true;
            }
        }
        start = end + 1;
    }
    return false;
}

// The order of the checks decides which error a component with several faults reports, so
// reordering them changes what callers see.
void validate(const std::vector<std::string>& components) {
    const auto count = static_cast<std::int64_t>(components.size());
    if (count == 0 || count > BoundaryLimits::maximumSyntheticRootComponents) {
        throw BoundaryError(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRoot, count);
    }
    for (const auto& component : components) {
        const auto bytes = static_cast<std::int64_t>(component.size());
        if (bytes == 0) {
            throw BoundaryError(BoundaryErrorCategory::syntheticRootInvalidGrammar,
                                BoundaryField::syntheticRootComponent);
        }
        if (bytes > BoundaryLimits::maximumSyntheticRootComponentBytes) {
            throw BoundaryError(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRootComponent,
                                bytes);
        }
        // Runs ahead of the grammar check, so a denied identity that also breaks the grammar is
        // reported as denied.
        if (BoundaryDenylist::firstMatch(component, BoundaryDenylistScope::syntheticRootComponent)) {
            throw BoundaryError(BoundaryErrorCategory::identityDeniedLegacy, BoundaryField::syntheticRootComponent);
        }
        // The grammar check looks at single characters and would accept "a..b"; the separate
        // search rejects it.
        if (!followsGrammar(component) || component.find("..") != std::string::npos) {
            throw BoundaryError(BoundaryErrorCategory::syntheticRootInvalidGrammar,
                                BoundaryField::syntheticRootComponent);
        }
        if (holdsSensitiveMarker(component)) {
            throw BoundaryError(BoundaryErrorCategory::syntheticRootSensitiveMarker,
                                BoundaryField::syntheticRootComponent);
        }
    }
}

} // namespace

SyntheticRoot::SyntheticRoot(std::vector<std::string> components) : components_(std::move(components)) {
    validate(components_);
}

const SyntheticRoot& SyntheticRoot::projectionFixture() {
    // Built on the first call, with thread-safe initialisation, and passed through the same
    // validation as other roots.
    static const SyntheticRoot root({"fixture", "projection"});
    return root;
}

std::string SyntheticRoot::displayLabel() const {
    std::string label = "synthetic://";
    for (std::size_t index = 0; index < components_.size(); ++index) {
        if (index > 0) label.push_back('/');
        label += components_[index];
    }
    return label;
}

} // namespace tessory::boundary
