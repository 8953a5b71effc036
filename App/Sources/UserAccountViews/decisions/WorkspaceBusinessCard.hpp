#pragma once
// The signed-in user's business card in the workspace: whether it draws at
// all, its layout for the space it gets, the activity level and its panel,
// the personal ID with its drawn mark, and the e-mail address fitted to at
// most two lines (line and cluster breaks from ICU, widths from the caller's
// font). Pure; any thread.

#include "UserAccountViews/decisions/ProfileEditorFacts.hpp"

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"

#include "TessoryUserAccounts/profile/UserProfile.hpp"
#include "TessoryUserAccounts/profile/UserProfileDetails.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app::profileviews {

// Activity: level 1 to 5 from the active days (thresholds 3, 7, 14, 30).
int activityLevel(int activeDays);
// The system symbol of a level ("seal.fill" … "trophy.fill").
std::string_view levelSymbol(int level);
std::string levelLabel(int level); // "Lv. 3"
// How a level's symbol is drawn here: with the product's own icon when its
// catalogue knows the symbol (by its name, or by the name without ".fill"),
// else with a glyph of the fonts every desktop has.
struct LevelIcon {
    std::optional<boundary::TessoryIconRole> role;
    std::string_view glyph; // UTF-8, when there is no role
};
LevelIcon levelIcon(std::string_view symbol);

struct ActivityPanel {
    int level = 1;
    std::string activeDays; // "已活跃 29 天" / "29 active days"
    std::string nextLevel; // "距 Lv. 5 还有 1 天" / "1 day to Lv. 5"
    double progress = 0; // 0 … 1
};
ActivityPanel activityPanel(int activeDays, bool english);

// What a user avatar draws in its circle: the picture when there is one,
// else the initials when they may stand in and there are any, else the
// neutral person icon. The business card shows the guest picture instead
// while the account stores no avatar at all.
enum class AvatarFace { guest, picture, initials, icon };
AvatarFace userAvatarFace(bool hasPicture, bool useInitials, std::string_view initials);
AvatarFace cardAvatarFace(bool avatarStored, bool hasPicture, std::string_view initials);
std::string_view avatarFaceName(AvatarFace face); // "guest", "picture", "initials", "icon"

// The card draws only for the current, presentation-authenticated session
// whose profile is the authority's user.
bool cardShows(bool presentationAuthenticated, const std::optional<useraccounts::ProfileEditAuthority>& authority,
               const std::optional<useraccounts::UserProfile>& profile);
// The avatar and edit buttons (and the avatar's drop target) work only while
// the editor shows the profile, idle, with nothing pending.
bool cardCanEdit(bool canOpen, const EditorFacts& editor);

// An action button that is off is drawn at 0.45, but never so faint that its
// label falls under 3:1 against its own plate. Label and plate fade as two
// layers over the card's ground: the label's ink, at its own alpha, lies over
// the faded plate and is faded with it. The answer is `opacity` when that
// reads already, else the least hundredth above it that does, else 1.
// Colours are opaque sRGB channels in 0..1.
struct CardInk {
    double red = 0, green = 0, blue = 0;
};
inline constexpr double kOffButtonOpacity = 0.45;
inline constexpr double kLeastLabelContrast = 3;
double offButtonOpacity(const CardInk& label, double labelAlpha, const CardInk& plate, const CardInk& ground,
                        double opacity = kOffButtonOpacity, double ratio = kLeastLabelContrast);
// The contrast of two opaque colours by their relative luminance.
double cardInkContrast(const CardInk& a, const CardInk& b);
// The ground the card's buttons stand on (the panel's black, the darkest it
// shows) and their two looks: black at 0.85 on the accent (prominent), white
// on white at 0.08 (plain).
inline constexpr CardInk kCardGround{0, 0, 0};
inline constexpr CardInk kCardAccent{0.45, 0.93, 0.75};
inline constexpr CardInk kProminentLabel{0, 0, 0};
inline constexpr double kProminentLabelAlpha = 0.85;
inline constexpr CardInk kPlainLabel{1, 1, 1};
inline constexpr double kPlainPlateAlpha = 0.08;
// The off opacity of each look on the card's ground.
double prominentOffOpacity();
double plainOffOpacity();

inline constexpr double kNarrowBelow = 244;
inline constexpr double kShortBelow = 132;

struct CardLayout {
    bool narrow = false;
    bool shortCard = false;
    double spacing = 0; // of the card's column
    double margin = 0; // left and right
    double avatarDiameter = 0;
    double nameBottom = 0;
    double metadataSpacing = 0;
    double actionsTop = 0;
};
CardLayout cardLayout(double width, double height, bool showsFullEmail);
// The wide card's avatar: height − 62, within 48 … 68.
double wideAvatarDiameter(double height);
// The width the e-mail row may take; 0 or less leaves only the expand button.
double emailAvailableWidth(double width, double height, double detailsGap);
// The action buttons' labels are their short titles on a narrow card, and on
// a wide one whose two buttons (side by side under the details, 5 apart,
// their labels 8 clear of each side) cannot hold the wider of the titles at
// its smallest size: the panel's face is wider than the one the narrow
// width was measured with.
bool cardActionsUseShortTitles(double width, double height, double detailsGap, double widestTitleAtSmallest);

// The advance of a piece of text in the e-mail's font.
using TextAdvance = std::function<double(std::u16string_view)>;
// How many UTF-16 units from `from` fit `width`, ending at a character
// cluster boundary; 0 when not even the first cluster fits.
std::size_t suggestedClusterBreak(std::u16string_view text, std::size_t from, double width, const TextAdvance& advance);
// The same, ending at a line break opportunity; the cluster break when none fits.
std::size_t suggestedLineBreak(std::u16string_view text, std::size_t from, double width, const TextAdvance& advance);
// The address on one line when it fits, on two (one "\n") when it fits in
// two, else nothing (the row offers to show the full address instead).
std::optional<std::u16string> emailThatFits(std::u16string_view address, double width, const TextAdvance& advance);

// The personal ID: the friend code's eight characters, when details carry a valid one.
// It is set at 11 pixels and may shrink to 0.82 of that to stay on its line.
inline constexpr double kPersonalIDFontSize = 11;
inline constexpr double kPersonalIDMinimumScale = 0.82;
// The smallest whole pixel size a text of `size` may shrink to without going
// below `scale` of it (pixel sizes are whole numbers).
int smallestPixelSize(double size, double scale);
std::optional<std::string> personalID(const std::optional<useraccounts::UserProfileDetails>& details);

struct MarkDot {
    double x = 0;
    double y = 0;
    double size = 0;
    double radius = 0;
    friend bool operator==(const MarkDot&, const MarkDot&) = default;
};
// The drawn mark of a personal ID on a canvas of width × height: a dot per
// set bit 0 … 6 of each byte, a row per byte.
std::vector<MarkDot> personalMark(std::string_view code, double width, double height);

// Whether a press of the copy button may copy `shown` now: the session is
// still current and presented, and the details still give the same ID.
bool copyMayProceed(std::string_view shown, const std::optional<useraccounts::ProfileEditAuthority>& current,
                    bool currentAccepted, bool presentationAuthenticated,
                    const std::optional<useraccounts::UserProfileDetails>& details);

// The card's texts in one language.
struct CardTexts {
    std::string title, levelHelp, chooseAvatar, edit, editShort, account, accountShort, levelProgress;
    std::string copy, copied, personalIDLabel, signInEmail, viewFullEmail, closeEmail;
};
CardTexts cardTexts(bool english);

} // namespace tessory::app::profileviews
