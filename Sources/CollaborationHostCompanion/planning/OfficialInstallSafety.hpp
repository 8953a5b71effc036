#pragma once
// The input rules of the official-install planning, and its one error. Every
// text that becomes part of an install source or a command plan, and every
// key and value of the command line's JSON documents, passes one of these
// rules first: they refuse what could carry a path, shell syntax, a
// credential, account or home-folder data, a log stream or a foreign host
// into a preview. Lengths are in characters (grapheme clusters); patterns
// are ICU's, anchored. Pure functions; any thread.

#include <exception>
#include <string_view>

namespace tessory::hostcompanion {

class OfficialInstallValidationError : public std::exception {
public:
    enum class Case {
        unsupportedSource,
        unsafeValue,
        unsafeArgument,
        invalidCommandPlan,
        malformedJSON,
        oversizedInput,
        oversizedCollection,
        oversizedString,
        unknownField,
        schemaMismatch,
    };

    explicit OfficialInstallValidationError(Case errorCase) noexcept : case_(errorCase) {}
    Case errorCase() const noexcept { return case_; }
    // "unsupported_source", "unsafe_value", "invalid_argv", "invalid_action",
    // "malformed_fixture", "oversized_fixture" (three cases), "unknown_field",
    // "schema_mismatch".
    const char* what() const noexcept override;

    friend bool operator==(const OfficialInstallValidationError& a, const OfficialInstallValidationError& b) noexcept {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

class OfficialInstallSafety {
public:
    OfficialInstallSafety() = delete;

    // The one git host a git source may name.
    static constexpr std::string_view allowedGitHost = "github.com";

    static bool containsForbiddenProjectionMarker(std::string_view value);
    // Each returns or throws OfficialInstallValidationError.
    static void validatePublicValue(std::string_view value);
    static void validateIdentifier(std::string_view value);
    static void validateGitURL(std::string_view value);
    static void validateRelativeComponent(std::string_view value);
    static void validateRef(std::string_view value);
    static void validateHexDigest(std::string_view value);
    static void validateNPMPackage(std::string_view value);
    static void validateVersion(std::string_view value);
    static void validateArgvComponent(std::string_view value);

    // Helpers the parser shares: grapheme count (the byte count for text
    // that is not UTF-8), and a control character other than line feed.
    static std::size_t characters(std::string_view value);
    static bool holdsControlOtherThanLineFeed(std::string_view value);
};

} // namespace tessory::hostcompanion
