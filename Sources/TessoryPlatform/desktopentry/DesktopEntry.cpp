/*
 * Turns the text of a desktop entry into a key table, and its Exec value into an argument list.
 * readDesktopEntryFile() checks and reads the file, then hands the bytes to parseDesktopEntry(),
 * which fills entries_ as a friend of DesktopEntry. Values are stored undecoded; stringValue() and
 * execArguments() decode them on request, so a bad escape surfaces there and not while parsing.
 * Exec passes through two layers in a fixed order, the general escapes first and the quoting rules
 * second.
 */
#include "TessoryPlatform/desktopentry/DesktopEntry.hpp"

#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

namespace tessory::platform {
namespace {

constexpr std::string_view kDesktopEntryGroup = "Desktop Entry";

[[noreturn]] void fail(DesktopEntryErrorCase errorCase) { throw DesktopEntryError(errorCase); }

bool isKeyCharacter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "Key" or "Key[locale]"; the locale part is kept as written.
bool isValidKey(std::string_view key) noexcept {
    if (key.empty()) return false;
    std::size_t end = key.size();
    const std::size_t open = key.find('[');
    if (open != std::string_view::npos) {
        // The last test refuses an empty locale: "Name[]" has open = 4 and size 6, so 4 + 2 >= 6,
        // while "Name[d]" with size 7 passes.
        if (key.back() != ']' || open == 0 || open + 2 >= key.size()) return false;
        for (char c : key.substr(open + 1, key.size() - open - 2)) {
            // The cast keeps UTF-8 bytes above 0x7F acceptable; where char is signed they would be
            // negative and count as below 0x21.
            if (c == '[' || c == ']' || c == '=' || static_cast<unsigned char>(c) < 0x21) return false;
        }
        // Only the part before the bracket is held to the strict key alphabet below.
        end = open;
    }
    for (std::size_t index = 0; index < end; ++index) {
        if (!isKeyCharacter(key[index])) return false;
    }
    return true;
}

std::string_view trimBlanks(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "%%" is not listed because the splitter handles it before asking here; a code that gives false
// makes the splitter refuse the whole value.
bool isDroppedFieldCode(char code) noexcept {
    switch (code) {
    case 'f': case 'F': case 'u': case 'U': case 'i': case 'c': case 'k':
    case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<std::string> DesktopEntry::rawValue(std::string_view key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> DesktopEntry::stringValue(std::string_view key) const {
    const auto raw = rawValue(key);
    if (!raw) return std::nullopt;
    return unescapeDesktopEntryString(*raw);
}

bool DesktopEntry::booleanValue(std::string_view key) const {
    const auto raw = rawValue(key);
    return raw && *raw == "true";
}

std::optional<std::vector<std::string>> DesktopEntry::execArguments() const {
    const auto raw = rawValue("Exec");
    if (!raw) return std::nullopt;
    std::string unescaped;
    // The decoder reports a trailing backslash as malformedLine; it is translated here so that
    // callers see invalidExec for every defect of an Exec value.
    try {
        unescaped = unescapeDesktopEntryString(*raw);
    } catch (const DesktopEntryError&) {
        fail(DesktopEntryErrorCase::invalidExec);
    }
    return splitDesktopEntryExec(unescaped);
}

std::string unescapeDesktopEntryString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t index = 0; index < raw.size(); ++index) {
        const char c = raw[index];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // is refused.
        if (++index == raw.size()) fail(DesktopEntryErrorCase::malformedLine);
        switch (raw[index]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        // Any other escape stays as written, for the Exec quoting rules
        // (\" \` \$ inside quotes) to read.
        default:
            out.push_back('\\');
            out.push_back(raw[index]);
        }
    }
    return out;
}

// Walks the text once with two states, inside and outside double quotes. Quotes do not end an
// argument, so a"b c"d becomes the single argument ab cd. The input must already have its general
// escapes decoded: a literal backslash inside quotes is written as four in the file, arrives here
// as two and ends up as one.
std::vector<std::string> splitDesktopEntryExec(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    // An argument that held anything but field codes, even an empty quoted "".
    bool keepCurrent = false;

    const auto finish = [&] {
        // An argument made only of "%f" began but kept nothing, so it vanishes; "--file=%f" stays
        // as "--file=".
        if (inArgument && keepCurrent) arguments.push_back(current);
        current.clear();
        inArgument = false;
        keepCurrent = false;
    };

    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (++index == text.size()) fail(DesktopEntryErrorCase::invalidExec);
                const char next = text[index];
                if (next != '"' && next != '`' && next != '$' && next != '\\') fail(DesktopEntryErrorCase::invalidExec);
                current.push_back(next);
            } else if (c == '%') {
                // Inside quotes only "%%" is accepted; a field code there is refused, not dropped.
                if (++index == text.size() || text[index] != '%') fail(DesktopEntryErrorCase::invalidExec);
                current.push_back('%');
            } else {
                current.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = true;
            // Set at the opening quote, so that "" survives as an empty argument although no
            // character is ever added.
            keepCurrent = true;
        } else if (c == '\\') {
            fail(DesktopEntryErrorCase::invalidExec);
        } else if (c == '%') {
            if (++index == text.size()) fail(DesktopEntryErrorCase::invalidExec);
            const char code = text[index];
            if (code == '%') {
                current.push_back('%');
                keepCurrent = true;
            } else if (!isDroppedFieldCode(code)) {
                fail(DesktopEntryErrorCase::invalidExec);
            }
        } else {
            current.push_back(c);
            keepCurrent = true;
        }
    }
    // Must come before finish(), which would otherwise accept the unterminated text as an
    // argument.
    if (quoted) fail(DesktopEntryErrorCase::invalidExec);
    finish();
    // The first argument is the program, so it may not be empty: "" x is refused, while x "" is
    // accepted. A value holding only field codes leaves no arguments and is refused too.
    if (arguments.empty() || arguments.front().empty()) fail(DesktopEntryErrorCase::invalidExec);
    return arguments;
}

DesktopEntry parseDesktopEntry(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // NUL is itself well-formed UTF-8, so it needs its own test.
    if (!utf8::isWellFormed(bytes, text.size()) || text.find('\0') != std::string_view::npos) {
        fail(DesktopEntryErrorCase::invalidEncoding);
    }
    DesktopEntry entry;
    std::set<std::string, std::less<>> groups;
    bool inFirstGroup = false;
    bool seenGroup = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Accepts CRLF line ends; without this the carriage return would become part of each
        // value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = trimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (trimmed.front() == '[') {
            // The size test refuses "[]", which has brackets but no name.
            if (trimmed.back() != ']' || trimmed.size() < 3) fail(DesktopEntryErrorCase::malformedLine);
            const std::string_view name = trimmed.substr(1, trimmed.size() - 2);
            if (name.find_first_of("[]") != std::string_view::npos) fail(DesktopEntryErrorCase::malformedLine);
            if (!seenGroup && name != kDesktopEntryGroup) fail(DesktopEntryErrorCase::missingDesktopEntryGroup);
            // The first group is recorded as well, so a second "[Desktop Entry]" further down
            // cannot add or change keys.
            if (!groups.emplace(name).second) fail(DesktopEntryErrorCase::duplicateGroup);
            // Must be computed before seenGroup is set: it is true for the first header and false
            // from the second one on.
            inFirstGroup = !seenGroup;
            seenGroup = true;
        } else {
            if (!seenGroup) fail(DesktopEntryErrorCase::missingDesktopEntryGroup);
            const std::size_t equals = trimmed.find('=');
            if (equals == std::string_view::npos) fail(DesktopEntryErrorCase::malformedLine);
            const std::string_view key = trimBlanks(trimmed.substr(0, equals));
            if (!isValidKey(key)) fail(DesktopEntryErrorCase::malformedLine);
            // Blanks after "=" are not part of the value; trailing ones are.
            std::string_view value = line.substr(line.find('=') + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            // Lines of later groups have passed the same syntax checks by now, but are not stored.
            if (inFirstGroup) {
                if (!entry.entries_.emplace(std::string(key), std::string(value)).second) {
                    fail(DesktopEntryErrorCase::duplicateKey);
                }
            }
        }
        if (end == text.size()) break;
    }
    // Reached without a group when the text is empty or holds only blank lines and comments.
    if (!seenGroup) fail(DesktopEntryErrorCase::missingDesktopEntryGroup);
    return entry;
}

std::optional<DesktopEntry> readDesktopEntryFile(const std::filesystem::path& path) {
    UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (descriptor.get() < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the name cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link; ENXIO
        // is what opening a socket gives.
        if (errno == ELOOP || errno == ENXIO) fail(DesktopEntryErrorCase::notRegularFile);
        fail(DesktopEntryErrorCase::unreadable);
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the checks hold for the very file that is read
    // even if the name is replaced meanwhile.
    if (::fstat(descriptor.get(), &status) != 0) fail(DesktopEntryErrorCase::unreadable);
    if (!S_ISREG(status.st_mode)) fail(DesktopEntryErrorCase::notRegularFile);
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > kMaximumDesktopEntryBytes) {
        fail(DesktopEntryErrorCase::tooLarge);
    }
    // One byte beyond the cap notices a file that grew past it meanwhile.
    std::string text(kMaximumDesktopEntryBytes + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(descriptor.get(), text.data() + filled, text.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(DesktopEntryErrorCase::unreadable);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        // Stopping at a full buffer also keeps the next read from asking for zero bytes, whose
        // result of 0 would look like the end of the file.
        if (filled == text.size()) fail(DesktopEntryErrorCase::tooLarge);
    }
    text.resize(filled);
    return parseDesktopEntry(text);
}

} // namespace tessory::platform
