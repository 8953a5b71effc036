#pragma once
// The values of the panel's file tray: one staged file, the kind of a drop,
// and what became of the last drop. A staged file is a reference only: the
// file stays where it is and is never copied, moved or opened for writing.
// Plain values; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessory::filetray {

struct SurfaceTrayItem {
    // The resolved file's absolute file URL (links resolved, standardised);
    // unique within the tray.
    std::string id;
    // The last path component of that URL; never empty.
    std::string name;
    // "folder" for a directory, "doc" for anything else.
    std::string thumbnailSymbol;
    // The resolved file; reception always sets it.
    std::optional<std::filesystem::path> shareURL;

    friend bool operator==(const SurfaceTrayItem&, const SurfaceTrayItem&) = default;
};

enum class SurfaceTrayDropKind { fileURL, filePromise, mixed, unsupported };

class SurfaceTrayDropState {
public:
    enum class Case { accepted, partial, idle, hovering, processing, rejected, duplicate, invalid, locked };

    SurfaceTrayDropState() = default;
    static SurfaceTrayDropState accepted(SurfaceTrayDropKind kind) { return {Case::accepted, kind, 0}; }
    static SurfaceTrayDropState partial(std::int64_t unreadable) {
        return {Case::partial, SurfaceTrayDropKind::fileURL, unreadable};
    }
    static SurfaceTrayDropState of(Case value) { return {value, SurfaceTrayDropKind::fileURL, 0}; }

    Case value() const noexcept { return case_; }
    bool is(Case value) const noexcept { return case_ == value; }
    // accepted only.
    SurfaceTrayDropKind kind() const noexcept { return kind_; }
    // partial only: the entries that could not be read.
    std::int64_t unreadable() const noexcept { return unreadable_; }

    friend bool operator==(const SurfaceTrayDropState&, const SurfaceTrayDropState&) = default;

private:
    SurfaceTrayDropState(Case value, SurfaceTrayDropKind kind, std::int64_t unreadable)
        : case_(value), kind_(kind), unreadable_(unreadable) {}

    Case case_ = Case::idle;
    SurfaceTrayDropKind kind_ = SurfaceTrayDropKind::fileURL;
    std::int64_t unreadable_ = 0;
};

// The case's name, for diagnostics and tests ("accepted", "partial", ...).
const char* caseName(SurfaceTrayDropState::Case value) noexcept;

} // namespace tessory::filetray
