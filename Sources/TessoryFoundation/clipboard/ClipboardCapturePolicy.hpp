#pragma once
// What clipboard capture accepts: the pasteboard types that may be read, the
// largest text, and a stable read. Pure; thread-safe.
//
// Types are the names the desktop's clipboard offers (MIME types and the X11
// target names). A pasteboard that carries a concealed or transient marker,
// including the password managers' "x-kde-passwordManagerHint" (offered only
// when its value is "secret"), is never captured, whatever else it carries;
// one that carries copied files is refused even when it also carries text.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::foundation {

enum class ClipboardCaptureRejectionCase { empty, tooLarge, sensitive, unsupported, changed, paused, permission, unverifiedSession };

} // namespace tessory::foundation

template <>
struct tessory::platform::RawValueTable<tessory::foundation::ClipboardCaptureRejectionCase> {
    using Code = foundation::ClipboardCaptureRejectionCase;
    static constexpr std::array<std::pair<Code, std::string_view>, 8> entries{{
        {Code::empty, "empty"},
        {Code::tooLarge, "tooLarge"},
        {Code::sensitive, "sensitive"},
        {Code::unsupported, "unsupported"},
        {Code::changed, "changed"},
        {Code::paused, "paused"},
        {Code::permission, "permission"},
        {Code::unverifiedSession, "unverifiedSession"},
    }};
};

namespace tessory::foundation {

class ClipboardCaptureRejection : public platform::CaseError<ClipboardCaptureRejectionCase, std::runtime_error> {
public:
    explicit ClipboardCaptureRejection(Case code);
};

inline std::string_view toString(ClipboardCaptureRejection::Case code) noexcept { return platform::toRaw(code); }

class ClipboardCapturePolicy {
public:
    static constexpr std::size_t kMaximumTextBytes = 1'048'576;
    // No limit on the whole history.
    static constexpr std::int64_t kDefaultBudgetBytes = INT64_MAX;

    // The marker a password manager sets, with the value "secret", on a copy
    // that must stay out of every history.
    static constexpr std::string_view kPasswordManagerHintType = "x-kde-passwordManagerHint";
    // Plain text, in the order a reader prefers them.
    static constexpr std::array<std::string_view, 3> kPlainTextTypes{"text/plain;charset=utf-8", "UTF8_STRING",
                                                                     "text/plain"};
    // A link offered as a URL of its own.
    static constexpr std::string_view kURLType = "text/x-moz-url";

    // The concealed and transient markers: any of them refuses a capture.
    static const std::set<std::string, std::less<>>& excludedTypes();
    // Types that say the pasteboard holds copied files.
    static const std::set<std::string, std::less<>>& fileTypes();

    // Throws sensitive when an excluded type is present; otherwise accepts a
    // set without file types that holds a plain-text or the URL type, and
    // throws unsupported for everything else (the empty set included).
    static void validateTypes(const std::set<std::string, std::less<>>& types);
    // Throws ClipboardCaptureRejection: empty, or tooLarge above 1,048,576
    // bytes (exactly that many pass).
    static void validateText(std::string_view text);
    // Throws changed when the change counts before and after the read differ.
    static void validateStableSnapshot(std::int64_t before, std::int64_t after);
};

} // namespace tessory::foundation
