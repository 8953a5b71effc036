#pragma once
// The rule book of the static source verifier: which repository files count for
// which scan, which platform interfaces production code may not name, and which
// reviewed files may name which of them. Constants and pure functions over
// relative paths only; it reads no files.
//
// Paths are relative to the repository root, use "/" and compare as exact,
// case-sensitive text. A path the tables write without an extension ("a stem")
// names a source file: the stem followed by one of `sourceFileExtensions`.
//
// The interface markers are the C++ forms of the interfaces this code base uses
// for files, the home folder, the environment, defaults, the keychain, child
// processes, the network and desktop launching. Most are plain case-sensitive
// texts; a few are regular expressions, where a bare name would also match
// ordinary words. The data lives in BoundaryStaticScanPolicyTables.cpp, the one
// place to extend when a file is reviewed.
//
// Tables are built once, thread-safely, on first use; any thread.

#include "TessoryAppBoundary/identity/BoundaryDenylist.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::boundary {

enum class BoundaryScanClassification {
    activeValue, // values in the file are live: scanned for denied identities
    evidenceOnly, // holds identity values only as evidence: not scanned for them
    ignored, // outside the scanned sources
};

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::BoundaryScanClassification> {
    static constexpr std::array<std::pair<boundary::BoundaryScanClassification, std::string_view>, 3> entries{{
        {boundary::BoundaryScanClassification::activeValue, "activeValue"},
        {boundary::BoundaryScanClassification::evidenceOnly, "evidenceOnly"},
        {boundary::BoundaryScanClassification::ignored, "ignored"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

inline std::string_view toRaw(BoundaryScanClassification classification) noexcept {
    return platform::toRaw(classification);
}
inline std::optional<BoundaryScanClassification> scanClassificationFromRaw(std::string_view raw) noexcept {
    return platform::fromRaw<BoundaryScanClassification>(raw);
}

struct BoundaryForbiddenAPIMarker {
    // Stable identifier of the interface: dotted lower-case words.
    std::string code;
    // The source text whose presence marks use of the interface (for a marker
    // tested by a pattern, the text the pattern is named after).
    std::string literal;

    friend bool operator==(const BoundaryForbiddenAPIMarker&, const BoundaryForbiddenAPIMarker&) = default;
};

class BoundaryStaticScanPolicy {
public:
    BoundaryStaticScanPolicy() = delete;

    struct ReviewedNativeAdapter {
        // The compilation condition that wraps the whole reviewed file.
        std::string scope;
        // SHA-256 of the reviewed file's bytes, 64 lower-case hexadecimal digits;
        // empty until the file has been reviewed, which exempts nothing.
        std::string sha256;
        // The marker codes the reviewed file may use.
        std::set<std::string> codes;
    };

    // How the verifier tests one marker code beyond a plain substring search.
    struct MarkerTest {
        std::string code;
        // An ICU regular expression searched instead of the literal.
        std::string pattern;
        // Texts removed from the file, in order, before the test, in every path:
        // uses of the same name that are not uses of the interface.
        std::vector<std::string> removedEverywhere;
    };

    // A reviewed, narrow allowance of one marker in one file.
    struct PathMarkerAllowance {
        enum class Kind {
            // The marker counts only on a line (trimmed of spaces and tabs) that
            // is none of `texts`.
            allowedLines,
            // `texts` are removed, in order, before the test.
            removedTexts,
            // Lines of "#if TESSORY_DEV" branches are left out before the test.
            outsideDevelopmentBlocks,
        };
        std::string code;
        std::string path; // a stem
        Kind kind;
        std::vector<std::string> texts;
    };

    static constexpr std::array<std::string_view, 2> sourceFileExtensions = {".cpp", ".hpp"};
    // The repository's build manifest, the application's build project and its
    // settings file named after the application target.
    static constexpr std::string_view packageManifestPath = "CMakeLists.txt";
    static constexpr std::string_view applicationProjectPath = "App/CMakeLists.txt";
    static constexpr std::string_view applicationProjectSettingsPath = "App/cmake/TessoryNextPreview.cmake";
    static constexpr std::string_view denylistSourceStem = "Sources/TessoryAppBoundary/BoundaryDenylist";
    static constexpr std::string_view oauthKeychainExceptionPath = "App/Sources/CodexOAuthSecurityShell";

    // All sixteen scopes, in declaration order.
    static const std::vector<BoundaryDenylistScope>& productionDenylistScopes();
    // Every marker, in the order of results.
    static const std::vector<BoundaryForbiddenAPIMarker>& forbiddenProductionAPIMarkers();
    // Texts removed before the "workspace.launch" test: registrations that
    // launch nothing.
    static const std::vector<std::string>& allowedWorkspaceNotificationMarkers();
    // By stem: the marker codes the file may use.
    static const std::map<std::string, std::set<std::string>>& reviewedAdapterAPICodes();
    // By stem: files exempt only while their bytes equal the reviewed digest.
    static const std::map<std::string, ReviewedNativeAdapter>& reviewedNativeAdapters();
    static const std::vector<MarkerTest>& markerTests();
    static const std::vector<PathMarkerAllowance>& pathMarkerAllowances();

    // The path without its source-file extension and without the folders that
    // group a module's or the application's files by concern
    // ("Sources/<Module>/<concern>/File.cpp" is "Sources/<Module>/File",
    // "App/Sources/<Feature>/File.cpp" is "App/Sources/File"); none for other files.
    static std::optional<std::string> sourceStem(std::string_view path);
    // A stem as the tables write it, with the same grouping folders dropped.
    static std::string ungroupedStem(std::string_view stem);
    // Whether the path is the source file the stem names.
    static bool namesSourceFile(std::string_view path, std::string_view stem);

    // The markers in table order less the codes the path's reviewed entry grants.
    static std::vector<BoundaryForbiddenAPIMarker> forbiddenProductionAPIMarkers(std::string_view path);
    static BoundaryScanClassification classification(std::string_view path);
    static bool isForbiddenAPIProductionPath(std::string_view path);
};

} // namespace tessory::boundary
