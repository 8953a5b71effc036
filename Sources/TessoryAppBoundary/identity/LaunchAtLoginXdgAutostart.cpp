/*
 * Builds, parses and manages a desktop autostart entry as the login item. Registering composes the
 * entry text, writes it through the file member and then reads it back; unregistering removes it
 * and reads back as well, so both report what is on disk rather than what was intended. Reading
 * undoes the writing in reverse order: string escapes first, then Exec quoting, after which the
 * program is compared with the configured executable. The two encodings and the two decoders must
 * therefore change together, or an entry written here would no longer be recognised as enabled.
 */
#include "TessoryAppBoundary/identity/LaunchAtLoginXdgAutostart.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::boundary {

namespace {

const char* codeMessage(LaunchAtLoginServiceError::Case code) {
    switch (code) {
    case LaunchAtLoginServiceError::Case::unsafeExecutablePath: return "the executable path cannot start at login";
    case LaunchAtLoginServiceError::Case::writeFailed: return "the autostart entry could not be written";
    case LaunchAtLoginServiceError::Case::removeFailed: return "the autostart entry could not be removed";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new case lacks a message.
    return "launch at login failed";
}

// Accepts an absolute UTF-8 path without control characters. A newline inside the value would end
// its line and let the rest be read as another key of the entry.
bool safeForExec(std::string_view path) {
    if (path.empty() || path.front() != '/' || !platform::isValidUtf8(path)) return false;
    for (const char character : path) {
        // Where plain char is signed, bytes of a multi-byte character are negative and would pass
        // as below 0x20; "é" starts with 0xC3, which would compare as -61.
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// The desktop entry's string escapes (\s \n \t \r \\); nothing for an escape
// the format does not define.
std::optional<std::string> unescapedValue(std::string_view value) {
    std::string out;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '\\') {
            out.push_back(value[index]);
            continue;
        }
        // A backslash at the very end has nothing to escape, so the value is rejected instead of
        // being read past its end.
        if (++index == value.size()) return std::nullopt;
        switch (value[index]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default: return std::nullopt;
        }
    }
    return out;
}

// The program of an Exec line (its first argument, quoting and "%%" undone);
// nothing when the line is malformed.
std::optional<std::string> execProgram(std::string_view exec) {
    std::size_t index = 0;
    while (index < exec.size() && exec[index] == ' ') ++index;
    std::string program;
    if (index < exec.size() && exec[index] == '"') {
        for (++index; index < exec.size(); ++index) {
            const char character = exec[index];
            // The closing quote ends the program; whatever follows it, such as arguments, is not
            // looked at.
            if (character == '"') return program;
            if (character == '\\') {
                if (++index == exec.size()) return std::nullopt;
                const char escaped = exec[index];
                if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') return std::nullopt;
                program.push_back(escaped);
            } else if (character == '%') {
                // A percent sign counts only when doubled: "%%" gives "%", while a field code such
                // as "%u" makes the line malformed.
                if (++index == exec.size() || exec[index] != '%') return std::nullopt;
                program.push_back('%');
            } else {
                program.push_back(character);
            }
        }
        return std::nullopt; // no closing quote
    }
    // Without quotes the program ends at the first space, so "/usr/bin/app --x" gives
    // "/usr/bin/app"; characters that would need quoting are refused.
    for (; index < exec.size() && exec[index] != ' '; ++index) {
        const char character = exec[index];
        if (character == '"' || character == '\\' || character == '`' || character == '$') return std::nullopt;
        if (character == '%') {
            // The index moves to the second "%" while the character still holds the first, so the
            // pair adds one "%".
            if (++index == exec.size() || exec[index] != '%') return std::nullopt;
        }
        program.push_back(character);
    }
    if (program.empty()) return std::nullopt;
    return program;
}

} // namespace

LaunchAtLoginServiceError::LaunchAtLoginServiceError(Case code) : CaseError(code, codeMessage(code)) {}

// The file is built from the stored options because the parameter has already been moved from;
// this relies on the options member being declared before the file member.
LaunchAtLoginXdgAutostart::LaunchAtLoginXdgAutostart(Options options)
    : options_(std::move(options)), file_(options_.autostartFolder, options_.entryName) {}

std::optional<std::string> LaunchAtLoginXdgAutostart::entryText(const std::filesystem::path& executable,
                                                                std::string_view displayName) {
    const std::string path = executable.string();
    // The name goes through the same check with a "/" put in front, since it need not be absolute
    // itself; this keeps line breaks out of the Name line.
    if (!safeForExec(path) || !safeForExec("/" + std::string(displayName))) return std::nullopt;
    // Quoted as an Exec argument, then escaped as a desktop-entry string.
    std::string quoted = "\"";
    for (const char character : path) {
        if (character == '"' || character == '`' || character == '$' || character == '\\') quoted.push_back('\\');
        if (character == '%') quoted.push_back('%');
        quoted.push_back(character);
    }
    quoted.push_back('"');
    std::string exec;
    // This second pass doubles the backslashes of the first. For /opt/a$b the quoting gives
    // "/opt/a\$b" and this loop "/opt/a\\$b"; a backslash in the path ends up as four.
    for (const char character : quoted) {
        if (character == '\\') exec.push_back('\\');
        exec.push_back(character);
    }
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n";
    text += "Name=" + std::string(displayName) + "\n";
    text += "Exec=" + exec + "\n";
    text += "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

// Scans the entry line by line, collecting the few keys that matter from the main group, and
// decides after the last line. A structural error ends the scan with `unknown`, even when the keys
// read so far would have been enough.
LaunchAtLoginStatus LaunchAtLoginXdgAutostart::statusOfEntry(std::string_view text,
                                                             const std::filesystem::path& executable) {
    if (!platform::isValidUtf8(text)) return LaunchAtLoginStatus::unknown;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    std::optional<std::string> type;
    std::optional<std::string> exec;
    bool hidden = false;
    bool disabled = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is taken whole and leaves the rest empty, which ends the
        // loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return LaunchAtLoginStatus::unknown;
            // The main group comes first and only once.
            const bool main = line == "[Desktop Entry]";
            // One comparison covers both rules: before any header the two are equal unless this is
            // the main group, and afterwards they are equal only when the main group is repeated.
            if (main == sawMainGroup) return LaunchAtLoginStatus::unknown;
            sawMainGroup = true;
            inMainGroup = main;
            continue;
        }
        if (!sawMainGroup) return LaunchAtLoginStatus::unknown;
        // Lines of other groups are skipped unchecked, so an Exec in an action group cannot
        // replace the main one.
        if (!inMainGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return LaunchAtLoginStatus::unknown;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        std::string_view rawValue = line.substr(equals + 1);
        while (!rawValue.empty() && rawValue.front() == ' ') rawValue.remove_prefix(1);
        // Unescaping runs before the key is examined, so a bad escape under an unused key also
        // makes the entry `unknown`.
        const auto value = unescapedValue(rawValue);
        if (!value) return LaunchAtLoginStatus::unknown;
        // A repeated key overrides the earlier one. The flags compare exactly and
        // case-sensitively: "Hidden=True" does not hide the entry.
        if (key == "Type") type = *value;
        else if (key == "Exec") exec = *value;
        else if (key == "Hidden") hidden = *value == "true";
        else if (key == "X-GNOME-Autostart-enabled") disabled = *value == "false";
    }
    if (!sawMainGroup || type != "Application" || !exec) return LaunchAtLoginStatus::unknown;
    // Decided before Exec is parsed, so a disabled entry whose Exec is malformed still counts as
    // `notRegistered`.
    if (hidden || disabled) return LaunchAtLoginStatus::notRegistered;
    const auto program = execProgram(*exec);
    if (!program) return LaunchAtLoginStatus::unknown;
    // Plain text comparison: no links are resolved and no path is normalised, so another spelling
    // of the same file reads as `notRegistered`.
    return *program == executable.string() ? LaunchAtLoginStatus::enabled : LaunchAtLoginStatus::notRegistered;
}

LaunchAtLoginStatus LaunchAtLoginXdgAutostart::status() const {
    try {
        const auto text = file_.read();
        if (!text) return LaunchAtLoginStatus::notRegistered;
        return statusOfEntry(*text, options_.executable);
    } catch (const std::exception&) {
        // A failed read becomes a status, so callers of the two changing operations see exceptions
        // for the change itself and not for the read-back.
        return LaunchAtLoginStatus::unknown;
    }
}

LaunchAtLoginStatus LaunchAtLoginXdgAutostart::registerItem() {
    // Composed before the file is touched, so a refused path or name leaves an existing entry as
    // it was.
    const auto text = entryText(options_.executable, options_.displayName);
    if (!text) throw LaunchAtLoginServiceError(LaunchAtLoginServiceError::Case::unsafeExecutablePath);
    try {
        file_.write(*text);
    } catch (const std::exception&) {
        throw LaunchAtLoginServiceError(LaunchAtLoginServiceError::Case::writeFailed);
    }
    // The write having succeeded does not fix the answer; if the read-back fails, this returns
    // `unknown` without throwing.
    return status();
}

LaunchAtLoginStatus LaunchAtLoginXdgAutostart::unregisterItem() {
    try {
        file_.remove();
    } catch (const std::exception&) {
        throw LaunchAtLoginServiceError(LaunchAtLoginServiceError::Case::removeFailed);
    }
    return status();
}

} // namespace tessory::boundary
