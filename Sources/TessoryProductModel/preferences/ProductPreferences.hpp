#pragma once
// The product's appearance and behaviour preferences in the user's defaults:
// their keys, stored forms, defaults and bounds, and the store that reads and
// writes them.
//
// Reads never fail: a missing key, a value of another type, an unknown raw
// value or a number out of bounds gives the preference's default or nearest
// bound, and never disturbs the other keys (a damaged suite file reads as
// empty; the defaults layer moves it aside on the next write). Writers store
// the language and animation as raw-value texts, the notch flag as a Boolean,
// the icon colour as "#RRGGBB", the symbol appearance as its dictionary and
// the durations as numbers after normalisation.
//
// The store holds no state beyond its defaults suite: every read goes to the
// suite, which is thread-safe; callers are main-thread code.

#include "TessoryAppBoundary/surface/SurfacePresentationCatalog.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/defaults/UnreadableSettingsFile.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"
#include "TessoryProductModel/preferences/ProductBuildInfo.hpp"
#include "TessoryProductModel/icons/ProductIconSRGB.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"
#include "TessoryProductModel/icons/ProductSymbolAppearance.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::boundary {
struct TessoryIdentityDescriptor;
}

namespace tessory::product {

struct ProductPreferenceKeys {
    static constexpr std::string_view language = "productLanguage";
    static constexpr std::string_view animation = "productAnimation";
    static constexpr std::string_view notchVisible = "productNotchVisible";
    static constexpr std::string_view iconColor = "productIconColor.sRGB.v1";
    static constexpr std::string_view symbolAppearance = "productSymbols.appearance.v1";
    static constexpr std::string_view motionDurationSeconds = "productMotionDurationSeconds";
    static constexpr std::string_view hoverExitDelaySeconds = "productHoverExitDelaySeconds";
    static constexpr std::string_view workspacePreferredWidth = "workspacePanelPreferredWidth.v2";

    // Keys of earlier builds that nothing reads any more; the panel removes
    // them each time it starts.
    static constexpr std::array<std::string_view, 2> retired = {
        "musicConnectionEnabled",
        "Tessory.MiniMusic.LatestPlayback.v1",
    };

    // Any of these holding a value of any type means the product ran here
    // before; checked in this order.
    static constexpr std::array<std::string_view, 11> earlierInstallation = {
        "productLanguage",
        "productAnimation",
        "productNotchVisible",
        "productIconColor.sRGB.v1",
        "workspaceModulesDisabled.v1",
        "productSymbols.appearance.v1",
        "clipboardHistoryInitialized.v1",
        "clipboardAutomaticRequested.v1",
        "clipboardExcludedApps.v1",
        "codexLivePluginEnabled",
        "userAccountDeviceID.v1",
    };
};

enum class ProductAnimationPreference {
    system, // follow the system's reduce-motion setting
    reduced, // always reduce motion
};

} // namespace tessory::product

namespace tessory::platform {

template <>
struct RawValueTable<product::ProductAnimationPreference> {
    static constexpr std::array<std::pair<product::ProductAnimationPreference, std::string_view>, 2> entries{{
        {product::ProductAnimationPreference::system, "system"},
        {product::ProductAnimationPreference::reduced, "reduced"},
    }};
};

} // namespace tessory::platform

namespace tessory::product {

// `reduceMotion` when the preference is `reduced`, the system reduces motion
// or the launch override asks for it; otherwise `standard`. An override of
// `standard` cannot undo a reduction.
boundary::SurfaceMotionPreference effective(ProductAnimationPreference preference, bool systemReduced,
                                            std::optional<boundary::SurfaceMotionPreference> launchOverride) noexcept;

// The expand and collapse duration: 0.2 to 1.5 seconds in steps of 0.05;
// 0.5 for nothing, a non-number (a Boolean too) or a non-finite number.
struct ProductMotionDurationPreference {
    static constexpr double defaultSeconds = 0.5;
    static constexpr double minimumSeconds = 0.2;
    static constexpr double maximumSeconds = 1.5;

    static double seconds(const std::optional<platform::UserDefaultsValue>& stored) noexcept;
};

// The delay before the panel collapses after the pointer leaves: 0 to 1
// second in steps of 0.05; 0.2 for nothing, a non-number or a non-finite number.
struct ProductHoverExitDelayPreference {
    static constexpr double defaultSeconds = 0.2;
    static constexpr double maximumSeconds = 1.0;

    static double seconds(const std::optional<platform::UserDefaultsValue>& stored) noexcept;
};

// The workspace panel's preferred width: 600 to 2000 points, stored in steps
// of 50; 1800 for nothing, a non-number or a non-finite number. A stored width
// is read back bounded but not rounded.
struct WorkspacePreferredWidthPreference {
    static constexpr double defaultWidth = 1800;
    static constexpr double minimumWidth = 600;
    static constexpr double maximumWidth = 2000;

    static double normalised(double width) noexcept;
    static double width(const std::optional<platform::UserDefaultsValue>& stored) noexcept;
};

class ProductPreferenceStore {
public:
    // Requires: `defaults` is not null.
    explicit ProductPreferenceStore(std::shared_ptr<platform::UserDefaults> defaults);

    // The store on the channel's defaults suite in $XDG_CONFIG_HOME. Throws
    // platform::UserDefaultsError or platform::ApplicationSupportError when the
    // suite cannot be placed.
    static ProductPreferenceStore standard(const boundary::TessoryIdentityDescriptor& identity,
                                           const platform::UserFolderEnvironment& environment);

    platform::UserDefaults& defaults() const noexcept { return *defaults_; }
    const std::shared_ptr<platform::UserDefaults>& sharedDefaults() const noexcept { return defaults_; }

    // `system` for anything but a raw value of the language.
    // A language is stored but is none this build knows (another type, such as
    // a number, or an unknown name): language() answers the system's, and
    // the settings say so.
    bool languageUnrecognised() const;
    // The settings file, or its folder, when it cannot be read at all: the
    // defaults are used and nothing is written over it.
    std::optional<platform::UnreadableSettingsFile> unreadableFile() const;
    ProductLanguage language() const;
    // `system` for anything but "reduced".
    ProductAnimationPreference animation() const;
    // True unless a Boolean false is stored.
    bool notchVisible() const;
    // Nothing unless a valid "#RRGGBB" text is stored.
    std::optional<ProductIconSRGB> iconColor() const;
    ProductSymbolAppearance symbolAppearance() const;
    double motionDurationSeconds() const;
    double hoverExitDelaySeconds() const;
    double workspacePreferredWidth() const;

    void setLanguage(ProductLanguage language);
    void setAnimation(ProductAnimationPreference animation);
    void setNotchVisible(bool visible);
    // Nothing removes the key (no custom colour).
    void setIconColor(const std::optional<ProductIconSRGB>& color);
    void setSymbolAppearance(const ProductSymbolAppearance& appearance);
    // Stored after normalisation.
    void setMotionDurationSeconds(double seconds);
    void setHoverExitDelaySeconds(double seconds);
    void setWorkspacePreferredWidth(double width);

    // Removes the retired keys.
    void removeRetiredKeys();

    // Writes what is pending to the suite's file; false when the flush
    // failed (the written values then stay pending in memory).
    bool synchronize();

    bool hasExistingInstallationPreferences() const;
    // The preferences above, or else a file or folder named by the main
    // bundle's identifier (tessory.mac.preview when it has none) in the
    // Application Support root. No root known: the preferences alone decide.
    bool hasExistingInstallation(const ProductBundle& mainBundle,
                                 const platform::UserFolderEnvironment& environment) const;

private:
    static std::optional<std::filesystem::path>
    applicationSupportRoot(std::string_view bundleIdentifier, const platform::UserFolderEnvironment& environment);

    std::shared_ptr<platform::UserDefaults> defaults_;
};

} // namespace tessory::product
