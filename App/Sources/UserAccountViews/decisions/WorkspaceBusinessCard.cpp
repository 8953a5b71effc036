/*
 * Works out plain values for the card to draw, such as levels, texts, sizes, opacities, break
 * positions and dots, and keeps no state between calls. The activity level picks the thresholds
 * that the progress is measured between. The wide avatar's diameter is taken off the width left
 * for the e-mail, and that width in turn decides whether the buttons need short titles. Fitting an
 * address rests on one greedy search over ICU boundaries, with the caller's function as the only
 * source of widths. The copy check derives the personal ID again instead of relying on the one
 * already shown.
 */
#include "UserAccountViews/decisions/WorkspaceBusinessCard.hpp"

#include "TessoryUserAccounts/wire/ProfileWire.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tessory::app::profileviews {

namespace {

// Must stay ascending: the panel takes the first entry above the day count as the next goal and
// the last entry as the top level.
constexpr std::array<int, 4> kLevelThresholds{3, 7, 14, 30};

// The boundaries after `from` that a break iterator of `kind` finds, in order.
enum class BreakKind { cluster, line };

// Offsets count from `from`, not from the start of `text`. 0 is never among them, so callers can
// use 0 for "nothing fits".
std::vector<std::size_t> boundariesAfter(std::u16string_view text, std::size_t from, BreakKind kind) {
    std::vector<std::size_t> found;
    if (from >= text.size()) return found;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        kind == BreakKind::cluster ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                                   : icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    const auto rest = text.substr(from);
    const icu::UnicodeString unicode(rest.data(), static_cast<int32_t>(rest.size()));
    if (U_FAILURE(status) || !iterator) {
        // Without ICU's data every code unit stands alone.
        for (std::size_t at = 1; at <= rest.size(); ++at) found.push_back(at);
        return found;
    }
    // The iterator refers to `unicode` instead of copying it, so the string has to stay alive and
    // unchanged until the loop ends.
    iterator->setText(unicode);
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next())
        found.push_back(static_cast<std::size_t>(at));
    return found;
}

// Each prefix is measured whole from `from`, and the search stops at the first one that is too
// wide. This relies on a longer prefix not being narrower than a shorter one.
std::size_t widestFitting(std::u16string_view text, std::size_t from, double width, const TextAdvance& advance,
                          BreakKind kind) {
    std::size_t fits = 0;
    for (const auto boundary : boundariesAfter(text, from, kind)) {
        if (advance(text.substr(from, boundary)) > width) break;
        fits = boundary;
    }
    return fits;
}

} // namespace

// Level 1 plus one for each threshold reached: 2 days give 1, 3 days give 2, 29 give 4 and 30 give
// 5.
int activityLevel(int activeDays) {
    int level = 1;
    for (const int threshold : kLevelThresholds)
        if (activeDays >= threshold) ++level;
    return level;
}

std::string_view levelSymbol(int level) {
    switch (level) {
    case 2: return "star.fill";
    case 3: return "shield.fill";
    case 4: return "crown.fill";
    case 5: return "trophy.fill";
    default: return "seal.fill";
    }
}

std::string levelLabel(int level) { return "Lv. " + std::to_string(level); }

// The exact name is tried first, so a filled icon in the catalogue wins over its plain form. The
// bullet is returned only when both lookups fail.
LevelIcon levelIcon(std::string_view symbol) {
    if (const auto role = boundary::legacySymbol(symbol)) return {role, {}};
    constexpr std::string_view kFill = ".fill";
    if (symbol.ends_with(kFill)) {
        if (const auto role = boundary::legacySymbol(symbol.substr(0, symbol.size() - kFill.size()))) return {role, {}};
    }
    return {std::nullopt, "\u2022"};
}

ActivityPanel activityPanel(int activeDays, bool english) {
    ActivityPanel panel;
    panel.level = activityLevel(activeDays);
    const auto days = std::to_string(activeDays);
    panel.activeDays = english ? (activeDays == 1 ? "1 active day" : days + " active days") : "已活跃 " + days + " 天";
    // This return has to come before the search below: from 30 days on no threshold is greater,
    // and the search result would be dereferenced at the end of the array.
    if (activeDays >= kLevelThresholds.back()) {
        panel.nextLevel = english ? "Highest level reached" : "已达最高等级";
        panel.progress = 1;
        return panel;
    }
    const int next = *std::find_if(kLevelThresholds.begin(), kLevelThresholds.end(),
                                   [&](int threshold) { return threshold > activeDays; });
    // The threshold that opened the current level, or 0 at level 1. At 29 days the level is 4, the
    // base 14 and the next 30, so one day remains and the progress is 15/16. A negative day count
    // is clamped to 0 progress.
    const int base = panel.level == 1 ? 0 : kLevelThresholds[static_cast<std::size_t>(panel.level - 2)];
    const int remaining = next - activeDays;
    const auto nextLevel = std::to_string(panel.level + 1);
    panel.nextLevel = english ? std::to_string(remaining) + (remaining == 1 ? " day" : " days") + " to Lv. " + nextLevel
                              : "距 Lv. " + nextLevel + " 还有 " + std::to_string(remaining) + " 天";
    panel.progress = std::clamp(static_cast<double>(activeDays - base) / static_cast<double>(next - base), 0.0, 1.0);
    return panel;
}

AvatarFace userAvatarFace(bool hasPicture, bool useInitials, std::string_view initials) {
    if (hasPicture) return AvatarFace::picture;
    return useInitials && !initials.empty() ? AvatarFace::initials : AvatarFace::icon;
}

// A missing stored avatar wins over everything else, even when `hasPicture` is true. Otherwise
// initials may always stand in here.
AvatarFace cardAvatarFace(bool avatarStored, bool hasPicture, std::string_view initials) {
    return avatarStored ? userAvatarFace(hasPicture, true, initials) : AvatarFace::guest;
}

std::string_view avatarFaceName(AvatarFace face) {
    switch (face) {
    case AvatarFace::guest: return "guest";
    case AvatarFace::picture: return "picture";
    case AvatarFace::initials: return "initials";
    case AvatarFace::icon: return "icon";
    }
    return "icon";
}

// Both optionals are tested before they are read, and comparing the user IDs keeps one user's
// profile from being drawn under another user's session.
bool cardShows(bool presentationAuthenticated, const std::optional<useraccounts::ProfileEditAuthority>& authority,
               const std::optional<useraccounts::UserProfile>& profile) {
    return presentationAuthenticated && authority && profile && profile->userID == authority->actorUserID;
}

bool cardCanEdit(bool canOpen, const EditorFacts& editor) {
    return canOpen && editor.mode == EditorMode::viewing && !editor.busy && !editor.hasPending;
}

namespace {

double linearChannel(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const CardInk& ink) {
    return 0.2126 * linearChannel(ink.red) + 0.7152 * linearChannel(ink.green) + 0.0722 * linearChannel(ink.blue);
}

// The result is again opaque, so it can serve as the ground for the next layer or go straight into
// the contrast formula.
CardInk inkOver(const CardInk& ink, double alpha, const CardInk& under) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    return {ink.red * a + under.red * (1 - a), ink.green * a + under.green * (1 - a),
            ink.blue * a + under.blue * (1 - a)};
}

// The label against its plate, both faded by `opacity` over the ground.
double fadedLabelContrast(const CardInk& label, double labelAlpha, const CardInk& plate, const CardInk& ground,
                          double opacity) {
    // The plate is faded first because the label lies over the faded plate; its own alpha and the
    // button's opacity multiply.
    const CardInk fadedPlate = inkOver(plate, opacity, ground);
    return cardInkContrast(inkOver(label, labelAlpha * opacity, fadedPlate), fadedPlate);
}

} // namespace

// The order of the two colours does not matter. The result runs from 1 for equal colours to 21 for
// black on white.
double cardInkContrast(const CardInk& a, const CardInk& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double offButtonOpacity(const CardInk& label, double labelAlpha, const CardInk& plate, const CardInk& ground,
                        double opacity, double ratio) {
    // Full and zero opacity come back as given, with no contrast check.
    if (opacity >= 1) return 1;
    if (opacity <= 0) return 0;
    if (fadedLabelContrast(label, labelAlpha, plate, ground, opacity) >= ratio) return opacity;
    // The label reads better the less it is faded: the first hundredth that reads.
    for (int step = static_cast<int>(std::ceil(opacity * 100)); step < 100; ++step) {
        const double tried = step / 100.0;
        if (tried > opacity && fadedLabelContrast(label, labelAlpha, plate, ground, tried) >= ratio) return tried;
    }
    return 1;
}

// At 0.45 this label reaches only about 1.8:1, so the search runs and the prominent button is
// drawn stronger than the plain one.
double prominentOffOpacity() {
    return offButtonOpacity(kProminentLabel, kProminentLabelAlpha, kCardAccent, kCardGround);
}

// The plate is itself white at 0.08, so it is flattened over the ground first to give the opaque
// colour the search needs. At 0.45 the label reads at about 4.5:1, so 0.45 stays.
double plainOffOpacity() {
    return offButtonOpacity(kPlainLabel, 1, inkOver(kPlainLabel, kPlainPlateAlpha, kCardGround), kCardGround);
}

double wideAvatarDiameter(double height) { return std::clamp(height - 62, 48.0, 68.0); }

CardLayout cardLayout(double width, double height, bool showsFullEmail) {
    CardLayout layout;
    layout.narrow = width < kNarrowBelow;
    layout.shortCard = height < kShortBelow;
    // Showing the full e-mail tightens the column like a short card does, but the name and action
    // offsets below follow the height alone.
    const bool tight = showsFullEmail || layout.shortCard;
    layout.spacing = layout.narrow ? (tight ? 3 : 5) : (tight ? 8 : 14);
    layout.margin = layout.narrow ? 1 : 3;
    layout.avatarDiameter = layout.narrow ? 36 : wideAvatarDiameter(height);
    layout.nameBottom = layout.narrow ? (layout.shortCard ? 3 : 4) : (layout.shortCard ? 4 : 5);
    layout.metadataSpacing = tight ? 2 : (layout.narrow ? 3 : 4);
    layout.actionsTop = layout.narrow ? (layout.shortCard ? 3 : 6) : (layout.shortCard ? 4 : 8);
    return layout;
}

// The diameter must come from the same function the layout uses, or the text width would not match
// the space beside the avatar.
double emailAvailableWidth(double width, double height, double detailsGap) {
    if (width < kNarrowBelow) return width - 4;
    return width - 8 - detailsGap - wideAvatarDiameter(height);
}

bool cardActionsUseShortTitles(double width, double height, double detailsGap, double widestTitleAtSmallest) {
    if (width < kNarrowBelow) return true;
    // Takes off the 5 between the buttons, halves the rest and removes 8 on each side of a label.
    // A card 300 by 120 with a gap of 10 has 224 for the details, which leaves 93.5 for a label.
    const double labelRoom = (emailAvailableWidth(width, height, detailsGap) - 5) / 2 - 16;
    return labelRoom < widestTitleAtSmallest;
}

std::size_t suggestedClusterBreak(std::u16string_view text, std::size_t from, double width,
                                  const TextAdvance& advance) {
    return widestFitting(text, from, width, advance, BreakKind::cluster);
}

std::size_t suggestedLineBreak(std::u16string_view text, std::size_t from, double width, const TextAdvance& advance) {
    const auto line = widestFitting(text, from, width, advance, BreakKind::line);
    return line > 0 ? line : suggestedClusterBreak(text, from, width, advance);
}

// Lengths are in UTF-16 units. An empty address comes back as an empty string, not as nothing,
// because its split of 0 equals its length and that test comes first.
std::optional<std::u16string> emailThatFits(std::u16string_view address, double width, const TextAdvance& advance) {
    if (width <= 0) return std::nullopt;
    const std::size_t length = address.size();
    std::size_t split = suggestedClusterBreak(address, 0, width, advance);
    if (split == length) return std::u16string(address);
    if (split == 0) return std::nullopt;
    const std::size_t line = suggestedLineBreak(address, 0, width, advance);
    if (line >= 1 && split >= line && suggestedClusterBreak(address, line, width, advance) == length - line)
        split = line;
    if (suggestedClusterBreak(address, split, width, advance) != length - split) return std::nullopt;
    std::u16string fitted(address.substr(0, split));
    fitted += u'\n';
    fitted += address.substr(split);
    return fitted;
}

// Rounds up because rounding down would pass the limit: 11 at 0.82 is 9.02, so the answer is 10.
int smallestPixelSize(double size, double scale) {
    // A hair below the product so that a size landing on a whole pixel keeps it.
    return static_cast<int>(std::ceil(size * scale - 1e-9));
}

// An invalid code makes the formatter throw; callers see that as no ID, the same as missing
// details.
std::optional<std::string> personalID(const std::optional<useraccounts::UserProfileDetails>& details) {
    if (!details) return std::nullopt;
    try {
        return useraccounts::ProfileWire::displayFriendCode(details->friendCode);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<MarkDot> personalMark(std::string_view code, double width, double height) {
    std::vector<MarkDot> dots;
    if (code.empty()) return dots;
    // The cell is square and takes the tighter of the two directions, so the mark fits the canvas
    // both ways, starting from its top left corner.
    const double cell = std::min(height / static_cast<double>(code.size()), width / 7);
    for (std::size_t row = 0; row < code.size(); ++row) {
        const auto byte = static_cast<unsigned char>(code[row]);
        for (int bit = 0; bit < 7; ++bit) {
            // Bit 0 is the leftmost column and bit 7 is ignored. With a cell of 10, "A" (0x41)
            // gives dots at x 0 and 60, each 8 wide with a radius of 2.3.
            if ((byte >> bit & 1U) == 0) continue;
            dots.push_back({bit * cell, static_cast<double>(row) * cell, 0.8 * cell, 0.23 * cell});
        }
    }
    return dots;
}

// Compares against the ID derived from the details at the time of the press, so a text still on
// screen after the details changed is refused.
bool copyMayProceed(std::string_view shown, const std::optional<useraccounts::ProfileEditAuthority>& current,
                    bool currentAccepted, bool presentationAuthenticated,
                    const std::optional<useraccounts::UserProfileDetails>& details) {
    if (!current || !currentAccepted || !presentationAuthenticated) return false;
    const auto id = personalID(details);
    return id && *id == shown;
}

// Both lists are matched to the fields of `CardTexts` by position alone. All of them are strings,
// so a swapped or missing entry still compiles; a new field needs its text at the same place in
// both languages.
CardTexts cardTexts(bool english) {
    if (english) {
        return {"My Tessory", "View activity level", "Choose avatar", "Edit profile", "Edit", "Account settings",
                "Account", "Level progress", "Copy personal ID", "Copied", "Personal ID", "Sign-in email",
                "View full email", "Close email"};
    }
    return {"我的 Tessory", "查看活跃等级", "选择头像", "编辑资料", "编辑", "账号设置", "账号", "等级进度",
            "复制个人 ID", "已复制", "个人 ID", "登录邮箱", "查看完整邮箱", "收起邮箱"};
}

} // namespace tessory::app::profileviews
