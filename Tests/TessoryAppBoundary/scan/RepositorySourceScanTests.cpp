// The boundary scan over this repository's own sources: a denied legacy
// identity in live code, or an unreviewed use of a forbidden interface in a
// production path, fails here. To clear a finding, remove the use, or have the
// file reviewed and listed in BoundaryStaticScanPolicyTables.cpp.

#include "TessoryAppBoundary/scan/BoundaryStaticVerifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessory::boundary {
namespace {

namespace fs = std::filesystem;

// Files larger than this are not source text; a finding names them instead of
// letting them pass unread.
constexpr std::uintmax_t kMaximumScannedFileBytes = 4 * 1024 * 1024;

fs::path repositoryRoot() { return fs::path(TESSORY_TEST_SOURCE_DIR).parent_path().parent_path(); }

std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

bool looksBinary(const std::string& contents) {
    return contents.find('\0', 0) != std::string::npos && contents.find('\0') < 8192;
}

struct CollectedSources {
    std::vector<BoundaryScannableFile> files;
    std::vector<std::string> unreadable;
};

// Everything the policy can classify as live or production: the source folders,
// the build manifest, the application's project files and the readme.
CollectedSources collectRepositorySources(const fs::path& root) {
    CollectedSources collected;
    const auto addFile = [&](const fs::path& path) {
        const std::string relative = path.lexically_relative(root).generic_string();
        std::error_code error;
        const auto size = fs::file_size(path, error);
        if (error || size > kMaximumScannedFileBytes) {
            collected.unreadable.push_back(relative);
            return;
        }
        std::string contents = readFile(path);
        if (looksBinary(contents)) return;
        collected.files.push_back({relative, std::move(contents)});
    };
    for (const char* folder : {"Sources", "App"}) {
        const fs::path directory = root / folder;
        if (!fs::is_directory(directory)) continue;
        for (auto entry = fs::recursive_directory_iterator(directory); entry != fs::recursive_directory_iterator();
             ++entry) {
            if (entry->is_regular_file() && !entry->is_symlink()) addFile(entry->path());
        }
    }
    for (const auto name : {BoundaryStaticScanPolicy::packageManifestPath, std::string_view("README.md")}) {
        if (fs::is_regular_file(root / name)) addFile(root / name);
    }
    std::sort(collected.files.begin(), collected.files.end(),
              [](const auto& left, const auto& right) { return left.relativePath < right.relativePath; });
    return collected;
}

TEST(RepositorySourceScanTests, RepositoryPassesTheBoundaryScan) {
    const auto collected = collectRepositorySources(repositoryRoot());
    EXPECT_TRUE(collected.unreadable.empty()) << "not scanned: " << collected.unreadable.front();

    const auto findings = BoundaryStaticVerifier::scan(collected.files);
    std::ostringstream report;
    for (const auto& finding : findings) report << "\n  " << finding;
    EXPECT_TRUE(findings.empty()) << findings.size() << " boundary finding(s):" << report.str();
}

TEST(RepositorySourceScanTests, TheScanReallyReadsThisRepository) {
    const auto collected = collectRepositorySources(repositoryRoot());
    const auto has = [&](std::string_view path) {
        return std::any_of(collected.files.begin(), collected.files.end(),
                           [path](const auto& file) { return file.relativePath == path; });
    };
    EXPECT_TRUE(has("CMakeLists.txt"));
    EXPECT_TRUE(has("Sources/TessoryAppBoundary/scan/BoundaryStaticScanPolicyTables.cpp"));
    EXPECT_TRUE(has("Sources/TessoryAppBoundary/identity/BoundaryDenylist.cpp"));
    EXPECT_TRUE(has("Sources/TessoryPlatform/files/AtomicFileWrite.cpp"));

    // The same sources with one bad file more fail, for either rule.
    auto withLegacyIdentity = collected.files;
    withLegacyIdentity.push_back(
        {"Sources/TessoryPlatform/Injected.hpp", "constexpr auto id = \"orlenvik.brindlecap\";\n"});
    EXPECT_EQ(
        BoundaryStaticVerifier::scan(withLegacyIdentity),
        (std::vector<BoundaryScanFinding>{{"Sources/TessoryPlatform/Injected.hpp",
                                           BoundaryScanFindingKind::deniedIdentity(BoundaryDenylistRuleID::d01)},
                                          {"Sources/TessoryPlatform/Injected.hpp",
                                           BoundaryScanFindingKind::deniedIdentity(BoundaryDenylistRuleID::d02)}}));
    auto withFileAccess = collected.files;
    withFileAccess.push_back({"Sources/TessoryAppBoundary/Injected.cpp", "void f() { std::filesystem::remove(p); }\n"});
    EXPECT_EQ(BoundaryStaticVerifier::scan(withFileAccess),
              (std::vector<BoundaryScanFinding>{{"Sources/TessoryAppBoundary/Injected.cpp",
                                                 BoundaryScanFindingKind::forbiddenAPI("filesystem.manager")}}));
}

} // namespace
} // namespace tessory::boundary
