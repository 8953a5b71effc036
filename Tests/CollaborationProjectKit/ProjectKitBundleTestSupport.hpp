/*
 * Writes the files of a kit and builds the manifest from the same texts, so that digests and sizes
 * are true by construction. The manifest is stored beside the files and also returned, which lets
 * a test damage either the files or its own copy and see what the verifier says.
 */
#pragma once
// A small project kit written into a test's folder: a conforming manifest
// whose included entries point at files made here, with their true digests.

#include "CollaborationProjectKit/resources/CollaborationProjectKitResources.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace tessory::collaboration::projectkittest {

// Creates missing folders and replaces an existing file. Binary mode keeps the bytes equal to
// those that were hashed, and the stream closes at the end of the statement, so the file is
// complete on return.
inline void writeTextFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string resourceText(int number) { return "resource " + std::to_string(number) + "\n"; }

// 18 included entries ("kit/r<N>.md", the odd ones templates), each with a
// file below <bundle>/Collaboration.
inline CollaborationManifest writtenKit(const std::filesystem::path& bundle) {
    CollaborationManifest manifest;
    manifest.schemaVersion = "1";
    manifest.generatedForBatch = "batch1a";
    manifest.previewIdentity = TessoryPreviewIdentityContract::current();
    manifest.names = CollaborationNames::current();
    manifest.compatibility = {"CVT", "cvt.", ".veltrane/", true};
    // Has to match the loop below; the verifier expects exactly 18.
    manifest.includedSummary.includedExact = 18;
    manifest.boundaries = {false, "projection", "runtime_ledger_process", false, "manual"};
    for (int number = 0; number < 18; ++number) {
        CollaborationResourceEntry entry;
        entry.canonicalNormalizedPath = "kit/r" + std::to_string(number) + ".md";
        entry.bundledPath = entry.canonicalNormalizedPath;
        entry.frozenPackagePath = "package/" + entry.canonicalNormalizedPath;
        // Entry 0 holds "resource 0" and a newline, 11 bytes; from entry 10 on it is 12.
        const auto text = resourceText(number);
        entry.sha256 = platform::sha256Hex(text);
        entry.size = static_cast<std::int64_t>(text.size());
        entry.legacyHashStatus = "exact";
        entry.provenanceStatus = "frozen_exact";
        entry.kind = number % 2 ? CollaborationResourceKind::template_ : CollaborationResourceKind::projectKit;
        entry.inclusion = CollaborationResourceInclusion::included;
        entry.reason = "ours";
        manifest.resources.push_back(entry);
        writeTextFile(bundle / "Collaboration" / *entry.bundledPath, text);
    }
    // Later changes to the returned manifest do not reach this file.
    writeTextFile(bundle / "Collaboration" / "manifest.json", manifest.encode());
    return manifest;
}

} // namespace tessory::collaboration::projectkittest
