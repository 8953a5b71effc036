/*
 * Reads a project's status board file under strict limits and turns its JSON into sorted,
 * display-ready lanes. Loading first examines the paths, then opens the file and repeats the type
 * and size checks on the descriptor before reading. Parsing takes those bytes and one moment in
 * time: it decodes the whole tree, checks schema and lane count, drops finished lanes, and derives
 * the freshness that may downgrade active ones. The two halves share only the byte limit, and each
 * reports failure as an error value of its own.
 */
#include "CollaborationControlCenter/console/CollaborationLocalStatusBoard.hpp"

#include "CollaborationControlCenter/console/CollaborationConsoleProjection.hpp"

#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::collaboration {

namespace CollaborationLocalMetadataFileAdapter {

namespace {

using FileError = CollaborationLocalMetadataFileError;

// Unknown means lstat failed for a reason other than absence, such as a denied search permission.
// load() reports it as missing.
enum class NodeKind { absent, link, directory, regular, other, unknown };

struct Node {
    NodeKind kind = NodeKind::unknown;
    struct stat status {};
};

// Uses lstat so that a link in the last path component is seen as a link instead of as its target.
// ENOTDIR counts as absent, since a path below a non-directory cannot exist.
Node lookAt(const std::filesystem::path& path) {
    Node node;
    if (::lstat(path.c_str(), &node.status) != 0) {
        node.kind = errno == ENOENT || errno == ENOTDIR ? NodeKind::absent : NodeKind::unknown;
        return node;
    }
    if (S_ISLNK(node.status.st_mode)) {
        node.kind = NodeKind::link;
    } else if (S_ISDIR(node.status.st_mode)) {
        node.kind = NodeKind::directory;
    } else if (S_ISREG(node.status.st_mode)) {
        node.kind = NodeKind::regular;
    } else {
        node.kind = NodeKind::other;
    }
    return node;
}

} // namespace

platform::Expected<std::string, CollaborationLocalMetadataFileError> load(std::string_view projectRoot) {
    // An empty root fails the first test. A tilde is refused anywhere, so "/work/a~b" is invalid
    // too and no home shorthand is ever expanded. An embedded NUL would end the path early in the
    // C calls and make them act on a different path.
    if (!projectRoot.starts_with('/') || projectRoot.find('~') != std::string_view::npos ||
        projectRoot.find('\0') != std::string_view::npos)
        return platform::unexpected(FileError::invalidRoot);
    // Works on the text alone, without touching the disk: "/a/b/../c" becomes "/a/c".
    const auto root = std::filesystem::path(std::string(projectRoot)).lexically_normal();
    const auto folder = root / folderName;
    const auto file = folder / fileName;

    const auto rootNode = lookAt(root);
    const auto folderNode = lookAt(folder);
    const auto fileNode = lookAt(file);
    // Links are tested before the directory checks, because a linked folder is not of kind
    // directory and would otherwise be reported as missing.
    for (const auto* node : {&rootNode, &folderNode, &fileNode})
        if (node->kind == NodeKind::link) return platform::unexpected(FileError::symbolicLinkRejected);
    if (rootNode.kind != NodeKind::directory || folderNode.kind != NodeKind::directory)
        return platform::unexpected(FileError::missing);
    if (fileNode.kind == NodeKind::absent || fileNode.kind == NodeKind::unknown)
        return platform::unexpected(FileError::missing);
    if (fileNode.kind != NodeKind::regular) return platform::unexpected(FileError::notRegularFile);
    // Exactly the maximum size is accepted. The cast makes the signed st_size comparable with the
    // unsigned limit.
    if (static_cast<std::uint64_t>(fileNode.status.st_size) > CollaborationLocalStatusBoardParser::maximumBytes)
        return platform::unexpected(FileError::oversized);

    // What was looked at may be swapped before the open: the descriptor decides.
    platform::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // O_NOFOLLOW makes the open fail with ELOOP if the file has become a link, hence that mapping.
    // O_NONBLOCK keeps the open from waiting on a FIFO put in its place, so the type check below
    // can refuse it.
    if (!descriptor) {
        return platform::unexpected(errno == ELOOP ? FileError::symbolicLinkRejected
                                    : errno == ENOENT ? FileError::missing
                                                      : FileError::unreadable);
    }
    struct stat opened {};
    if (::fstat(descriptor.get(), &opened) != 0) return platform::unexpected(FileError::unreadable);
    if (!S_ISREG(opened.st_mode)) return platform::unexpected(FileError::notRegularFile);
    if (static_cast<std::uint64_t>(opened.st_size) > CollaborationLocalStatusBoardParser::maximumBytes)
        return platform::unexpected(FileError::oversized);
    try {
        // The limit applies again while reading, because the file can grow after fstat. An empty
        // result means too much data; a read failure arrives as an exception and becomes
        // unreadable.
        const auto bytes = platform::readDescriptorWithin(descriptor.get(),
                                                          CollaborationLocalStatusBoardParser::maximumBytes, 64 * 1024);
        if (!bytes) return platform::unexpected(FileError::oversized);
        return std::string(platform::asText(*bytes));
    } catch (const std::exception&) {
        return platform::unexpected(FileError::unreadable);
    }
}

} // namespace CollaborationLocalMetadataFileAdapter

namespace CollaborationLocalStatusBoardParser {

namespace {

using ParseError = CollaborationLocalStatusBoardParseError;
using State = CollaborationConsoleState;
using Freshness = CollaborationMetadataFreshness;

// Entries must be lower case, as they are searched for in lowercased text. The match is by
// substring, so a title such as "Tokenizer work" is replaced as well.
constexpr std::array<std::string_view, 10> kUnsafeTitleMarkers{
    "/users/", "file://", "\\", ".log", "token", "cookie", "password", "auth.json", "accountid", "threadid",
};

std::string collapsedWhiteSpace(std::string_view text) { return consoleNormalisedText(text, 0); }

// Fractional seconds and a zone offset are accepted. Text that does not parse yields no time,
// which makes the freshness unknown but does not reject the board.
std::optional<platform::SystemTime> updateTime(std::string_view text) {
    return platform::parseIso8601(text, {.fraction = platform::Iso8601ParseOptions::FractionRule::optional,
                                         .allowOffset = true});
}

// Each time counted on its own: the difference of two far-apart times does
// not fit the clock's nanoseconds ("1717-…" against now).
double secondsFrom(platform::SystemTime earlier, platform::SystemTime later) {
    return std::chrono::duration<double>(later.time_since_epoch()).count() -
           std::chrono::duration<double>(earlier.time_since_epoch()).count();
}

// The bounds are inclusive: 300 seconds is fresh, 301 degraded, 1800 still degraded, 1801 stale. A
// time even slightly in the future is unknown, so a clock running ahead cannot make a board look
// fresh.
Freshness freshnessAt(const std::optional<platform::SystemTime>& updated, platform::SystemTime now) {
    if (!updated) return Freshness::unknown;
    const double age = secondsFrom(*updated, now);
    if (age < 0) return Freshness::unknown;
    if (age <= 300) return Freshness::fresh;
    if (age <= 1800) return Freshness::degraded;
    return Freshness::stale;
}

// Expects the freshness computed from the same two times; the wording of the other classes is
// fixed and only degraded shows a number.
std::string ageSummary(const std::optional<platform::SystemTime>& updated, platform::SystemTime now,
                       Freshness freshness) {
    if (!updated) return "更新时间未知";
    switch (freshness) {
    case Freshness::fresh: return "5 分钟内";
    case Freshness::degraded: {
        // Minutes are cut, not rounded: 1799 seconds is 29.98 minutes and shows as 29.
        const double minutes = secondsFrom(*updated, now) / 60;
        return std::to_string(std::max<long long>(static_cast<long long>(minutes), 0)) + " 分钟前";
    }
    case Freshness::stale: return "超过 30 分钟";
    case Freshness::unknown: break;
    }
    return "更新时间未知";
}

// A lane as written in the file, before any judgement. Only the status is mandatory; the optionals
// keep an absent key apart from a false or empty one.
struct LaneWire {
    std::optional<std::string> title;
    std::optional<std::string> name;
    std::string status;
    std::optional<bool> blocked;
    std::optional<bool> archived;
    std::optional<bool> needsUserConfirmation;
};

std::optional<bool> optionalFlag(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    return value ? std::optional(value->readBool()) : std::nullopt;
}

std::optional<std::string> optionalString(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    return value ? std::optional(value->readString()) : std::nullopt;
}

// A JsonReadError raised in here is caught in parse(), so one malformed lane rejects the whole
// board, even if that lane is archived.
LaneWire readLane(platform::JsonValueReader value) {
    auto object = value.object();
    LaneWire lane;
    lane.title = optionalString(object, "title");
    lane.name = optionalString(object, "name");
    lane.status = object.required("status").readString();
    lane.blocked = optionalFlag(object, "blocked");
    lane.archived = optionalFlag(object, "archived");
    lane.needsUserConfirmation = optionalFlag(object, "needsUserConfirmation");
    return lane;
}

bool oneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

// Turns a lane into its display form, or into nothing if it should not appear. The order decides
// conflicts: a completed lane is dropped even when flagged blocked, and blocked wins over a needed
// confirmation. Status words are compared in lower case.
std::optional<CollaborationLocalMetadataLane> mapLane(const LaneWire& lane) {
    const auto status = platform::lowercased(lane.status);
    if (lane.archived.value_or(false)) return std::nullopt;
    if (oneOf(status, {"completed", "archived", "replaced", "deprecated"})) return std::nullopt;
    State state;
    if (lane.blocked.value_or(false) || status == "blocked") {
        state = State::blocked;
    } else if (lane.needsUserConfirmation.value_or(false) ||
               oneOf(status, {"awaiting_report", "needs-confirmation", "needs_confirmation", "awaiting"})) {
        state = State::awaiting;
    } else if (status == "stale") {
        state = State::stale;
    } else if (status == "active") {
        state = State::active;
    } else {
        // An unrecognised status is left out silently. "paused" alone disappears, but "paused"
        // with blocked set was already taken above.
        return std::nullopt;
    }
    // Presence decides, not content: an empty title still wins over a name and then ends as the
    // restricted-item fallback in safeText().
    const std::string raw = lane.title ? *lane.title : lane.name ? *lane.name : std::string("协作项");
    return CollaborationLocalMetadataLane{safeText(raw, "受限协作项", titleLimit), state};
}

// Lower numbers come first. mapLane() produces only the four listed states, so the default merely
// completes the switch.
int priority(State state) noexcept {
    switch (state) {
    case State::blocked: return 0;
    case State::awaiting: return 1;
    case State::stale: return 2;
    case State::active: return 3;
    default: return 4;
    }
}

} // namespace

// Validity is checked first because the later steps work on characters. Markers are searched in
// the full text before it is cut, so one lying beyond the limit still triggers the fallback.
std::string safeText(std::string_view text, std::string_view fallback, std::size_t limit) {
    if (!platform::isValidUtf8(text)) return std::string(fallback);
    auto collapsed = collapsedWhiteSpace(text);
    if (collapsed.empty()) return std::string(fallback);
    const auto lower = platform::lowercased(collapsed);
    for (const auto marker : kUnsafeTitleMarkers)
        if (lower.find(marker) != std::string::npos) return std::string(fallback);
    // Counts characters, not bytes, and reserves one for the ellipsis: with limit 5, "abcdefg"
    // becomes "abcd…". A limit of 0 means no cut.
    if (limit > 0 && platform::characterCount(collapsed) > limit)
        return std::string(platform::characterPrefix(collapsed, limit - 1)) + "…";
    return collapsed;
}

platform::Expected<CollaborationLocalStatusBoardMetadata, CollaborationLocalStatusBoardParseError>
parse(std::string_view bytes, platform::SystemTime now) {
    // Repeated here because parse() also accepts bytes that did not come from load(); it refuses
    // them before any decoding work.
    if (bytes.size() > maximumBytes) return platform::unexpected(ParseError::oversized);
    std::string schema;
    std::string project;
    std::string updatedAt;
    std::vector<LaneWire> wires;
    try {
        const auto tree = platform::parseStrictJson(bytes, {.maximumBytes = maximumBytes, .allowScalarTopLevel = false});
        auto object = platform::JsonValueReader(tree).object();
        schema = object.required("schemaVersion").readString();
        project = object.required("project").readString();
        updatedAt = object.required("updatedAt").readString();
        const auto lanes = object.required("lanes").array();
        lanes.forEach([&](platform::JsonValueReader lane) { wires.push_back(readLane(lane)); });
    } catch (const platform::JsonReadError&) {
        return platform::unexpected(ParseError::malformed);
    }
    // Checked only after all required keys were read, so a board with another schema and no lanes
    // is reported as malformed, not as a mismatch.
    if (schema != schemaVersion) return platform::unexpected(ParseError::schemaMismatch);
    // Counts the lanes as written, including finished ones that would be dropped next.
    if (wires.size() > maxLaneCount) return platform::unexpected(ParseError::modelLimitExceeded);

    const auto updated = updateTime(updatedAt);
    const auto freshness = freshnessAt(updated, now);
    std::vector<CollaborationLocalMetadataLane> lanes;
    for (const auto& wire : wires)
        if (auto lane = mapLane(wire)) lanes.push_back(std::move(*lane));
    // An old or undated board cannot vouch for work still running, so active becomes stale.
    // Blocked and awaiting lanes keep their state. This must precede the sort, because it changes
    // the lane's priority.
    if (freshness == Freshness::stale || freshness == Freshness::unknown) {
        for (auto& lane : lanes)
            if (lane.state == State::active) lane.state = State::stale;
    }
    // Stable, so lanes of equal priority keep the file's order: active A, blocked B, active C
    // comes out as B, A, C.
    std::ranges::stable_sort(lanes, {}, [](const CollaborationLocalMetadataLane& lane) { return priority(lane.state); });
    return CollaborationLocalStatusBoardMetadata{safeText(project, "本地项目", titleLimit), freshness,
                                                 ageSummary(updated, now, freshness), std::move(lanes)};
}

} // namespace CollaborationLocalStatusBoardParser

} // namespace tessory::collaboration
