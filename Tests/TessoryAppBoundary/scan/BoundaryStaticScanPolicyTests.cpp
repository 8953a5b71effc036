#include "TessoryAppBoundary/scan/BoundaryStaticScanPolicy.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessory::boundary {
namespace {

using Policy = BoundaryStaticScanPolicy;
using Classification = BoundaryScanClassification;

TEST(BoundaryStaticScanPolicyTests, ClassificationRulesApplyInOrder) {
    struct Case {
        std::string path;
        Classification expected;
        bool production;
    };
    const std::vector<Case> cases = {
        {"Sources/TessoryAppBoundary/BoundaryDenylist.cpp", Classification::evidenceOnly, true},
        {"Sources/TessoryAppBoundary/BoundaryDenylist.hpp", Classification::evidenceOnly, true},
        {"Sources/TessoryAppBoundary/BoundaryDenylist.txt", Classification::activeValue, true},
        {"Sources/TessoryAppBoundary/BoundaryDenylistTables.cpp", Classification::activeValue, true},
        {"Sources/TessoryFoundation/Notes/0PB-Delta-Review.md", Classification::evidenceOnly, false},
        {"Docs/x-0pb-implementation-report.md", Classification::evidenceOnly, false},
        {"Tests/TessoryAppBoundary/AnyTests.cpp", Classification::evidenceOnly, false},
        {"Tests/TessoryFoundationTests/AnyTests.cpp", Classification::ignored, false},
        {"README.md", Classification::evidenceOnly, false},
        {"Docs/README.md", Classification::ignored, false},
        {"CMakeLists.txt", Classification::activeValue, true},
        {"cmake/TessoryModule.cmake", Classification::ignored, false},
        {"App/CMakeLists.txt", Classification::activeValue, true},
        {"App/cmake/TessoryNextPreview.cmake", Classification::activeValue, true},
        {"Other/CMakeLists.txt", Classification::ignored, false},
        {"Sources/TessoryFoundation/LocalFilePersistenceStore.cpp", Classification::activeValue, false},
        {"Sources/TessoryNextPreviewCLI/main.cpp", Classification::activeValue, true},
        {"App/Sources/PreviewRootView.cpp", Classification::activeValue, true},
        {"App/Sources/Views/Panel.qml", Classification::activeValue, true},
        {"App/Resources/icon.svg", Classification::ignored, false},
        {"/Sources/TessoryAppBoundary/X.cpp", Classification::ignored, false},
        {"./App/Sources/X.cpp", Classification::ignored, false},
        {"app/sources/X.cpp", Classification::ignored, false},
        {"", Classification::ignored, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Policy::classification(testCase.path), testCase.expected) << testCase.path;
        EXPECT_EQ(Policy::isForbiddenAPIProductionPath(testCase.path), testCase.production) << testCase.path;
    }
}

TEST(BoundaryStaticScanPolicyTests, ReviewedFilesLoseExactlyTheirExemptCodes) {
    const auto& all = Policy::forbiddenProductionAPIMarkers();
    for (const auto* path : {"App/Sources/PreviewSurfaceModel.cpp", "App/Sources/PreviewSurfaceModel.hpp"}) {
        const auto markers = Policy::forbiddenProductionAPIMarkers(path);
        ASSERT_EQ(markers.size(), all.size() - 1) << path;
        for (const auto& marker : markers) EXPECT_NE(marker.code, "workspace.launch");
    }
    // An unlisted path, or a listed stem with another extension, gets every marker in order.
    EXPECT_EQ(Policy::forbiddenProductionAPIMarkers("App/Sources/Unlisted.cpp"), all);
    EXPECT_EQ(Policy::forbiddenProductionAPIMarkers("App/Sources/PreviewSurfaceModel.swift"), all);
    EXPECT_EQ(Policy::forbiddenProductionAPIMarkers("App/Sources/PreviewSurfaceModel"), all);
    const auto oauth = Policy::forbiddenProductionAPIMarkers(std::string(Policy::oauthKeychainExceptionPath) + ".cpp");
    EXPECT_EQ(oauth.size(), all.size() - 2);
}

TEST(BoundaryStaticScanPolicyTests, TablesNameOnlyKnownCodes) {
    std::set<std::string> codes;
    for (const auto& marker : Policy::forbiddenProductionAPIMarkers()) {
        EXPECT_TRUE(codes.insert(marker.code).second) << "repeated code " << marker.code;
        EXPECT_FALSE(marker.literal.empty()) << marker.code;
    }
    for (const auto& [path, exempt] : Policy::reviewedAdapterAPICodes()) {
        EXPECT_FALSE(Policy::sourceStem(path).has_value()) << path << " is written with an extension";
        for (const auto& code : exempt) EXPECT_TRUE(codes.contains(code)) << path << ": " << code;
    }
    for (const auto& [path, adapter] : Policy::reviewedNativeAdapters()) {
        EXPECT_FALSE(adapter.scope.empty()) << path;
        EXPECT_TRUE(adapter.sha256.empty() || adapter.sha256.size() == 64) << path;
        for (const auto& code : adapter.codes) EXPECT_TRUE(codes.contains(code)) << path << ": " << code;
    }
    for (const auto& test : Policy::markerTests()) EXPECT_TRUE(codes.contains(test.code)) << test.code;
    for (const auto& allowance : Policy::pathMarkerAllowances()) {
        EXPECT_TRUE(codes.contains(allowance.code)) << allowance.path;
    }
    EXPECT_EQ(Policy::reviewedNativeAdapters().size(), 20u);
    EXPECT_EQ(Policy::productionDenylistScopes(),
              std::vector<BoundaryDenylistScope>(allDenylistScopes.begin(), allDenylistScopes.end()));
}

TEST(BoundaryStaticScanPolicyTests, ClassificationRawValues) {
    EXPECT_EQ(toRaw(Classification::activeValue), "activeValue");
    EXPECT_EQ(scanClassificationFromRaw("evidenceOnly"), Classification::evidenceOnly);
    EXPECT_EQ(scanClassificationFromRaw("ignored"), Classification::ignored);
    EXPECT_FALSE(scanClassificationFromRaw("Ignored").has_value());
}

} // namespace
} // namespace tessory::boundary
