#pragma once
// The vocabulary of account and session evidence from the official host: what
// the host offers, where evidence came from, how confident it is, whether a
// subject is active, and the one error of the evidence contracts. Also the
// text rules every account record of the integration shares: the safe label,
// the trimming set, and the fail-closed diagnostic code.
//
// Pure values and functions; any thread.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <string>
#include <string_view>

namespace tessory::codexintegration {

enum class CodexAccountSessionCapability {
    notObserved,
    readOnlyAvailable,
    switchingRequiresConfirmation,
    switchingUnsupported,
    unavailable,
    degraded,
};
enum class CodexAccountSessionEvidenceSource {
    officialAppServerAccountRead,
    officialAppServerAccountUpdated,
    identityOnly,
    syntheticFixture,
    none,
};
enum class CodexEvidenceConfidence { none, low, medium, high };
enum class CodexObservedActiveState { active, inactive, unknown };
enum class CodexAccountSessionContractErrorCase { invalidSafeMetadata };

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexAccountSessionCapability> {
    using Capability = codexintegration::CodexAccountSessionCapability;
    static constexpr std::array<std::pair<Capability, std::string_view>, 6> entries{{
        {Capability::notObserved, "not_observed"},
        {Capability::readOnlyAvailable, "read_only_available"},
        {Capability::switchingRequiresConfirmation, "switching_requires_confirmation"},
        {Capability::switchingUnsupported, "switching_unsupported"},
        {Capability::unavailable, "unavailable"},
        {Capability::degraded, "degraded"},
    }};
};
template <>
struct RawValueTable<codexintegration::CodexAccountSessionEvidenceSource> {
    using Source = codexintegration::CodexAccountSessionEvidenceSource;
    static constexpr std::array<std::pair<Source, std::string_view>, 5> entries{{
        {Source::officialAppServerAccountRead, "official_app_server_account_read"},
        {Source::officialAppServerAccountUpdated, "official_app_server_account_updated"},
        {Source::identityOnly, "identity_only"},
        {Source::syntheticFixture, "synthetic_fixture"},
        {Source::none, "none"},
    }};
};
template <>
struct RawValueTable<codexintegration::CodexEvidenceConfidence> {
    using Confidence = codexintegration::CodexEvidenceConfidence;
    static constexpr std::array<std::pair<Confidence, std::string_view>, 4> entries{{
        {Confidence::none, "none"},
        {Confidence::low, "low"},
        {Confidence::medium, "medium"},
        {Confidence::high, "high"},
    }};
};
template <>
struct RawValueTable<codexintegration::CodexObservedActiveState> {
    using State = codexintegration::CodexObservedActiveState;
    static constexpr std::array<std::pair<State, std::string_view>, 3> entries{{
        {State::active, "active"},
        {State::inactive, "inactive"},
        {State::unknown, "unknown"},
    }};
};
template <>
struct RawValueTable<codexintegration::CodexAccountSessionContractErrorCase> {
    static constexpr std::array<std::pair<codexintegration::CodexAccountSessionContractErrorCase, std::string_view>, 1>
        entries{{
            {codexintegration::CodexAccountSessionContractErrorCase::invalidSafeMetadata, "invalid_safe_metadata"},
        }};
};

} // namespace tessory::platform

namespace tessory::codexintegration {

// Thrown by the evidence constructors; what() is the raw value.
class CodexAccountSessionContractError : public platform::CaseError<CodexAccountSessionContractErrorCase> {
public:
    using Case = CodexAccountSessionContractErrorCase;
    using CaseError::CaseError;
    static CodexAccountSessionContractError invalidSafeMetadata() {
        return CodexAccountSessionContractError(Case::invalidSafeMetadata);
    }
};

namespace CodexSafeText {

inline constexpr std::size_t maximumLabelBytes = 96;

// Whitespace and line ends (general category Z, tab to carriage return, next
// line) removed from both ends. Invalid UTF-8 is returned unchanged.
std::string_view trimmed(std::string_view text);

// 1 to 96 UTF-8 bytes, no "@", "/" or "\", and, lower-cased, none of "token",
// "cookie", "password", "secret". Applied to the text as given.
bool isSafeLabel(std::string_view label);

// Lower-cased (ASCII; the texts this is asked of are ASCII) contains any of
// the fragments.
bool containsForbiddenFragment(std::string_view asciiText, std::initializer_list<std::string_view> fragments);

// Only ASCII letters, digits, "-", "." and "_" kept, in order; "unknown" when
// nothing is left; at most 64 characters.
std::string safeDiagnostic(std::string_view code);

} // namespace CodexSafeText

} // namespace tessory::codexintegration
