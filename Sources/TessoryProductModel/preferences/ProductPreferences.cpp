/*
 * Turns loosely typed stored defaults into bounded preference values and writes them back. Getters
 * fetch the raw object or text and replace what they cannot use with a default, so callers get a
 * usable value even from a damaged file. The two duration setters send their input through the
 * same function as their getters, while the workspace width has a stricter rule for writing than
 * for reading. The last methods look for traces of an earlier installation, first in the defaults
 * and then on disk.
 */
#include "TessoryProductModel/preferences/ProductPreferences.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace tessory::product {

namespace {

using Value = platform::UserDefaultsValue;

// In seconds; motion durations and hover delays are both rounded to multiples of this.
constexpr double kStep = 0.05;
// Stands in when the bundle has no identifier, so hasExistingInstallation still has a folder name
// to look for.
constexpr std::string_view kPreviewBundleIdentifier = "tessory.mac.preview";

// A stored number: an integer or a double. Booleans are no numbers here, even
// though the macOS defaults keep them as numbers.
std::optional<double> storedNumber(const std::optional<Value>& stored) noexcept {
    if (!stored) return std::nullopt;
    if (const auto value = stored->asDouble()) return *value;
    if (const auto value = stored->asInteger()) return static_cast<double>(*value);
    return std::nullopt;
}

// The nearest multiple of the step, halves away from zero.
double toStep(double seconds) noexcept { return std::round(seconds / kStep) * kStep; }

} // namespace

// Any one source can reduce motion and none can restore it: with the system reducing, a launch
// override of `standard` still gives `reduceMotion`. An absent override compares unequal and has
// no say.
boundary::SurfaceMotionPreference effective(ProductAnimationPreference preference, bool systemReduced,
                                            std::optional<boundary::SurfaceMotionPreference> launchOverride) noexcept {
    if (preference == ProductAnimationPreference::reduced || systemReduced ||
        launchOverride == boundary::SurfaceMotionPreference::reduceMotion) {
        return boundary::SurfaceMotionPreference::reduceMotion;
    }
    return boundary::SurfaceMotionPreference::standard;
}

double ProductMotionDurationPreference::seconds(const std::optional<Value>& stored) noexcept {
    const auto value = storedNumber(stored);
    // NaN and the infinities give the default and are not pulled to a bound; an infinite value
    // does not mean the maximum.
    if (!value || !std::isfinite(*value)) return defaultSeconds;
    if (*value < minimumSeconds) return minimumSeconds;
    // The upper bound comes before the rounding, so a huge stored number is never scaled. Where
    // the range allows it, 0.32 is 6.4 steps, which rounds to 6 and gives about 0.3.
    const double stepped = toStep(std::min(*value, maximumSeconds));
    // Multiples of 0.05 are inexact in binary: 3 * 0.05 comes out as 0.15000000000000002.
    // Returning the constant itself keeps a step that lands on or just above the maximum exactly
    // at it.
    return stepped >= maximumSeconds ? maximumSeconds : stepped;
}

double ProductHoverExitDelayPreference::seconds(const std::optional<Value>& stored) noexcept {
    const auto value = storedNumber(stored);
    if (!value || !std::isfinite(*value)) return defaultSeconds;
    // A negative delay means none. Small positive ones are rounded like the rest: 0.02 is 0.4
    // steps and becomes 0, while 0.03 is 0.6 steps and becomes 0.05 if the maximum allows it.
    if (*value < 0) return 0;
    return toStep(std::min(*value, maximumSeconds));
}

ProductPreferenceStore::ProductPreferenceStore(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

ProductPreferenceStore ProductPreferenceStore::standard(const boundary::TessoryIdentityDescriptor& identity,
                                                        const platform::UserFolderEnvironment& environment) {
    return ProductPreferenceStore(std::make_shared<platform::UserDefaults>(identity.userDefaultsSuite, environment));
}

ProductLanguage ProductPreferenceStore::language() const {
    const auto raw = defaults_->string(ProductPreferenceKeys::language);
    if (!raw) return ProductLanguage::system;
    return platform::fromRaw<ProductLanguage>(*raw).value_or(ProductLanguage::system);
}

// Tells apart two cases that language() both reads as `system`: no stored value, which is normal
// and gives false, and a stored value that is no text or names no known language, which gives
// true.
bool ProductPreferenceStore::languageUnrecognised() const {
    const auto stored = defaults_->object(ProductPreferenceKeys::language);
    if (!stored) return false;
    const auto raw = defaults_->string(ProductPreferenceKeys::language);
    return !raw || !platform::fromRaw<ProductLanguage>(*raw);
}

std::optional<platform::UnreadableSettingsFile> ProductPreferenceStore::unreadableFile() const {
    return defaults_->unreadableFile();
}

ProductAnimationPreference ProductPreferenceStore::animation() const {
    const auto raw = defaults_->string(ProductPreferenceKeys::animation);
    // A missing text compares unequal to the raw value, so it reads as `system`, just like an
    // unknown one.
    return raw == platform::toRaw(ProductAnimationPreference::reduced) ? ProductAnimationPreference::reduced
                                                                       : ProductAnimationPreference::system;
}

bool ProductPreferenceStore::notchVisible() const {
    return defaults_->boolean(ProductPreferenceKeys::notchVisible).value_or(true);
}

std::optional<ProductIconSRGB> ProductPreferenceStore::iconColor() const {
    const auto text = defaults_->string(ProductPreferenceKeys::iconColor);
    if (!text) return std::nullopt;
    return ProductIconSRGB::fromHex(*text);
}

ProductSymbolAppearance ProductPreferenceStore::symbolAppearance() const {
    return ProductSymbolAppearance::fromStoredValue(defaults_->object(ProductPreferenceKeys::symbolAppearance));
}

double ProductPreferenceStore::motionDurationSeconds() const {
    return ProductMotionDurationPreference::seconds(defaults_->object(ProductPreferenceKeys::motionDurationSeconds));
}

double WorkspacePreferredWidthPreference::normalised(double width) noexcept {
    if (!std::isfinite(width)) return defaultWidth;
    // Rounds to the nearest 50 and bounds afterwards, so the limits hold even if they are not
    // multiples of 50. A width of 730 is 14.6 units, which rounds to 15 and gives 750 before the
    // bounds.
    return std::clamp(std::round(width / 50) * 50, minimumWidth, maximumWidth);
}

double WorkspacePreferredWidthPreference::width(const std::optional<Value>& stored) noexcept {
    // Any number the defaults hold, a Boolean as 0 or 1; a width read back is
    // only bounded, not rounded: the setter rounds what it stores.
    auto value = storedNumber(stored);
    // Tried only when storedNumber found nothing, because that helper refuses Booleans. The
    // resulting 1 or 0 passes through the same bounds as any other number.
    if (!value && stored) {
        if (const auto flag = stored->asBoolean()) value = *flag ? 1.0 : 0.0;
    }
    if (!value) return defaultWidth;
    // std::clamp would let a NaN through, since its comparisons are false, so this test has to
    // come first.
    if (!std::isfinite(*value)) return defaultWidth;
    return std::clamp(*value, minimumWidth, maximumWidth);
}

bool ProductPreferenceStore::synchronize() { return defaults_->synchronize(); }

void ProductPreferenceStore::removeRetiredKeys() {
    for (const auto key : ProductPreferenceKeys::retired) {
        // Absent keys are skipped, so a run that finds none of them makes no removal call.
        if (defaults_->object(key)) defaults_->removeObject(key);
    }
}

double ProductPreferenceStore::workspacePreferredWidth() const {
    return WorkspacePreferredWidthPreference::width(defaults_->object(ProductPreferenceKeys::workspacePreferredWidth));
}

// Normalising before the write means that a NaN or infinite width stores the default width.
void ProductPreferenceStore::setWorkspacePreferredWidth(double width) {
    defaults_->set(ProductPreferenceKeys::workspacePreferredWidth,
                   Value::doubleValue(WorkspacePreferredWidthPreference::normalised(width)));
}

double ProductPreferenceStore::hoverExitDelaySeconds() const {
    return ProductHoverExitDelayPreference::seconds(defaults_->object(ProductPreferenceKeys::hoverExitDelaySeconds));
}

void ProductPreferenceStore::setLanguage(ProductLanguage language) {
    defaults_->set(ProductPreferenceKeys::language, Value::string(std::string(platform::toRaw(language))));
}

void ProductPreferenceStore::setAnimation(ProductAnimationPreference animation) {
    defaults_->set(ProductPreferenceKeys::animation, Value::string(std::string(platform::toRaw(animation))));
}

void ProductPreferenceStore::setNotchVisible(bool visible) {
    defaults_->set(ProductPreferenceKeys::notchVisible, Value::boolean(visible));
}

void ProductPreferenceStore::setIconColor(const std::optional<ProductIconSRGB>& color) {
    if (color) {
        defaults_->set(ProductPreferenceKeys::iconColor, Value::string(color->hexText()));
    } else {
        // Removing the key is how "no custom colour" is stored: iconColor() then finds no text and
        // returns nothing.
        defaults_->removeObject(ProductPreferenceKeys::iconColor);
    }
}

void ProductPreferenceStore::setSymbolAppearance(const ProductSymbolAppearance& appearance) {
    // Replaces the whole dictionary, so extra keys in an earlier stored form do not survive.
    defaults_->set(ProductPreferenceKeys::symbolAppearance, Value::dictionary(appearance.storedValue()));
}

// Wraps the number as a stored value and runs it through the reader's rule, so the bounds and the
// step are defined in one place. A NaN is therefore stored as the default duration.
void ProductPreferenceStore::setMotionDurationSeconds(double seconds) {
    defaults_->set(ProductPreferenceKeys::motionDurationSeconds,
                   Value::doubleValue(ProductMotionDurationPreference::seconds(Value::doubleValue(seconds))));
}

void ProductPreferenceStore::setHoverExitDelaySeconds(double seconds) {
    defaults_->set(ProductPreferenceKeys::hoverExitDelaySeconds,
                   Value::doubleValue(ProductHoverExitDelayPreference::seconds(Value::doubleValue(seconds))));
}

// Only the presence of a key counts, so a value that its getter would reject is still a sign of an
// earlier installation. The search stops at the first key found.
bool ProductPreferenceStore::hasExistingInstallationPreferences() const {
    return std::any_of(ProductPreferenceKeys::earlierInstallation.begin(),
                       ProductPreferenceKeys::earlierInstallation.end(),
                       [this](std::string_view key) { return defaults_->object(key).has_value(); });
}

// The defaults are asked first, and the file system is touched only when they hold no sign.
bool ProductPreferenceStore::hasExistingInstallation(const ProductBundle& mainBundle,
                                                     const platform::UserFolderEnvironment& environment) const {
    if (hasExistingInstallationPreferences()) return true;
    // Views either the caller's bundle or the constant; both outlive this call.
    const std::string_view identifier =
        mainBundle.bundleIdentifier ? std::string_view(*mainBundle.bundleIdentifier) : kPreviewBundleIdentifier;
    const auto folder = applicationSupportRoot(identifier, environment);
    if (!folder) return false;
    struct stat status {};
    // Anything at that path counts, whether folder or file. A failed stat counts as absence
    // whatever the cause, including a parent folder that may not be searched.
    return ::stat(folder->c_str(), &status) == 0;
}

std::optional<std::filesystem::path>
ProductPreferenceStore::applicationSupportRoot(std::string_view bundleIdentifier,
                                               const platform::UserFolderEnvironment& environment) {
    // Only the platform's own error becomes "no folder", which hasExistingInstallation reads as no
    // installation; other exceptions, such as a failed allocation, pass on to the caller.
    try {
        return platform::applicationSupportRoot(environment) / bundleIdentifier;
    } catch (const platform::ApplicationSupportError&) {
        return std::nullopt;
    }
}

} // namespace tessory::product
