// The product preferences in a real defaults suite under a temporary folder:
// defaults, stored forms, bounds, values of the wrong type or a damaged suite
// file falling back without touching the other preferences, and the test for
// an earlier installation.

#include "TessoryProductModel/preferences/ProductPreferences.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <limits>

namespace tessory::product {
namespace {

using boundary::SurfaceMotionPreference;
using platform::UserDefaults;
using Value = platform::UserDefaultsValue;
using Keys = ProductPreferenceKeys;

// Gives each test its own temporary folder with a defaults suite in it and a preference store on
// top. Tests put raw values in through defaults_, including ones the store would not write, and
// read them through store_. In the other direction they write through store_ and look at the
// result through a newly opened suite, which shows what reached the file. The duration and
// animation rules need no suite and are tested without this fixture.
class ProductPreferencesTests : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return directory_ / "config"; }
    // Each call makes a separate object for the same folder and suite name, so it shares the file
    // with defaults_ but not its memory.
    std::shared_ptr<UserDefaults> openDefaults() const {
        return std::make_shared<UserDefaults>(folder(), "tessory.mac.stable");
    }

    // Members are initialised in the order of declaration: openDefaults needs the directory, and
    // the store needs the suite. Destruction runs the other way, so the directory goes last.
    testing::TemporaryDirectory directory_;
    std::shared_ptr<UserDefaults> defaults_ = openDefaults();
    ProductPreferenceStore store_{defaults_};
};

TEST_F(ProductPreferencesTests, AnEmptySuiteGivesEveryDefault) {
    EXPECT_EQ(store_.language(), ProductLanguage::system);
    EXPECT_EQ(store_.animation(), ProductAnimationPreference::system);
    EXPECT_TRUE(store_.notchVisible());
    EXPECT_EQ(store_.iconColor(), std::nullopt);
    EXPECT_EQ(store_.symbolAppearance(), ProductSymbolAppearance{});
    EXPECT_EQ(store_.motionDurationSeconds(), 0.5);
    EXPECT_EQ(store_.hoverExitDelaySeconds(), 0.2);
    EXPECT_FALSE(store_.hasExistingInstallationPreferences());
}

TEST_F(ProductPreferencesTests, StoredLanguageAnimationAndNotch) {
    // A stored value that is no language falls back and is said to be unrecognised.
    const std::tuple<Value, ProductLanguage, bool> languages[] = {
        {Value::string("en"), ProductLanguage::english, false},
        {Value::string("zh-Hans"), ProductLanguage::simplifiedChinese, false},
        {Value::string("system"), ProductLanguage::system, false},
        {Value::string("EN"), ProductLanguage::system, true},
        {Value::string("fr"), ProductLanguage::system, true},
        {Value::integer(1), ProductLanguage::system, true},
        {Value::stringArray({"en"}), ProductLanguage::system, true},
    };
    // This has to come before the loop, which leaves a value stored. A missing language and an
    // unknown one both read as system; only languageUnrecognised tells them apart.
    EXPECT_FALSE(store_.languageUnrecognised()) << "nothing stored";
    for (const auto& [stored, expected, unrecognised] : languages) {
        // Each round overwrites the same key, so nothing needs clearing in between.
        defaults_->set(Keys::language, stored);
        EXPECT_EQ(store_.language(), expected);
        EXPECT_EQ(store_.languageUnrecognised(), unrecognised);
    }

    const std::pair<Value, ProductAnimationPreference> animations[] = {
        {Value::string("reduced"), ProductAnimationPreference::reduced},
        {Value::string("system"), ProductAnimationPreference::system},
        {Value::string("Reduced"), ProductAnimationPreference::system},
        {Value::boolean(true), ProductAnimationPreference::system},
    };
    for (const auto& [stored, expected] : animations) {
        defaults_->set(Keys::animation, stored);
        EXPECT_EQ(store_.animation(), expected);
    }

    // Only a real boolean can hide the notch. The text false and the integer 0 are not converted
    // and give the default, true.
    const std::pair<Value, bool> notches[] = {
        {Value::boolean(false), false},
        {Value::boolean(true), true},
        {Value::string("false"), true},
        {Value::integer(0), true},
    };
    for (const auto& [stored, expected] : notches) {
        defaults_->set(Keys::notchVisible, stored);
        EXPECT_EQ(store_.notchVisible(), expected);
    }
}

TEST_F(ProductPreferencesTests, WritersStoreTheDocumentedForms) {
    store_.setLanguage(ProductLanguage::simplifiedChinese);
    store_.setAnimation(ProductAnimationPreference::reduced);
    store_.setNotchVisible(false);
    store_.setIconColor(ProductIconSRGB{255, 0, 16});
    store_.setSymbolAppearance({ProductSymbolFill::outline, ProductSymbolRendering::palette, ProductSymbolWeight::bold,
                                ProductSymbolAnimation::wiggle});
    // The setters adjust values before storing them: 0.23 goes to the nearest 0.05 step, 0.25, and
    // the delay of -3 is raised to 0.
    store_.setMotionDurationSeconds(0.23);
    store_.setHoverExitDelaySeconds(-3);

    // Read back through a fresh suite object, as another process would.
    const auto reopened = openDefaults();
    EXPECT_EQ(reopened->object(Keys::language), Value::string("zh-Hans"));
    EXPECT_EQ(reopened->object(Keys::animation), Value::string("reduced"));
    EXPECT_EQ(reopened->object(Keys::notchVisible), Value::boolean(false));
    EXPECT_EQ(reopened->object(Keys::iconColor), Value::string("#FF0010"));
    EXPECT_EQ(reopened->object(Keys::symbolAppearance),
              Value::dictionary({{"fill", Value::string("outline")},
                                 {"rendering", Value::string("palette")},
                                 {"weight", Value::string("bold")},
                                 {"animation", Value::string("wiggle")}}));
    // The -1 makes a missing value fail the comparison instead of reading an empty optional. The
    // tolerant comparison allows for rounding in the last bits when a step is computed.
    EXPECT_DOUBLE_EQ(reopened->doubleValue(Keys::motionDurationSeconds).value_or(-1), 0.25);
    EXPECT_EQ(reopened->object(Keys::hoverExitDelaySeconds), Value::doubleValue(0));

    const ProductPreferenceStore again(reopened);
    EXPECT_EQ(again.iconColor(), (ProductIconSRGB{255, 0, 16}));
    EXPECT_EQ(again.symbolAppearance().weight, ProductSymbolWeight::bold);

    // Setting no colour removes the key instead of storing an empty text. The newly opened suite
    // shows that the removal also reached the file.
    store_.setIconColor(std::nullopt);
    EXPECT_EQ(openDefaults()->object(Keys::iconColor), std::nullopt);
    EXPECT_EQ(store_.iconColor(), std::nullopt);
}

TEST_F(ProductPreferencesTests, IconColorOfTheWrongFormIsNoColor) {
    // The integer 0xFF0010 has the right number for a colour, yet only text is parsed, so it
    // counts as no colour.
    for (const auto& stored : {Value::string("#FF001"), Value::string("red"), Value::integer(0xFF0010),
                               Value::dictionary({{"red", Value::integer(255)}})}) {
        defaults_->set(Keys::iconColor, stored);
        EXPECT_EQ(store_.iconColor(), std::nullopt);
    }
    // Reading is more lenient than writing: spaces and lower-case digits are accepted here,
    // although the setter stores the form #FF0010.
    defaults_->set(Keys::iconColor, Value::string(" #1a2b3c "));
    EXPECT_EQ(store_.iconColor(), (ProductIconSRGB{26, 43, 60}));
}

TEST(ProductDurationTests, MotionDurationStaysInItsStepsAndBounds) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Finite numbers are rounded to steps of 0.05 and kept within 0.2 and 1.5. 0.225 is 4.5 steps
    // and goes up to 0.25; 1.47 is 29.4 steps and goes down to 1.45. Integers count as seconds,
    // while booleans, texts, NaN and both infinities give the default 0.5, so infinity does not
    // end up at the upper bound.
    const std::pair<std::optional<Value>, double> cases[] = {
        {Value::doubleValue(0.23), 0.25},
        {Value::doubleValue(0.225), 0.25},
        {Value::doubleValue(0.1), 0.2},
        {Value::doubleValue(-5), 0.2},
        {Value::doubleValue(7), 1.5},
        {Value::doubleValue(1.49), 1.5},
        {Value::doubleValue(1.47), 1.45},
        {Value::doubleValue(0.2), 0.2},
        {Value::doubleValue(0.5), 0.5},
        {Value::integer(1), 1.0},
        {Value::integer(-1), 0.2},
        {Value::boolean(true), 0.5},
        {Value::string("0.8"), 0.5},
        {Value::doubleValue(infinity), 0.5},
        {Value::doubleValue(-infinity), 0.5},
        {Value::doubleValue(std::numeric_limits<double>::quiet_NaN()), 0.5},
        {std::nullopt, 0.5},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_DOUBLE_EQ(ProductMotionDurationPreference::seconds(stored), expected);
    }
}

TEST(ProductDurationTests, HoverExitDelayStaysInItsStepsAndBounds) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The steps are the same, but the range is 0 to 1 and the default 0.2. 0.024 is 0.48 of a step
    // and falls to 0, 0.025 is exactly half and rises to 0.05, and 0.37 is 7.4 steps and becomes
    // 0.35. The integer 0 is a valid delay, whereas the boolean false is a wrong type and gives
    // 0.2.
    const std::pair<std::optional<Value>, double> cases[] = {
        {Value::doubleValue(-3), 0},
        {Value::doubleValue(0.024), 0},
        {Value::doubleValue(0.025), 0.05},
        {Value::doubleValue(2), 1.0},
        {Value::doubleValue(0.37), 0.35},
        {Value::integer(0), 0},
        {Value::doubleValue(infinity), 0.2},
        {Value::boolean(false), 0.2},
        {Value::date(platform::SwiftDate{1}), 0.2},
        {std::nullopt, 0.2},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_DOUBLE_EQ(ProductHoverExitDelayPreference::seconds(stored), expected);
    }
}

TEST(ProductAnimationTests, EffectiveMotionOnlyEverAddsReduction) {
    using Animation = ProductAnimationPreference;
    constexpr auto reduce = SurfaceMotionPreference::reduceMotion;
    constexpr auto standard = SurfaceMotionPreference::standard;
    struct Case {
        Animation preference;
        bool systemReduced;
        // Empty means that the launch did not ask for either kind of motion, which is different
        // from asking for standard.
        std::optional<SurfaceMotionPreference> launchOverride;
        SurfaceMotionPreference expected;
    };
    // One source asking for reduction is enough. A launch override of standard therefore does not
    // lift a reduction set by the system or by the preference; it only leaves standard motion in
    // place when neither of them reduces.
    const Case cases[] = {
        {Animation::system, false, std::nullopt, standard}, {Animation::system, false, standard, standard},
        {Animation::system, false, reduce, reduce},         {Animation::system, true, std::nullopt, reduce},
        {Animation::system, true, standard, reduce},        {Animation::reduced, false, standard, reduce},
        {Animation::reduced, false, std::nullopt, reduce},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(effective(testCase.preference, testCase.systemReduced, testCase.launchOverride), testCase.expected);
    }
}

TEST_F(ProductPreferencesTests, WrongTypesFallBackWithoutDisturbingOtherPreferences) {
    // Valid values and values of the wrong type are mixed in one suite, so a reader that gave up
    // on the whole suite at the first bad value would lose the language, colour or duration.
    defaults_->set(Keys::language, Value::string("en"));
    defaults_->set(Keys::animation, Value::integer(3));
    defaults_->set(Keys::notchVisible, Value::string("no"));
    defaults_->set(Keys::iconColor, Value::string("#00FF00"));
    defaults_->set(Keys::symbolAppearance, Value::string("outline"));
    defaults_->set(Keys::motionDurationSeconds, Value::doubleValue(0.8));
    defaults_->set(Keys::hoverExitDelaySeconds, Value::data({1, 2}));

    EXPECT_EQ(store_.language(), ProductLanguage::english);
    EXPECT_EQ(store_.animation(), ProductAnimationPreference::system);
    EXPECT_TRUE(store_.notchVisible());
    EXPECT_EQ(store_.iconColor(), (ProductIconSRGB{0, 255, 0}));
    EXPECT_EQ(store_.symbolAppearance(), ProductSymbolAppearance{});
    EXPECT_DOUBLE_EQ(store_.motionDurationSeconds(), 0.8);
    EXPECT_DOUBLE_EQ(store_.hoverExitDelaySeconds(), 0.2);

    // Writing one preference keeps the others, valid or not, as they were.
    store_.setNotchVisible(false);
    const ProductPreferenceStore reopened(openDefaults());
    EXPECT_EQ(reopened.language(), ProductLanguage::english);
    EXPECT_EQ(reopened.iconColor(), (ProductIconSRGB{0, 255, 0}));
    EXPECT_FALSE(reopened.notchVisible());
    // The raw object is read here because the store's reader would return system for the integer 3
    // and for a missing key alike, hiding a lost value.
    EXPECT_EQ(reopened.defaults().object(Keys::animation), Value::integer(3));
}

TEST_F(ProductPreferencesTests, ADamagedSuiteFileReadsAsDefaultsAndIsKeptAside) {
    store_.setLanguage(ProductLanguage::english);
    // The text breaks off inside the values object and so is not valid JSON. It is written
    // straight to the file, past defaults_, which from here on serves only to supply the path.
    testing::writeFixtureFile(defaults_->filePath(), "{\"format\":\"tessory.user-defaults.v1\",\"values\":{");

    // Opening and reading the damaged suite does not throw; the language saved above is gone and
    // each preference read gives its default.
    const ProductPreferenceStore damaged(openDefaults());
    EXPECT_EQ(damaged.language(), ProductLanguage::system);
    EXPECT_TRUE(damaged.notchVisible());
    EXPECT_DOUBLE_EQ(damaged.motionDurationSeconds(), 0.5);

    ProductPreferenceStore writer(openDefaults());
    writer.setAnimation(ProductAnimationPreference::reduced);
    EXPECT_EQ(writer.animation(), ProductAnimationPreference::reduced);
    // This is checked only after a write, when the damaged content would otherwise have been
    // replaced and lost.
    EXPECT_TRUE(std::filesystem::exists(defaults_->filePath().string() + ".corrupt-1"));
}

TEST_F(ProductPreferencesTests, AnyOfTheElevenKeysOfAnyTypeMeansAnEarlierInstallation) {
    for (const auto key : Keys::earlierInstallation) {
        // A separate suite name keeps these keys out of the fixture's own suite, which must still
        // be empty of them for the last check.
        const auto defaults = std::make_shared<UserDefaults>(folder(), "tessory.mac.key-check");
        const ProductPreferenceStore store(defaults);
        EXPECT_FALSE(store.hasExistingInstallationPreferences());
        // Empty data is no valid value for a preference, but the check asks only whether the key
        // is present, so it counts.
        defaults->set(key, Value::data({}));
        EXPECT_TRUE(store.hasExistingInstallationPreferences()) << key;
        // The suite lasts on disk from one round to the next, so a key left behind would make the
        // next round's first expectation fail.
        defaults->removeObject(key);
    }
    defaults_->set("someOtherKey", Value::boolean(true));
    EXPECT_FALSE(store_.hasExistingInstallationPreferences());
}

TEST_F(ProductPreferencesTests, AnEarlierInstallationFolderIsNamedByTheBundleIdentifier) {
    platform::UserFolderEnvironment environment;
    environment.home = (directory_ / "home").string();
    environment.xdgDataHome = (directory_ / "data").string();
    const ProductBundle stable{"tessory.mac.stable", {}};
    const ProductBundle anonymous{std::nullopt, {}};

    // No preference is stored until near the end of this test, so up to that point the folders
    // alone decide the answer.
    EXPECT_FALSE(store_.hasExistingInstallation(stable, environment));
    EXPECT_FALSE(store_.hasExistingInstallation(anonymous, environment));

    // The folder looked for is the bundle identifier under the XDG data root. It counts for the
    // stable bundle only; the bundle without identifier still finds nothing.
    std::filesystem::create_directories(directory_ / "data" / "tessory.mac.stable");
    EXPECT_TRUE(store_.hasExistingInstallation(stable, environment));
    EXPECT_FALSE(store_.hasExistingInstallation(anonymous, environment));

    // A bundle without identifier looks for the preview folder; a file counts too.
    testing::writeFixtureFile(directory_ / "data" / "tessory.mac.preview", "");
    EXPECT_TRUE(store_.hasExistingInstallation(anonymous, environment));

    // No Application Support root known: the preferences alone decide.
    const platform::UserFolderEnvironment nowhere;
    EXPECT_FALSE(store_.hasExistingInstallation(stable, nowhere));
    // True is also the default, so the effective preference does not change. The stored key by
    // itself now marks an earlier installation, even with no folder root to search.
    store_.setNotchVisible(true);
    EXPECT_TRUE(store_.hasExistingInstallation(stable, nowhere));
}

TEST_F(ProductPreferencesTests, TheStandardStoreUsesTheChannelsSuite) {
    platform::UserFolderEnvironment environment;
    environment.home = (directory_ / "home").string();
    environment.xdgConfigHome = (directory_ / "xdg-config").string();
    const auto& identity = boundary::TessoryIdentityDescriptor::stable();
    auto store = ProductPreferenceStore::standard(identity, environment);
    // Both sides of this comparison depend on the identity, so it cannot show which name that is;
    // the literal file name below does.
    EXPECT_EQ(store.defaults().suiteName(), identity.userDefaultsSuite);
    store.setLanguage(ProductLanguage::english);
    // The file lies in a tessory folder under the XDG config root and is named after the suite
    // with .defaults.json added. The check follows a write, so there is a value to save.
    EXPECT_TRUE(std::filesystem::exists(directory_ / "xdg-config" / "tessory" / "tessory.mac.stable.defaults.json"));
}

} // namespace
} // namespace tessory::product
