// Every descriptor this program makes is close-on-exec, so no child (the Codex
// command line, a desktop application, a helper) inherits a lock, a secret file
// or a socket. This scan reads every source file of the application and checks
// each call that makes a descriptor; the few that need none are listed below
// with the reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRepository = fs::path(TESSORY_TEST_SOURCE_DIR) / ".." / "..";

// Files (relative to the repository) whose matches are not calls.
const std::set<std::string> kKnownExceptions = {
    // The source scan's table of the patterns it looks for.
    "Sources/TessoryAppBoundary/scan/BoundaryStaticScanPolicyTables.cpp",
};

std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Blanks comments, keeping string literals (a mode string matters) and offsets.
std::string withoutComments(std::string text) {
    enum class State { code, lineComment, blockComment, string, character } state = State::code;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const char next = index + 1 < text.size() ? text[index + 1] : '\0';
        switch (state) {
        case State::code:
            if (c == '/' && next == '/') state = State::lineComment, text[index] = ' ';
            else if (c == '/' && next == '*') state = State::blockComment, text[index] = ' ';
            else if (c == '"') state = State::string;
            else if (c == '\'') state = State::character;
            break;
        case State::lineComment:
            if (c == '\n') state = State::code;
            else text[index] = ' ';
            break;
        case State::blockComment:
            if (c == '*' && next == '/') state = State::code, text[index] = ' ', text[index + 1] = ' ', ++index;
            else if (c != '\n') text[index] = ' ';
            break;
        case State::string:
            if (c == '\\') ++index;
            else if (c == '"') state = State::code;
            break;
        case State::character:
            if (c == '\\') ++index;
            else if (c == '\'') state = State::code;
            break;
        }
    }
    return text;
}

// The text between the parenthesis at `open` and its match.
std::string argumentsAt(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t index = open; index < text.size(); ++index) {
        if (text[index] == '(') ++depth;
        if (text[index] == ')' && --depth == 0) return text.substr(open + 1, index - open - 1);
    }
    return text.substr(open + 1);
}

bool hasSeveralArguments(const std::string& arguments) {
    int depth = 0;
    for (const char c : arguments) {
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) return true;
    }
    return false;
}

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A call, not a declaration or a member: what stands before the name.
bool isFreeCall(const std::string& text, std::size_t nameStart) {
    std::size_t before = nameStart;
    if (before >= 2 && text.compare(before - 2, 2, "::") == 0) {
        // "::open" is the global function; "Type::open" a member.
        return before == 2 || !isIdentifierCharacter(text[before - 3]);
    }
    while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1]))) --before;
    if (before == 0) return true;
    const char previous = text[before - 1];
    if (previous == '.' || (previous == '>' && before >= 2 && text[before - 2] == '-')) return false;
    if (isIdentifierCharacter(previous)) {
        std::size_t wordStart = before;
        while (wordStart > 0 && isIdentifierCharacter(text[wordStart - 1])) --wordStart;
        return text.substr(wordStart, before - wordStart) == "return";
    }
    return previous != '>' && previous != '*' && previous != '&';
}

// Flags held in a variable or constant of the same file: its definition counts.
bool namedFlagsCarryCloseOnExec(const std::string& file, const std::string& arguments) {
    static const std::regex constant(R"(\b[A-Za-z_]\w*)");
    for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), constant); it != std::sregex_iterator();
         ++it) {
        const std::regex definition("\\b" + it->str() + R"(\s*=[^;]*CLOEXEC)");
        if (std::regex_search(file, definition)) return true;
    }
    return false;
}

bool carriesCloseOnExec(const std::string& call, const std::string& arguments, const std::string& file) {
    if (call == "fopen" || call == "fdopen") {
        static const std::regex modeWithE(R"re("[rwa+bx]*e[rwa+bx]*"\s*$)re");
        return std::regex_search(arguments, modeWithE);
    }
    if (call == "dup" || call == "dup2") return false; // dup3 or fcntl(F_DUPFD_CLOEXEC) instead
    if (call == "fcntl") return arguments.find("F_DUPFD") == std::string::npos || arguments.find("F_DUPFD_CLOEXEC") != std::string::npos;
    return arguments.find("CLOEXEC") != std::string::npos || namedFlagsCarryCloseOnExec(file, arguments);
}

// A call of one of the functions that make a descriptor: the whole identifier,
// then '(' after any spaces. Found by walking the file's identifiers: a
// pattern of the thirty names tried at every character took most of the
// test's time.
struct DescriptorCall {
    std::size_t nameStart;
    std::string name;
    std::size_t openParenthesis;
};

std::vector<DescriptorCall> descriptorCalls(const std::string& file) {
    static const std::set<std::string, std::less<>> names = {
        "open",        "openat",        "open64",      "openat2",       "creat",        "pipe",
        "pipe2",       "socket",        "socketpair",  "accept",        "accept4",      "dup",
        "dup2",        "dup3",          "fcntl",       "fopen",         "fdopen",       "mkstemp",
        "mkostemp",    "mkstemps",      "memfd_create", "eventfd",      "inotify_init", "inotify_init1",
        "epoll_create", "epoll_create1", "signalfd",    "timerfd_create"};
    std::vector<DescriptorCall> calls;
    std::size_t index = 0;
    while (index < file.size()) {
        if (!isIdentifierCharacter(file[index])) {
            ++index;
            continue;
        }
        const std::size_t start = index;
        while (index < file.size() && isIdentifierCharacter(file[index])) ++index;
        const std::string_view name(file.data() + start, index - start);
        if (!names.contains(name)) continue;
        std::size_t parenthesis = index;
        while (parenthesis < file.size() && std::isspace(static_cast<unsigned char>(file[parenthesis]))) ++parenthesis;
        if (parenthesis < file.size() && file[parenthesis] == '(') calls.push_back({start, std::string(name), parenthesis});
    }
    return calls;
}

TEST(CloseOnExecScanTests, EveryDescriptorTheProgramMakesIsCloseOnExec) {
    std::vector<std::string> missing;
    std::size_t callsSeen = 0;
    for (const char* root : {"Sources", "App/Sources"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kRepository / root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            const std::string relative = entry.path().lexically_relative(kRepository).lexically_normal().string();
            if (kKnownExceptions.contains(relative)) continue;
            const std::string file = withoutComments(readText(entry.path()));
            for (const auto& [nameStart, call, parenthesis] : descriptorCalls(file)) {
                if (!isFreeCall(file, nameStart)) continue;
                const auto arguments = argumentsAt(file, parenthesis);
                // open() of one argument is some object's own, not the system call.
                if (call == "open" && !hasSeveralArguments(arguments)) continue;
                ++callsSeen;
                if (carriesCloseOnExec(call, arguments, file)) continue;
                const auto line = std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nameStart), '\n') + 1;
                missing.push_back(relative + ":" + std::to_string(line) + ": " + call + "(" + arguments + ")");
            }
        }
    }
    EXPECT_GT(callsSeen, 50u) << "the scan found the sources";
    for (const auto& place : missing) ADD_FAILURE() << "not close-on-exec: " << place;
}

} // namespace
