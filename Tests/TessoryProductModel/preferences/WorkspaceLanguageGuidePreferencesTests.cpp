// When the language guide may show again, and the build information a view
// shows.

#include "TessoryProductModel/preferences/ProductBuildInfo.hpp"
#include "TessoryProductModel/preferences/WorkspaceLanguageGuidePreferences.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::product {
namespace {

using platform::SwiftDate;
using Value = platform::UserDefaultsValue;
using Guide = WorkspaceLanguageGuidePreferences;

// Checks how long the language guide must wait before it shows again, and which texts
// ProductBuildInfo takes from a bundle. The guide tests run on a UserDefaults store in the
// fixture's own directory. guide_ and the direct writes through defaults_ share that store, so a
// test can plant values that the guide's setters take no part in. The clock is an argument:
// delayUntilEligible(now_) gives the seconds left, 0 for "may show now" and nullopt for "never
// while turned off".
class WorkspaceLanguageGuidePreferencesTests : public ::testing::Test {
protected:
    // The member order matters: defaults_ is built from directory_.path() and guide_ from
    // defaults_, and destruction runs the other way round.
    testing::TemporaryDirectory directory_;
    std::shared_ptr<platform::UserDefaults> defaults_ =
        std::make_shared<platform::UserDefaults>(directory_.path(), "tessory.mac.stable");
    Guide guide_{defaults_};
    const SwiftDate now_{800'000'000};
};

TEST_F(WorkspaceLanguageGuidePreferencesTests, ShowsAtMostOnceAnHour) {
    EXPECT_EQ(guide_.delayUntilEligible(now_), 0.0);

    // Each row is the last showing's offset from now_ in seconds and the wait it leaves, 3600 +
    // offset held between 0 and 3600: -600 leaves 3000, -7200 would give -3600 and becomes 0,
    // 86'400 is cut to 3600.
    const std::pair<double, double> cases[] = {
        {-600, 3000}, // ten minutes ago
        {-7200, 0}, // two hours ago
        {-3600, 0}, // exactly an hour ago
        {0, 3600}, // just now
        {86'400, 3600}, // a day in the future waits one hour, not a day
        {-0.5, 3599.5},
    };
    // Each record replaces the one before, so the future time of the fifth row does not hold back
    // the sixth.
    for (const auto& [offset, expected] : cases) {
        guide_.recordShown(SwiftDate{now_.secondsSinceReferenceDate + offset});
        EXPECT_EQ(guide_.delayUntilEligible(now_), expected) << offset;
    }
    // NaN makes every ordered comparison false, so it could slip past a plain clamp; the full hour
    // is expected instead.
    EXPECT_EQ(guide_.delayUntilEligible(SwiftDate{std::numeric_limits<double>::quiet_NaN()}), 3600.0);
}

TEST_F(WorkspaceLanguageGuidePreferencesTests, TurnedOffNeverShows) {
    guide_.setDisabled(true);
    EXPECT_EQ(guide_.delayUntilEligible(now_), std::nullopt);
    // The time is recorded although the guide is off. It lies 800'000'000 seconds before now_, so
    // turning the guide on again leaves no wait.
    guide_.recordShown(SwiftDate{0});
    EXPECT_EQ(guide_.delayUntilEligible(now_), std::nullopt);
    guide_.setDisabled(false);
    EXPECT_EQ(guide_.delayUntilEligible(now_), 0.0);
}

TEST_F(WorkspaceLanguageGuidePreferencesTests, ValuesOfOtherTypesCountAsUnset) {
    defaults_->set(Guide::disabledKey, Value::string("true"));
    // A bare number is not a date here. Read as one, it would equal now_ and the wait would be
    // 3600.
    defaults_->set(Guide::lastShownKey, Value::doubleValue(now_.secondsSinceReferenceDate));
    EXPECT_EQ(guide_.delayUntilEligible(now_), 0.0);
    defaults_->set(Guide::disabledKey, Value::integer(1));
    EXPECT_EQ(guide_.delayUntilEligible(now_), 0.0);
}

TEST(ProductBuildInfoTests, ChannelLabelVersionAndBuild) {
    const ProductBuildInfo stable(ProductBundle{
        "tessory.mac.stable",
        {{"CFBundleShortVersionString", Value::string("2.4.1")}, {"CFBundleVersion", Value::string("241")}}});
    EXPECT_EQ(stable.channelLabel, "正式版");
    EXPECT_EQ(stable.version, "2.4.1");
    EXPECT_EQ(stable.build, "241");

    // The build is an integer, not a string, so it shows as a dash while the version beside it is
    // still read.
    const ProductBuildInfo preview(ProductBundle{
        "tessory.mac.preview",
        {{"CFBundleShortVersionString", Value::string("2.5.0")}, {"CFBundleVersion", Value::integer(250)}}});
    EXPECT_EQ(preview.channelLabel, "开发版");
    EXPECT_EQ(preview.version, "2.5.0");
    EXPECT_EQ(preview.build, "—");

    const ProductBuildInfo anonymous(ProductBundle{});
    // The identifier is matched with its letter case: in capitals it gets the same label as no
    // identifier at all.
    EXPECT_EQ(anonymous, ProductBuildInfo(ProductBundle{"TESSORY.MAC.STABLE", {}}));
    EXPECT_EQ(anonymous.channelLabel, "开发版");
    EXPECT_EQ(anonymous.version, "—");
    EXPECT_EQ(anonymous.build, "—");
}

} // namespace
} // namespace tessory::product
