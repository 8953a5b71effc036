#pragma once
// The text check of clipboard capture that the history store also applies:
// a text must not be empty and must fit in 1 MiB of UTF-8. Pure; thread-safe.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace tessory::foundation {

class ClipboardCaptureRejection : public std::runtime_error {
public:
    enum class Code { empty, tooLarge };

    explicit ClipboardCaptureRejection(Code code);
    Code errorCase() const noexcept { return code_; }

private:
    Code code_;
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::ClipboardCaptureRejection::Code> {
    static constexpr std::array<std::pair<foundation::ClipboardCaptureRejection::Code, std::string_view>, 2> entries{{
        {foundation::ClipboardCaptureRejection::Code::empty, "empty"},
        {foundation::ClipboardCaptureRejection::Code::tooLarge, "tooLarge"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

inline std::string_view toString(ClipboardCaptureRejection::Code code) noexcept { return platform::toRaw(code); }

class ClipboardCapturePolicy {
public:
    static constexpr std::size_t kMaximumTextBytes = 1'048'576;

    // Throws ClipboardCaptureRejection: empty, or tooLarge above 1,048,576
    // bytes (exactly that many pass).
    static void validateText(std::string_view text);
};

} // namespace tessory::foundation
