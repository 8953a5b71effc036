#pragma once
// A collaboration project's status board, ".veltrane/status-board.json"
// below the project's root: the reader that refuses links, non-files and
// files over the limit and returns the bytes, and the parser that turns them
// into safe console data (a project title, a freshness class, an age text and
// the lanes by urgency). Every text from the file is white-space-normalised,
// cut to 48 characters and replaced by a fixed text when empty or holding a
// marker of paths, logs, credentials or identifiers. Failures are typed
// codes; nothing is written. Stateless; any thread (load blocks on files).

#include "CollaborationControlCenter/console/CollaborationConsoleState.hpp"

#include "TessoryPlatform/base/Expected.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct CollaborationLocalMetadataLane {
    std::string title;
    CollaborationConsoleState state = CollaborationConsoleState::active;

    friend bool operator==(const CollaborationLocalMetadataLane&, const CollaborationLocalMetadataLane&) = default;
};

struct CollaborationLocalStatusBoardMetadata {
    std::string projectTitle;
    CollaborationMetadataFreshness freshness = CollaborationMetadataFreshness::unknown;
    std::string ageSummary;
    // In priority order.
    std::vector<CollaborationLocalMetadataLane> lanes;

    friend bool operator==(const CollaborationLocalStatusBoardMetadata&,
                           const CollaborationLocalStatusBoardMetadata&) = default;
};

enum class CollaborationLocalStatusBoardParseError { malformed, oversized, schemaMismatch, modelLimitExceeded };

enum class CollaborationLocalMetadataFileError {
    invalidRoot,
    symbolicLinkRejected,
    missing,
    notRegularFile,
    oversized,
    unreadable,
};

namespace CollaborationLocalMetadataFileAdapter {

inline constexpr std::string_view folderName = ".veltrane";
inline constexpr std::string_view fileName = "status-board.json";

// The root must be absolute and free of "~"; "." and ".." are removed as
// text. No link is followed at the root, the folder or the file, and the file
// is opened without following a link and without blocking, then judged by
// its descriptor, so a FIFO or a link swapped in is refused, never read.
platform::Expected<std::string, CollaborationLocalMetadataFileError> load(std::string_view projectRoot);

} // namespace CollaborationLocalMetadataFileAdapter

namespace CollaborationLocalStatusBoardParser {

inline constexpr std::size_t maximumBytes = 524'288;
inline constexpr std::size_t maxLaneCount = 256;
inline constexpr std::string_view schemaVersion = "cvt.status_board.v1";
inline constexpr std::size_t titleLimit = 48;

platform::Expected<CollaborationLocalStatusBoardMetadata, CollaborationLocalStatusBoardParseError>
parse(std::string_view bytes, platform::SystemTime now);

// White space collapsed; the fallback when empty or holding a marker; cut to
// `limit` characters with "…".
std::string safeText(std::string_view text, std::string_view fallback, std::size_t limit);

} // namespace CollaborationLocalStatusBoardParser

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationLocalStatusBoardParseError> {
    using Error = collaboration::CollaborationLocalStatusBoardParseError;
    static constexpr std::array<std::pair<Error, std::string_view>, 4> entries{{
        {Error::malformed, "malformed"},
        {Error::oversized, "oversized"},
        {Error::schemaMismatch, "schemaMismatch"},
        {Error::modelLimitExceeded, "modelLimitExceeded"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationLocalMetadataFileError> {
    using Error = collaboration::CollaborationLocalMetadataFileError;
    static constexpr std::array<std::pair<Error, std::string_view>, 6> entries{{
        {Error::invalidRoot, "invalidRoot"},
        {Error::symbolicLinkRejected, "symbolicLinkRejected"},
        {Error::missing, "missing"},
        {Error::notRegularFile, "notRegularFile"},
        {Error::oversized, "oversized"},
        {Error::unreadable, "unreadable"},
    }};
};

} // namespace tessory::platform
