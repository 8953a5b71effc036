#pragma once
// The proof an ordinary cleanup takes before it removes anything from the
// journal directory: every file there is one of the switch's own files, part
// of a complete chain of handoff records, or a file such a chain or an own
// retained-ownership record accounts for. It pins the identities of the Codex
// home and the journal directory and of every file (owner, mode, size, times,
// access list and content digest). Held in memory for one finalization run,
// never stored; it changes only through a successful revalidation.

#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::storage {

struct OrdinaryNativeClosure {
    // Bounds of one build.
    static constexpr std::size_t kMaximumNames = 8192;
    static constexpr std::size_t kMaximumNameBytes = 255;
    static constexpr std::uint64_t kMaximumTotalBytes = 16'777'216;
    static constexpr std::size_t kMaximumFileBytes = 1'048'576;
    static constexpr std::size_t kMaximumRecordBytes = 262'144;
    static constexpr int kMaximumChainDepth = 128; // depths 0 to 128
    static constexpr std::size_t kMaximumOperations = 128;
    static constexpr std::size_t kMaximumDescriptorBytes = 16'384;

    std::vector<DesktopReplacementOperation> operations;
    std::optional<std::string> cleanupJournalDigest;
    std::optional<std::string> cleanupBackupDigest;
    std::string rootIdentity;
    std::string directoryIdentity;
    std::map<std::string, std::string> files; // name to file identity

    bool operator==(const OrdinaryNativeClosure&) const = default;
};

} // namespace tessory::storage
