#pragma once
// The records and names of the account queue's generation store: file
// identities and signatures, verified leaves, generation documents, the redo
// record of an account erasure, the segmented layout's names, and the points
// where a test hook may stop an operation.
//
// Byte forms: generation documents and redo records are compact JSON with
// sorted keys from the canonical writer ("/" escaped as "\/", data as padded
// Base64, UUIDs upper case). A generation document is named by the SHA-256 of
// its exact bytes; a redo record is accepted only in exactly the canonical
// form. Device, inode and link counts keep Linux's full 64-bit widths.
//
// Pure values and functions; any thread.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::foundation::queue_generation {

inline constexpr std::size_t kMaximumGenerationBytes = 131'072;
inline constexpr std::size_t kMaximumFileBytes = 4'194'304;
inline constexpr std::size_t kMaximumPendingFiles = 128;
inline constexpr std::size_t kMaximumTreeFiles = 32'768;

inline constexpr std::string_view kRedoLogName = ".queue-compaction.json";
inline constexpr std::string_view kPendingPrefix = ".pending-";
inline constexpr std::string_view kPendingErasePrefix = ".pending-erase-";
inline constexpr std::string_view kPendingRootPrefix = ".pending-root-";
inline constexpr std::string_view kLayoutPrefix = "segments-v2-";
inline constexpr std::string_view kSegmentPrefix = "segment-";
inline constexpr std::string_view kDocumentSuffix = ".json";

// Device, inode, owner and mode (type bits included) of a file or directory.
struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t uid = 0;
    std::uint32_t mode = 0;

    static DirectoryIdentity of(const platform::FileIdentity& identity) noexcept;
    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

// What the store compares to notice any change to a file.
struct Signature {
    DirectoryIdentity identity;
    std::uint64_t links = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    static Signature of(const platform::FileIdentity& identity) noexcept;
    friend bool operator==(const Signature&, const Signature&) = default;
};

// One file as last verified: its name relative to the store directory (a bare
// name, or two or three components joined by "/"), signature and SHA-256.
struct Leaf {
    std::string name;
    Signature signature;
    std::string sha256;

    friend bool operator==(const Leaf&, const Leaf&) = default;
};

struct ReadLeaf {
    Leaf leaf;
    platform::Bytes data;
};

// The parent of a generation document, as the flat snapshot keeps it.
struct Header {
    std::optional<std::string> parent;
};

// The generation document: version 1, the digest name of its parent (absent
// for the first of a chain) and the settings bytes.
struct Generation {
    std::int64_t version = 1;
    std::optional<std::string> parent;
    platform::Bytes settings;

    friend bool operator==(const Generation&, const Generation&) = default;
};

// A layout or segment directory: its path relative to the store directory and
// its identity when listed.
struct ErasureDirectory {
    std::string name;
    DirectoryIdentity identity;

    friend bool operator==(const ErasureDirectory&, const ErasureDirectory&) = default;
};

struct ErasureTree {
    std::vector<Leaf> files;
    std::vector<ErasureDirectory> directories;
};

// The redo record of an account erasure (".queue-compaction.json").
struct Redo {
    std::int64_t version = 1;
    platform::Uuid operation;
    DirectoryIdentity root;
    std::optional<std::string> oldTip;
    std::vector<Leaf> inventory;
    platform::Bytes checkpoint;
    std::optional<std::vector<ErasureDirectory>> directories;

    friend bool operator==(const Redo&, const Redo&) = default;
};

// The verified picture of the store: tip, its settings, the number of
// generation documents and every file of the tree sorted by name.
struct Snapshot {
    std::optional<std::string> tip;
    std::optional<platform::Bytes> data;
    std::int64_t generations = 0;
    std::vector<Leaf> inventory;
};

// Parsed from a layout directory name "segments-v2-CCCC-<legacy tip>".
struct Layout {
    std::int64_t capacity = 0;
    std::string legacyTip;

    // Throws AccountQueueGenerationStoreError(invalidGraph) unless the name is
    // exactly the canonical form with a capacity of 1 to 4096.
    static Layout parse(std::string_view name);
    std::string name() const;

    friend bool operator==(const Layout&, const Layout&) = default;
};

struct Segment {
    std::optional<std::string> tip;
    std::optional<platform::Bytes> data;
    std::int64_t count = 0;
};

struct SegmentedState {
    std::optional<std::string> tip;
    std::optional<platform::Bytes> data;
    std::optional<Layout> layout;
    std::uint64_t lastOrdinal = 0;
    std::int64_t lastCount = 0;
};

// Where a test hook may stop an operation.
struct CompactionPoint {
    enum class Case {
        ordinaryDuplicateRemoved, // position: 0 for the first duplicate removed in this commit
        oldEntryRemoved, // position: the entry's place in the redo record's inventory
        afterLayoutDirectory,
        afterSegmentDirectory,
        afterTemporaryCreation,
        beforePublication,
        afterNamePublication,
        afterPublication,
        beforeReadback,
        ordinaryTemporaryDurable,
        ordinaryPublished,
        markerTemporaryDurable,
        markerPublished,
        checkpointTemporaryDurable,
        checkpointPublished,
        checkpointReadBack,
        markerRemoved,
    };

    Case pointCase;
    std::int64_t position = 0; // only for the two positional cases; 0 otherwise

    static CompactionPoint at(Case pointCase) noexcept { return {pointCase, 0}; }
    static CompactionPoint ordinaryDuplicateRemoved(std::int64_t position) noexcept {
        return {Case::ordinaryDuplicateRemoved, position};
    }
    static CompactionPoint oldEntryRemoved(std::int64_t position) noexcept { return {Case::oldEntryRemoved, position}; }

    friend bool operator==(const CompactionPoint&, const CompactionPoint&) = default;
};

} // namespace tessory::foundation::queue_generation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::queue_generation::CompactionPoint::Case> {
    static constexpr std::array<std::pair<foundation::queue_generation::CompactionPoint::Case, std::string_view>, 17>
        entries{{
            {foundation::queue_generation::CompactionPoint::Case::ordinaryDuplicateRemoved, "ordinaryDuplicateRemoved"},
            {foundation::queue_generation::CompactionPoint::Case::oldEntryRemoved, "oldEntryRemoved"},
            {foundation::queue_generation::CompactionPoint::Case::afterLayoutDirectory, "afterLayoutDirectory"},
            {foundation::queue_generation::CompactionPoint::Case::afterSegmentDirectory, "afterSegmentDirectory"},
            {foundation::queue_generation::CompactionPoint::Case::afterTemporaryCreation, "afterTemporaryCreation"},
            {foundation::queue_generation::CompactionPoint::Case::beforePublication, "beforePublication"},
            {foundation::queue_generation::CompactionPoint::Case::afterNamePublication, "afterNamePublication"},
            {foundation::queue_generation::CompactionPoint::Case::afterPublication, "afterPublication"},
            {foundation::queue_generation::CompactionPoint::Case::beforeReadback, "beforeReadback"},
            {foundation::queue_generation::CompactionPoint::Case::ordinaryTemporaryDurable, "ordinaryTemporaryDurable"},
            {foundation::queue_generation::CompactionPoint::Case::ordinaryPublished, "ordinaryPublished"},
            {foundation::queue_generation::CompactionPoint::Case::markerTemporaryDurable, "markerTemporaryDurable"},
            {foundation::queue_generation::CompactionPoint::Case::markerPublished, "markerPublished"},
            {foundation::queue_generation::CompactionPoint::Case::checkpointTemporaryDurable,
             "checkpointTemporaryDurable"},
            {foundation::queue_generation::CompactionPoint::Case::checkpointPublished, "checkpointPublished"},
            {foundation::queue_generation::CompactionPoint::Case::checkpointReadBack, "checkpointReadBack"},
            {foundation::queue_generation::CompactionPoint::Case::markerRemoved, "markerRemoved"},
        }};
};

} // namespace tessory::platform

namespace tessory::foundation::queue_generation {

inline std::string_view toString(CompactionPoint::Case pointCase) noexcept { return platform::toRaw(pointCase); }

// 64 lower-case hexadecimal characters of the SHA-256 of the bytes.
std::string digest(platform::ByteView bytes);
// Exactly 64 characters, each "0"-"9" or "a"-"f".
bool isDigestText(std::string_view text) noexcept;
// A digest text followed by ".json".
bool isGenerationDocumentName(std::string_view name) noexcept;
// `prefix` followed by the canonical (upper-case) text of a UUID, exactly.
bool canonicalUUIDSuffix(std::string_view name, std::string_view prefix);

// Canonical bytes of a generation document or a redo record.
platform::Bytes encode(const Generation& generation);
platform::Bytes encode(const Redo& redo);

// 1 to 131,072 bytes of an object with "version" and "settings" (and optionally
// "parent", null meaning absent), version 1, a digest-text parent and settings
// the repository decodes. invalidGraph for the shape; the strict reader's and
// the settings decoder's errors pass through.
Generation decodeGeneration(platform::ByteView bytes);

// At most 4 MiB of an object with the record's keys, decoded and then required
// to be byte for byte its canonical encoding; unsafeStorage otherwise. Errors
// of the strict reader and the typed decoder pass through.
Redo decodeRedo(platform::ByteView bytes);

// "segment-" + the ordinal as 20 digits; the ordinal must not be 0. Throws
// invalidGraph for any other form.
std::uint64_t segmentOrdinal(std::string_view name);
std::string segmentName(std::uint64_t ordinal);

// Names an erasure may list: a generation document, ".pending-" or
// ".pending-erase-" and a UUID at the top; layout/segment/(document or
// ".pending-" and a UUID) below. Any other shape is refused.
bool validErasurePath(std::string_view path);

// The pieces of a path split at every "/", empty pieces kept.
std::vector<std::string> splitKeepingEmpty(std::string_view path);

} // namespace tessory::foundation::queue_generation
