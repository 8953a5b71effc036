/*
 * Keeps a suite of named, typed values in one JSON file per suite and merges changes made by
 * several processes. A change first goes into `pending_`, then flushLocked() takes a file lock,
 * reads the file again, applies the pending changes and replaces the file; when that fails, the
 * changes stay pending for the next flush. Reads look at `pending_` first and then at a cache that
 * refreshLocked() renews when the file's identity has changed. A text that does not decode goes
 * through SuiteSalvage, and the damaged file is renamed aside before a fresh one is written.
 * Functions ending in `Locked` expect the caller to hold `mutex_`, which guards the pending
 * changes and the cache.
 */
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

// Compared exactly on reading. With another string here, files already written would count as
// corrupt, and the salvage would keep nothing of them, since it also insists on this format.
constexpr std::string_view kFormat = "tessory.user-defaults.v1";
// Leaves room for the suffixes: 200 characters plus ".defaults.json" (14) and ".corrupt-1000" (13)
// make 227, within the 255 bytes Linux file systems commonly allow for a name.
constexpr std::size_t kMaximumSuiteNameLength = 200;
constexpr int kMaximumCorruptCopies = 1000;

using Dictionary = UserDefaultsValue::Dictionary;
using Json = nlohmann::json;

// ---- The suite document -------------------------------------------------

Json encodeValue(const UserDefaultsValue& value) {
    // Each value becomes an object with a single member whose name is the type, so that types JSON
    // cannot tell apart survive the round trip. An array holding the integer 5 becomes
    // {"array":[{"integer":5}]}; a date and a double are both numbers and differ only by tag. The
    // dereferences below rely on the switch having matched the type.
    Json tagged = Json::object();
    const std::string tag(toRaw(value.type()));
    switch (value.type()) {
    case UserDefaultsValue::Type::string: tagged[tag] = *value.asString(); break;
    case UserDefaultsValue::Type::integer: tagged[tag] = *value.asInteger(); break;
    case UserDefaultsValue::Type::doubleValue: tagged[tag] = *value.asDouble(); break;
    case UserDefaultsValue::Type::boolean: tagged[tag] = *value.asBoolean(); break;
    case UserDefaultsValue::Type::data: tagged[tag] = base64Encode(*value.asData()); break;
    case UserDefaultsValue::Type::date: tagged[tag] = value.asDate()->secondsSinceReferenceDate; break;
    case UserDefaultsValue::Type::array: {
        Json elements = Json::array();
        for (const auto& element : *value.asArray()) elements.push_back(encodeValue(element));
        tagged[tag] = std::move(elements);
        break;
    }
    case UserDefaultsValue::Type::dictionary: {
        Json members = Json::object();
        for (const auto& [key, member] : *value.asDictionary()) members[key] = encodeValue(member);
        tagged[tag] = std::move(members);
        break;
    }
    }
    return tagged;
}

// The unsigned test must come before the integer one: the library's is_number_integer() is also
// true for unsigned numbers, and a value above the signed range would come out negative when read
// as int64. Integers beyond 2^53 may be rounded.
std::optional<double> numberAsDouble(const Json& number) {
    if (number.is_number_float()) return number.get<double>();
    if (number.is_number_unsigned()) return static_cast<double>(number.get<std::uint64_t>());
    if (number.is_number_integer()) return static_cast<double>(number.get<std::int64_t>());
    return std::nullopt;
}

// The reverse of encodeValue(). Decoding is all or nothing: an unknown tag, a content of the wrong
// kind or one bad element deep inside a container makes the whole value nullopt, so no caller sees
// a container with elements silently left out.
std::optional<UserDefaultsValue> decodeValue(const Json& tagged) {
    if (!tagged.is_object() || tagged.size() != 1) return std::nullopt;
    const auto member = tagged.begin();
    const std::string& tag = member.key();
    const Json& content = member.value();
    if (tag == "string" && content.is_string()) return UserDefaultsValue::string(content.get<std::string>());
    if (tag == "integer") {
        if (content.is_number_unsigned()) {
            const auto value = content.get<std::uint64_t>();
            // The parser holds non-negative integers as unsigned, so the upper bound needs its own
            // test: 9223372036854775807 is accepted, 9223372036854775808 is refused instead of
            // wrapping to a negative number.
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return UserDefaultsValue::integer(static_cast<std::int64_t>(value));
        }
        if (content.is_number_integer()) return UserDefaultsValue::integer(content.get<std::int64_t>());
        return std::nullopt;
    }
    if (tag == "double" || tag == "date") {
        // The writer puts integral doubles without a fraction ("7"), so an integer token is fine here.
        const auto number = numberAsDouble(content);
        if (!number || !std::isfinite(*number)) return std::nullopt;
        return tag == "double" ? UserDefaultsValue::doubleValue(*number) : UserDefaultsValue::date(SwiftDate{*number});
    }
    if (tag == "boolean" && content.is_boolean()) return UserDefaultsValue::boolean(content.get<bool>());
    if (tag == "data" && content.is_string()) {
        auto bytes = tryBase64Decode(content.get_ref<const std::string&>());
        if (!bytes) return std::nullopt;
        return UserDefaultsValue::data(std::move(*bytes));
    }
    if (tag == "array" && content.is_array()) {
        UserDefaultsValue::Array elements;
        for (const auto& element : content) {
            auto decoded = decodeValue(element);
            if (!decoded) return std::nullopt;
            elements.push_back(std::move(*decoded));
        }
        return UserDefaultsValue::array(std::move(elements));
    }
    if (tag == "dictionary" && content.is_object()) {
        Dictionary members;
        for (const auto& [key, member] : content.items()) {
            auto decoded = decodeValue(member);
            if (!decoded) return std::nullopt;
            members.emplace(key, std::move(*decoded));
        }
        return UserDefaultsValue::dictionary(std::move(members));
    }
    return std::nullopt;
}

// The JSON text of a suite. Throws CanonicalJsonError (values are checked at set, so only on a bug).
std::string encodeSuiteDocument(const Dictionary& values) {
    // Builds {"format":"tessory.user-defaults.v1","values":{"k":{"integer":5}}} for a suite with
    // one integer. "format" has to precede "values" in the text, because SuiteSalvage reads from
    // the front and gives up on values it meets first.
    Json members = Json::object();
    for (const auto& [key, value] : values) members[key] = encodeValue(value);
    Json document = Json::object();
    document["format"] = kFormat;
    document["values"] = std::move(members);
    // The same values must give the same text each time: flushLocked() compares this text with the
    // bytes on disk to decide whether a write is needed.
    return canonicalJson(document);
}

// The tree of a suite text; nullopt when it is not strict JSON (duplicate
// member names included) or nests deeper than any stored value can.
std::optional<Json> parseSuiteTree(std::string_view text) {
    StrictJsonOptions limits;
    limits.maximumBytes = UserDefaults::kMaximumFileSize;
    // Each stored container takes two JSON levels, its tag object and its content. With N nested
    // containers the text is 2N + 3 deep: the document, its "values", 2N for the containers and
    // one for the innermost tagged value. The 8 covers that with some room. A limit below 2N + 3
    // would make files that isStorable() allows read as corrupt.
    limits.maximumDepth = 2 * UserDefaults::kMaximumNesting + 8;
    try {
        return parseStrictJson(text, limits);
    } catch (const JsonReadError&) {
        return std::nullopt;
    }
}

// The values of a suite text; nullopt when the text is not a suite document.
std::optional<Dictionary> decodeSuiteDocument(std::string_view text) {
    // Strict on purpose: exactly two members, the right format and every value decodable. A single
    // bad value makes the whole text count as corrupt, and it is then left to SuiteSalvage to pick
    // out the good ones.
    const auto tree = parseSuiteTree(text);
    if (!tree || !tree->is_object() || tree->size() != 2) return std::nullopt;
    const auto format = tree->find("format");
    const auto members = tree->find("values");
    if (format == tree->end() || !format->is_string() || format->get_ref<const std::string&>() != kFormat) {
        return std::nullopt;
    }
    if (members == tree->end() || !members->is_object()) return std::nullopt;
    Dictionary values;
    for (const auto& [key, member] : members->items()) {
        auto decoded = decodeValue(member);
        if (!decoded) return std::nullopt;
        values.emplace(key, std::move(*decoded));
    }
    return values;
}

// The values that can still be read from a damaged suite text: the members
// of "values" that are whole and decode, in a document of this format, up to
// the first byte that breaks the JSON (a file cut short keeps everything
// before the cut). A member that is there twice is dropped: which of the two
// was meant cannot be known.
class SuiteSalvage {
public:
    explicit SuiteSalvage(std::string_view text) : text_(text) {}

    // Walks the text once from the front and returns what it has collected at the first thing it
    // does not expect. For
    // {"format":"tessory.user-defaults.v1","values":{"a":{"integer":1},"b":{"inte the result holds
    // "a" alone, as the value of "b" has no end. Meant for a single call, since `position_` is not
    // set back.
    Dictionary values() {
        Dictionary values;
        std::set<std::string, std::less<>> repeated;
        if (!consume('{')) return values;
        bool formatSeen = false;
        while (true) {
            const auto name = key();
            if (!name || !consume(':')) return values;
            if (*name == "format") {
                const auto end = valueEnd(position_);
                if (end == std::string_view::npos) return values;
                const auto format = parse(text_.substr(position_, end - position_));
                // A document of another format yields nothing, even if its members would happen to
                // decode here.
                if (!format || !format->is_string() || format->get_ref<const std::string&>() != kFormat) return {};
                formatSeen = true;
                position_ = end;
            } else if (*name == "values") {
                // The format is written first; without it nothing says whose values these are.
                if (!formatSeen || !consume('{')) return values;
                // Whatever follows the "values" object is not looked at; the members found so far
                // are the result.
                members(values, repeated);
                return values;
            } else {
                return values;
            }
            if (!consume(',')) return values;
        }
    }

private:
    // Reads members until the closing brace, the end of the text or broken JSON. The closing brace
    // needs no case of its own: no comma follows the last member, so the loop ends there.
    void members(Dictionary& values, std::set<std::string, std::less<>>& repeated) {
        while (true) {
            const auto name = key();
            if (!name || !consume(':')) return;
            const auto end = valueEnd(position_);
            if (end == std::string_view::npos) return;
            // Two kinds of bad member are told apart. One that is not strict JSON ends the
            // salvage, because the text after it can no longer be relied on; one that is good JSON
            // but no known value is only dropped, and reading goes on behind it.
            const auto tree = parse(text_.substr(position_, end - position_));
            position_ = end;
            if (!tree) return;
            auto decoded = decodeValue(*tree);
            // A member that does not decode counts as seen, so a later copy of it is dropped too.
            if (values.erase(*name) > 0 || repeated.contains(*name) || !decoded || !isValidUtf8(*name)) {
                // Remembering the name matters from the third copy on. With "a" present three
                // times, the first is stored, the second erases it and lands here, and the third
                // finds nothing to erase but is still refused because the name is in `repeated`.
                repeated.insert(*name);
            } else {
                values.emplace(*name, std::move(*decoded));
            }
            if (!consume(',')) return;
        }
    }

    static std::optional<Json> parse(std::string_view text) {
        StrictJsonOptions limits;
        limits.maximumBytes = UserDefaults::kMaximumFileSize;
        limits.maximumDepth = 2 * UserDefaults::kMaximumNesting + 8;
        try {
            return parseStrictJson(text, limits);
        } catch (const JsonReadError&) {
            return std::nullopt;
        }
    }

    void skipSpace() {
        while (position_ < text_.size() &&
               (text_[position_] == ' ' || text_[position_] == '\n' || text_[position_] == '\r' || text_[position_] == '\t')) {
            ++position_;
        }
    }

    bool consume(char expected) {
        skipSpace();
        // On a mismatch only the white space has been skipped; the unexpected character itself
        // stays unread.
        if (position_ >= text_.size() || text_[position_] != expected) return false;
        ++position_;
        return true;
    }

    std::optional<std::string> key() {
        skipSpace();
        const auto end = valueEnd(position_);
        if (end == std::string_view::npos || text_[position_] != '"') return std::nullopt;
        const auto tree = parse(text_.substr(position_, end - position_));
        if (!tree || !tree->is_string()) return std::nullopt;
        position_ = end;
        return tree->get<std::string>();
    }

    // Where the JSON value starting at `at` ends (one past it); npos when the
    // text ends inside it. Only the brackets and strings are followed here;
    // the strict reader checks the value itself.
    std::size_t valueEnd(std::size_t at) const {
        while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\n' || text_[at] == '\r' || text_[at] == '\t')) ++at;
        if (at >= text_.size()) return std::string_view::npos;
        std::size_t depth = 0;
        bool inString = false;
        for (std::size_t index = at; index < text_.size(); ++index) {
            const char c = text_[index];
            if (inString) {
                if (c == '\\') {
                    // Steps over the escaped character, so that the quote in "a\"b" does not end
                    // the string. Brackets and commas inside strings are passed over in the same
                    // way and do not affect `depth`.
                    ++index;
                } else if (c == '"') {
                    inString = false;
                    if (depth == 0) return index + 1;
                }
                continue;
            }
            if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                // The same depth limit as the strict reader's; beyond it the value is treated as
                // having no end, which stops the salvage.
                if (++depth > 2 * UserDefaults::kMaximumNesting + 8) return std::string_view::npos;
            } else if (c == '}' || c == ']') {
                if (depth == 0) return index; // a bare number or word ended by its container
                // The kinds of bracket are not matched: "[1}" is taken as a complete value here
                // and then fails in parse().
                if (--depth == 0) return index + 1;
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
                return index;
            }
        }
        // Also reached by a bare number or word that runs to the very end of the text. It may have
        // been cut, as 12 out of 123, so it is not taken as complete.
        return std::string_view::npos;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// ---- Checks of what callers store -----------------------------------------

bool isStorable(const UserDefaultsValue& value, std::size_t depth) {
    switch (value.type()) {
    case UserDefaultsValue::Type::string: return isValidUtf8(*value.asString());
    case UserDefaultsValue::Type::doubleValue: return std::isfinite(*value.asDouble());
    case UserDefaultsValue::Type::date: return std::isfinite(value.asDate()->secondsSinceReferenceDate);
    case UserDefaultsValue::Type::array:
        if (depth >= UserDefaults::kMaximumNesting) return false;
        for (const auto& element : *value.asArray()) {
            if (!isStorable(element, depth + 1)) return false;
        }
        return true;
    case UserDefaultsValue::Type::dictionary:
        if (depth >= UserDefaults::kMaximumNesting) return false;
        for (const auto& [key, member] : *value.asDictionary()) {
            if (!isValidUtf8(key) || !isStorable(member, depth + 1)) return false;
        }
        return true;
    // Integers, booleans and data have no contents that JSON could not hold; data is written as
    // Base64.
    default: return true;
    }
}

// ---- Files ---------------------------------------------------------------------

using Reason = UserDefaults::UnreadableReason;

// A refusal to open: the user's own entry whose mode keeps it from them, or
// another user's.
Reason refusalReason(int folder, const char* name, int error) {
    // What O_NOFOLLOW gives when the last part of the name is a symbolic link: a linked suite file
    // is not followed but reported as not a file.
    if (error == ELOOP) return Reason::notAFile;
    if (error != EACCES && error != EPERM) return Reason::readError;
    struct stat status {};
    // The entry itself is examined, not what a link points to. If even its status cannot be had,
    // the answer falls back to `permission`.
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_uid != currentUserId()) {
        return Reason::otherOwner;
    }
    return Reason::permission;
}

// What one read found. `values` is complete when the state is valid, holds the salvaged members
// when it is corrupt and is empty otherwise. `reason` has a meaning only for unreadable. `file`
// stays open so that the caller can hold on to it, and `status` describes that open file, not
// whatever the name refers to later.
struct ReadResult {
    UserDefaults::FileState state = UserDefaults::FileState::absent;
    Reason reason = Reason::readError;
    Dictionary values;
    std::string text; // the bytes read, when valid
    UniqueFd file;
    struct stat status {};
};

ReadResult readSuiteFile(int folder, const std::string& name) {
    ReadResult result;
    // O_NONBLOCK matters when the name belongs to a named pipe: a plain open for reading would
    // wait until someone opens it for writing. The open returns at once instead, and the check for
    // a regular file below turns it away.
    result.file.reset(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!result.file) {
        // Saved before refusalReason() makes further system calls that may overwrite errno.
        const int error = errno;
        result.state = error == ENOENT ? UserDefaults::FileState::absent : UserDefaults::FileState::unreadable;
        result.reason = refusalReason(folder, name.c_str(), error);
        return result;
    }
    auto& status = result.status;
    if (::fstat(result.file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > UserDefaults::kMaximumFileSize) {
        result.state = UserDefaults::FileState::unreadable;
        result.reason = !S_ISREG(status.st_mode) ? Reason::notAFile : Reason::tooLarge;
        return result;
    }
    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(result.file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            result.state = UserDefaults::FileState::unreadable;
            result.reason = Reason::readError;
            return result;
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        // Checked again while reading, because the file can grow after its size was taken. This
        // bounds the text held in memory to the limit plus one buffer.
        if (text.size() > UserDefaults::kMaximumFileSize) {
            result.state = UserDefaults::FileState::unreadable;
            result.reason = Reason::tooLarge;
            return result;
        }
    }
    auto values = decodeSuiteDocument(text);
    // Corrupt is not unreadable: the bytes were read, so there may be values to save and the file
    // may be set aside. An unreadable file is left as it is.
    if (!values) {
        result.state = UserDefaults::FileState::corrupt;
        result.values = SuiteSalvage(text).values();
        return result;
    }
    result.state = UserDefaults::FileState::valid;
    result.values = std::move(*values);
    result.text = std::move(text);
    return result;
}

// Opens the suite folder (a link to a folder is the user's choice and is followed).
UniqueFd openFolder(const std::filesystem::path& folder, bool create) {
    // On failure the descriptor is empty and errno tells why; callers read errno directly after
    // the call, so nothing that could change it belongs in between. Only a missing folder is
    // created, and only when `create` is set: reading never creates one.
    UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor && errno == ENOENT && create) {
        createPrivateDirectories(folder);
        descriptor.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return descriptor;
}

std::string moveAside(int folder, const std::string& name) {
    for (int index = 1; index <= kMaximumCorruptCopies; ++index) {
        std::string aside = name + ".corrupt-" + std::to_string(index);
        // RENAME_NOREPLACE makes the test and the rename one step, so an earlier damaged copy is
        // not overwritten. With "app.defaults.json.corrupt-1" already there, the rename gives
        // EEXIST and the next round tries "corrupt-2". Any other error ends the search at once.
        if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) throw FileSystemError("move damaged defaults aside", errno);
    }
    // All the numbers are taken. The damaged file keeps its name, and flushLocked() reports
    // failure without writing over it.
    throw FileSystemError("move damaged defaults aside", EEXIST);
}

} // namespace

UserDefaultsError::UserDefaultsError(Case errorCase)
    : CaseError(errorCase, errorCase == Case::invalidSuiteName ? "invalid user defaults suite name"
                           : errorCase == Case::invalidKey     ? "invalid user defaults key"
                                                               : "user defaults value cannot be stored") {}

UserDefaults::UserDefaults(std::string suiteName, const UserFolderEnvironment& environment)
    : UserDefaults(defaultFolder(environment), std::move(suiteName)) {}

UserDefaults::UserDefaults(const std::filesystem::path& folder, std::string suiteName)
    : folder_(folder), suiteName_(std::move(suiteName)) {
    // Checked before the name is used to build any path. For the suite "app" the names are
    // "app.defaults.json" and "app.defaults.lock", both in the same folder. The constructor does
    // not touch the disk.
    if (!isValidSuiteName(suiteName_)) throw UserDefaultsError(UserDefaultsError::Case::invalidSuiteName);
    fileName_ = suiteName_ + ".defaults.json";
    filePath_ = (folder_ / fileName_).native();
    lockName_ = suiteName_ + ".defaults.lock";
}

std::filesystem::path UserDefaults::defaultFolder(const UserFolderEnvironment& environment) {
    return userConfigurationRoot(environment) / "tessory";
}

bool UserDefaults::isValidSuiteName(std::string_view suiteName) noexcept {
    // The name becomes part of a file name. Without '/' among the allowed characters it cannot
    // lead out of the folder, and refusing a leading '.' rules out hidden files.
    if (suiteName.empty() || suiteName.size() > kMaximumSuiteNameLength || suiteName.front() == '.') return false;
    for (const char c : suiteName) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// Brings the cache in line with the file, and reads it only if its identity changed. Device,
// inode, size and both times are compared, so a replaced file, a rewrite in place and a change of
// mode (which moves the ctime) are all noticed. A missing file has the default identity, so a file
// that is still missing costs one status call. Pending changes are not touched.
void UserDefaults::refreshLocked() const {
    const auto identityOf = [](const struct stat& status) {
        return FileIdentity{true,
                            status.st_dev,
                            status.st_ino,
                            status.st_size,
                            static_cast<long long>(status.st_mtim.tv_sec),
                            status.st_mtim.tv_nsec,
                            static_cast<long long>(status.st_ctim.tv_sec),
                            status.st_ctim.tv_nsec};
    };
    struct stat status {};
    if (cacheValid_) {
        // One status by the path tells whether anything changed since the
        // last read; only then is the folder opened to look and read again.
        FileIdentity current;
        if (::fstatat(AT_FDCWD, filePath_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) current = identityOf(status);
        if (current == cachedIdentity_) return;
    }
    UniqueFd folder = openFolder(folder_, false);
    const int folderError = folder ? 0 : errno;
    FileIdentity identity;
    int fileError = 0;
    if (folder) {
        if (::fstatat(folder.get(), fileName_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            identity = identityOf(status);
        } else {
            fileError = errno;
        }
    }
    if (cacheValid_ && identity == cachedIdentity_) return;

    cachedValues_.clear();
    // The descriptor is kept open as long as its contents are cached: the file system cannot give
    // the inode number to a new file while the old one is open, so an equal inode really means the
    // same file.
    cachedFile_.reset();
    cachedState_ = FileState::absent;
    // From here on the state is absent with no values, unless one of the two cases below says
    // otherwise.
    cachedUnreadable_.reset();
    // A folder that is there but cannot be entered hides the file: it is not
    // a fresh start, and nothing is written there.
    const int hidden = folderError != 0 && folderError != ENOENT ? folderError
                       : fileError == EACCES                     ? fileError
                                                                 : 0;
    // The folder can refuse in two ways: it cannot be opened at all, or it opens for listing but
    // lacks search permission, so that the look at the file gives EACCES. In both cases the report
    // names the folder, not the file.
    if (hidden != 0) {
        cachedState_ = FileState::unreadable;
        cachedUnreadable_ = UnreadableFile{folder_, refusalReason(AT_FDCWD, folder_.c_str(), hidden), true};
    }
    if (identity.present) {
        // For a corrupt file the salvaged values go into the cache, so readers see them even
        // before a flush has set the file aside.
        auto result = readSuiteFile(folder.get(), fileName_);
        cachedState_ = result.state;
        if (result.state == FileState::unreadable) cachedUnreadable_ = UnreadableFile{folder_ / fileName_, result.reason};
        cachedValues_ = std::move(result.values);
        // The identity of the file actually read (it may be newer than the one looked at).
        if (result.file && result.status.st_ino != 0) identity = identityOf(result.status);
        // Moved only after the identity was taken from `result`, whose test needs the descriptor
        // still in place.
        cachedFile_ = std::move(result.file);
    }
    cachedIdentity_ = identity;
    cacheValid_ = true;
}

std::optional<UserDefaultsValue> UserDefaults::lookupLocked(std::string_view key) const {
    // A pending entry without a value is a removal. It must answer here as "not there"; going on
    // to the cache would bring back the value still in the file.
    if (const auto pending = pending_.find(key); pending != pending_.end()) return pending->second;
    refreshLocked();
    if (const auto stored = cachedValues_.find(key); stored != cachedValues_.end()) return stored->second;
    return std::nullopt;
}

// Writes the pending changes, and with `recovery` given also sets a damaged file aside when
// nothing is pending. Returns false when the changes could not be written; they then stay in
// `pending_`, and readers of this object keep seeing them. No exception derived from
// std::exception leaves it.
bool UserDefaults::flushLocked(std::optional<DamagedFileRecovery>* recovery) {
    if (pending_.empty() && recovery == nullptr) return true;
    try {
        if (failFlushes_) throw FileSystemError("write user defaults", ENOSPC);
        faultPoint("userDefaults.flush");
        const UniqueFd folder = openFolder(folder_, true);
        if (!folder) throw FileSystemError("open user defaults folder", errno);
        // A file of its own is locked because the data file can be renamed away: a lock on that
        // would stay with the old file, and another process opening the new one would not be held
        // back. Nothing here removes the lock file. The lock ends when `lock` closes, on each way
        // out.
        const UniqueFd lock(
            ::openat(folder.get(), lockName_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFileMode));
        if (!lock) throw FileSystemError("open user defaults lock", errno);
        // Waits without a time limit while another holder writes, and `mutex_` is held meanwhile,
        // so readers of this object wait too. A signal only restarts the wait.
        while (::flock(lock.get(), LOCK_EX) != 0) {
            if (errno != EINTR) throw FileSystemError("lock user defaults", errno);
        }

        // Re-read under the lock so the changes of other processes are kept.
        auto current = readSuiteFile(folder.get(), fileName_);
        // Writing now would replace contents nobody could read. The pending changes are kept for a
        // later try.
        if (current.state == FileState::unreadable) return false;
        if (current.state == FileState::corrupt) {
            auto aside = moveAside(folder.get(), fileName_);
            // The count is taken before the pending changes are applied, so it covers only what
            // came from the damaged file.
            if (recovery) *recovery = DamagedFileRecovery{std::move(aside), current.values.size()};
        } else if (pending_.empty()) {
            return true; // only asked to set a damaged file aside, and there is none
        }
        // Applied on top of what the file holds now, not on the cache. If another process stored
        // "b" since the last read and this one has "a" pending, the result holds both; for the
        // same key the pending change wins.
        for (const auto& [key, change] : pending_) {
            if (change)
                current.values.insert_or_assign(key, *change);
            else
                current.values.erase(key);
        }
        const auto document = encodeSuiteDocument(current.values);
        // A file that already holds these very bytes, as a write would leave
        // it, is not written again: a value set to what it was changes nothing.
        const bool unchanged = current.state == FileState::valid && current.text == document &&
            (current.status.st_mode & 07777) == kOwnerOnlyFileMode && current.status.st_nlink == 1;
        // Reported: the changes then stay pending and the next synchronize
        // writes them again.
        if (!unchanged) {
            // Reached also when the text is equal but the mode is not owner-only or the file has
            // further hard links.
            writeFileAtomicallyAt(folder.get(), fileName_, asBytes(document), FolderFlush::reportFailure,
                                  {kOwnerOnlyFileMode});
        }
    } catch (const std::exception&) {
        // The changes stay pending; synchronize() reports them.
        cacheValid_ = false;
        return false;
    }
    // Cleared only after the write has succeeded or proved unnecessary. The cache is dropped as
    // well, so the next read takes up the merged contents, including what other processes stored.
    pending_.clear();
    cacheValid_ = false;
    return true;
}

std::optional<UserDefaultsValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return lookupLocked(key);
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    // object() returns a copy made under the mutex, and the as...() pointers point into that local
    // copy. The contents must therefore be copied out before returning; the same holds for data,
    // array and dictionary below.
    const auto value = object(key);
    if (!value || value->asString() == nullptr) return std::nullopt;
    return *value->asString();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    const auto value = object(key);
    return value ? value->asInteger() : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    const auto value = object(key);
    return value ? value->asDouble() : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    const auto value = object(key);
    return value ? value->asBoolean() : std::nullopt;
}

std::optional<Bytes> UserDefaults::data(std::string_view key) const {
    const auto value = object(key);
    if (!value || value->asData() == nullptr) return std::nullopt;
    return *value->asData();
}

std::optional<SwiftDate> UserDefaults::date(std::string_view key) const {
    const auto value = object(key);
    return value ? value->asDate() : std::nullopt;
}

std::optional<UserDefaultsValue::Array> UserDefaults::array(std::string_view key) const {
    const auto value = object(key);
    if (!value || value->asArray() == nullptr) return std::nullopt;
    return *value->asArray();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const {
    const auto value = object(key);
    return value ? value->asStringArray() : std::nullopt;
}

std::optional<UserDefaultsValue::Dictionary> UserDefaults::dictionary(std::string_view key) const {
    const auto value = object(key);
    if (!value || value->asDictionary() == nullptr) return std::nullopt;
    return *value->asDictionary();
}

UserDefaultsValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    // A copy, so that laying the pending changes over it leaves the cache equal to the file.
    auto values = cachedValues_;
    for (const auto& [key, change] : pending_) {
        if (change)
            values.insert_or_assign(key, *change);
        else
            values.erase(key);
    }
    return values;
}

void UserDefaults::set(std::string_view key, UserDefaultsValue value) {
    // Both checks come before the change is queued. An entry that cannot be encoded would stay in
    // `pending_` and make each later flush fail, holding back the other changes with it.
    if (!isValidUtf8(key)) throw UserDefaultsError(UserDefaultsError::Case::invalidKey);
    if (!isStorable(value, 0)) throw UserDefaultsError(UserDefaultsError::Case::invalidValue);
    std::lock_guard lock(mutex_);
    pending_.insert_or_assign(std::string(key), std::move(value));
    // The result is not passed on: a failed write is not reported here, the value is still visible
    // through this object, and synchronize() tells whether it reached the file.
    flushLocked();
}

void UserDefaults::removeObject(std::string_view key) {
    if (!isValidUtf8(key)) throw UserDefaultsError(UserDefaultsError::Case::invalidKey);
    std::lock_guard lock(mutex_);
    // Queued as an entry without a value instead of erasing the key from `pending_`; otherwise the
    // value in the file would stay. Removing a key that the file does not have leaves the text
    // unchanged.
    pending_.insert_or_assign(std::string(key), std::nullopt);
    flushLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return flushLocked();
}

std::optional<UserDefaults::DamagedFileRecovery> UserDefaults::setAsideDamagedFile() {
    std::lock_guard lock(mutex_);
    std::optional<DamagedFileRecovery> recovery;
    // Pending changes are written in the same pass. The result stays empty when the file is valid,
    // absent or unreadable.
    flushLocked(&recovery);
    return recovery;
}

UserDefaults::FileState UserDefaults::fileState() const {
    std::lock_guard lock(mutex_);
    // Describes the file on disk, not the pending changes: a suite whose first write failed is
    // still absent here although its values can be read.
    refreshLocked();
    return cachedState_;
}

std::optional<UserDefaults::UnreadableFile> UserDefaults::unreadableFile() const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return cachedUnreadable_;
}

void UserDefaults::failFlushesForTesting(bool fail) {
    std::lock_guard lock(mutex_);
    // Makes flushLocked() fail before it touches the disk, by the same path as a full disk, so the
    // changes stay pending and are written once this is switched off and another flush runs.
    failFlushes_ = fail;
}

} // namespace tessory::platform
