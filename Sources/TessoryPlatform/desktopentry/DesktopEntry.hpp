#pragma once
// A freedesktop.org desktop entry ("*.desktop"): its "[Desktop Entry]" group
// and the program its Exec key names.
//
// Reading (readDesktopEntryFile) opens the name with O_RDONLY|O_NOFOLLOW|
// O_NONBLOCK|O_CLOEXEC|O_NOCTTY, so a link, a FIFO or a device is never
// followed into or waited on; the descriptor must be a regular file of at most
// kMaximumDesktopEntryBytes, and the bytes read must be that whole file.
//
// Parsing (parseDesktopEntry) is strict where a lenient reading could run the
// wrong program: the text must be UTF-8 without NUL; the first group must be
// "Desktop Entry"; a group or a key repeated inside its group is refused; a
// line that is neither blank, a comment, a group header nor "key=value" is
// refused. Only the first group's entries are kept: other groups (actions)
// are never launched from here.
//
// Exec (execArguments) follows the desktop entry format's quoting exactly and
// never involves a shell: the general string escapes are decoded first, then
// the value is split at unquoted spaces, double-quoted arguments take the four
// escapes \" \` \$ and \\ (a backslash before the quote, backtick, dollar or
// backslash), and every field code (%f %F %u %U %i %c %k and the deprecated
// %d %D %n %N %v %m) is removed, an argument made only of one dropped whole;
// "%%" is a literal "%". An unknown field code, an unterminated quote, a
// stray backslash outside quotes or an empty result is refused.
//
// Errors never hold the file's name or its text. Thread-safe: no shared state.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

inline constexpr std::size_t kMaximumDesktopEntryBytes = 131'072;

enum class DesktopEntryErrorCase {
    notRegularFile,
    tooLarge,
    unreadable,
    invalidEncoding,
    malformedLine,
    missingDesktopEntryGroup,
    duplicateGroup,
    duplicateKey,
    invalidExec,
};

template <>
struct RawValueTable<DesktopEntryErrorCase> {
    static constexpr std::array<std::pair<DesktopEntryErrorCase, std::string_view>, 9> entries{{
        {DesktopEntryErrorCase::notRegularFile, "not_regular_file"},
        {DesktopEntryErrorCase::tooLarge, "too_large"},
        {DesktopEntryErrorCase::unreadable, "unreadable"},
        {DesktopEntryErrorCase::invalidEncoding, "invalid_encoding"},
        {DesktopEntryErrorCase::malformedLine, "malformed_line"},
        {DesktopEntryErrorCase::missingDesktopEntryGroup, "missing_desktop_entry_group"},
        {DesktopEntryErrorCase::duplicateGroup, "duplicate_group"},
        {DesktopEntryErrorCase::duplicateKey, "duplicate_key"},
        {DesktopEntryErrorCase::invalidExec, "invalid_exec"},
    }};
};

class DesktopEntryError : public CaseError<DesktopEntryErrorCase> {
public:
    using CaseError::CaseError;
};

class DesktopEntry {
public:
    // The raw value of a key of the "[Desktop Entry]" group, exactly as
    // written after "=" (locale variants are their own keys: "Name[de]").
    std::optional<std::string> rawValue(std::string_view key) const;
    // A string value with the general escapes decoded (\s \n \t \r \\); any
    // other escape is kept as written.
    std::optional<std::string> stringValue(std::string_view key) const;
    // "true" is true; anything else, or no key, is false.
    bool booleanValue(std::string_view key) const;

    // The program and its arguments from Exec (see above); nothing when the
    // entry has no Exec key. Throws DesktopEntryError(invalidExec).
    std::optional<std::vector<std::string>> execArguments() const;

    const std::map<std::string, std::string, std::less<>>& entries() const noexcept { return entries_; }

private:
    friend DesktopEntry parseDesktopEntry(std::string_view text);
    std::map<std::string, std::string, std::less<>> entries_;
};

// Throws DesktopEntryError.
DesktopEntry parseDesktopEntry(std::string_view text);

// Nothing when the name does not exist. Throws DesktopEntryError
// (notRegularFile for a link or anything but a regular file, tooLarge,
// unreadable) and the parse errors.
std::optional<DesktopEntry> readDesktopEntryFile(const std::filesystem::path& path);

// Decodes the general string escapes of a value (others stay as written).
// Throws DesktopEntryError(malformedLine) for a trailing "\".
std::string unescapeDesktopEntryString(std::string_view raw);

// Splits an unescaped Exec value as described above. Throws
// DesktopEntryError(invalidExec).
std::vector<std::string> splitDesktopEntryExec(std::string_view unescaped);

} // namespace tessory::platform
