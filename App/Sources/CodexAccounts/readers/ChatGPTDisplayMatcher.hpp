#pragma once
// Whether a value the ChatGPT desktop application (or a service) shows for an
// account is complete enough to be matched: an e-mail address cut short by the
// display ("ada@exam…", "ada@example...") is not. Pure; any thread.

#include <optional>
#include <string>

namespace tessory::app::ChatGPTDisplayMatcher {

enum class Field { email, username };

// The value itself when it is complete for the field, else nothing.
// email: non-empty, already trimmed, at most 320 bytes, no control, white-space
// or line-break character, exactly one "@" with non-empty sides and a "." in
// the domain, no U+2026 and no "...". username: no rule is defined for it
// here, so nothing is ever complete.
std::optional<std::string> completeValue(const std::optional<std::string>& value, Field field);

} // namespace tessory::app::ChatGPTDisplayMatcher
