/*
 * Computes the looping promotion animation as plain numbers, with no state between calls. A card
 * size yields a layout, and a time within the loop yields a frame: each phase is an eased value
 * from 0 to 1, and positions, sizes and opacities are blends of those values. The last functions
 * shrink titles to the room they have.
 */
#include "Promotions/storyboard/WorkspacePromotionStoryboard.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

// Requires from and to to differ, as their difference is the divisor. Outside the interval the
// result stays at 0 or 1, so a phase holds its end value.
double WorkspacePromotionStoryboard::progress(double t, double from, double to) noexcept {
    return std::clamp((t - from) / (to - from), 0.0, 1.0);
}

double WorkspacePromotionStoryboard::smoothstep(double u) noexcept { return u * u * (3 - 2 * u); }

double WorkspacePromotionStoryboard::loopTime(double secondsSinceStart) noexcept {
    return std::fmod(std::max(0.0, secondsSinceStart), kLoopSeconds);
}

WorkspacePromotionStoryboard::Layout WorkspacePromotionStoryboard::layout(double cardWidth, double cardHeight,
                                                                          bool english) {
    Layout layout;
    layout.wide = cardWidth >= 490;
    layout.hasStage = layout.wide || cardHeight >= 108;
    // At a width of 600 this is 192; a width of 490 gives 156.8 and is raised to 165, and from 750
    // on it stays at 240.
    layout.messageWidth = layout.wide ? std::min(std::max(0.32 * cardWidth, 165.0), 240.0) : 0;
    const bool small = cardWidth < 275;
    layout.centred = small;
    layout.spacing = layout.wide ? 8 : 3;
    layout.insetHorizontal = layout.wide ? 19 : 10;
    layout.insetVertical = layout.wide ? 8 : 6;
    layout.logoSide = layout.wide ? 25 : 18;
    layout.brandSize = layout.wide ? 16 : 12;
    layout.titleSize = layout.wide ? 23 : small ? 12 : 15;
    layout.titleLineLimit = layout.wide ? 3 : 2;
    layout.titleSmallestSize = layout.wide ? 15 : 12;
    layout.subtitle = layout.wide;
    layout.messageAlone = !layout.hasStage;
    layout.title = english ? "Create and publish in Codex" : "在 Codex 创作与发布";
    layout.subtitleText = english ? "Write, design, and share your story." : "写作、配图，把作品发出去。";
    return layout;
}

WorkspacePromotionStoryboard::Frame WorkspacePromotionStoryboard::frame(double Ws, double Hs, double t, bool english) {
    const auto eased = [t](double from, double to) { return smoothstep(progress(t, from, to)); };
    Frame frame;
    frame.compact = Ws < 245;
    const double intro = eased(0, 1.3);
    const double typing = eased(0.28, 2.65);
    const double reveal = eased(2.85, 4.12);
    // On a compact stage the editor leaves earlier and faster, being gone at 5.8 instead of 7.1.
    const double exit = frame.compact ? eased(5.0, 5.8) : eased(5.6, 7.1);
    const double spread = eased(5.0, 6.6);
    const double cardsIn = eased(5.15, 5.95);
    const double signing = eased(7.5, 8.5);
    // Factors of 1 - restart bring the editor, title and picture back to their values at time 0,
    // so the next pass begins without a jump.
    const double restart = eased(9.6, 10.4);
    const double drift = eased(1, 8);

    frame.glowOffsetX = 32 + 19 * drift * (1 - restart);
    frame.glowOffsetY = -34;

    // Absent only between the end of the exit and the start of the restart, when its opacity is 0
    // anyway.
    frame.editorPresent = exit < 1 || restart > 0;
    const double x = exit * (1 - restart);
    frame.editorWidth = frame.compact ? std::min(0.86 * Ws, 440.0) : std::min(0.78 * Ws, 440.0);
    frame.editorHeight = frame.compact ? std::min(0.79 * Hs, 194.0) : std::min(0.83 * Hs, 194.0);
    frame.editorRotation = -3 + 2 * intro * (1 - restart) - 6 * x;
    frame.editorScale = 1 - 0.16 * x;
    frame.editorOffsetX = -0.25 * Ws * x;
    frame.editorOffsetY = 3 + 8 * x;
    frame.editorOpacity = 1 - x;

    const std::string full(fullTitle(english));
    const std::size_t first = english ? 4 : 3;
    const std::size_t length = platform::characterCount(full);
    // The title starts with its first word or characters already typed and must be at least that
    // long, or the unsigned difference would wrap. The English title has 19 characters, so half
    // typed shows 4 + floor(7.5) = 11, "Make an ide".
    const auto shown = first + static_cast<std::size_t>(std::floor(typing * (1 - restart) * static_cast<double>(length - first)));
    frame.typedTitle = std::string(platform::characterPrefix(full, shown));
    // Steady while the title is complete, it is hidden; otherwise it alternates with the parity of
    // floor(3.7 t), so t = 0.3 gives 1 and the dim value.
    frame.cursorOpacity = (t > 2.9 && t < 9.8) ? 0 : (static_cast<long long>(std::floor(3.7 * t)) % 2 != 0 ? 0.35 : 1);
    const double picture = reveal * (1 - restart);
    frame.pictureOpacity = picture;
    frame.pictureOffsetX = 0.34 * frame.editorWidth * (1 - picture);
    const bool c = frame.compact;
    frame.editorRowSpacing = c ? 5 : 9;
    frame.editorInset = c ? 7 : 13;
    frame.editorCornerRadius = c ? 8 : 13;
    frame.editorShadowRadius = c ? 6 : 14;
    frame.editorTitleSize = c ? 10 : 19;
    frame.cursorHeight = c ? 11 : 19;
    frame.editorBodySpacing = c ? 5 : 9;
    frame.editorLineSpacing = c ? 3 : 5;
    frame.editorLineTrailingInset = c ? 6 : 20;
    frame.pictureWidth = (c ? 0.39 : 0.48) * frame.editorWidth;
    frame.pictureHeight = std::max((c ? 0.38 : 0.44) * frame.editorHeight, 14.0);
    frame.pictureCornerRadius = c ? 4 : 8;

    // The cards spread first and draw together again while the signature appears, fading out by
    // the same factor.
    const double amount = spread * (1 - signing);
    frame.publicationOpacity = cardsIn * (1 - signing);
    frame.publicationPresent = frame.publicationOpacity > 0;
    frame.publicationAmount = amount;
    frame.publicationScale = 0.76 + 0.24 * amount;
    frame.publicationCardWidth = frame.compact ? std::min(0.42 * Ws, 133.0) : std::min(0.28 * Ws, 133.0);
    frame.publicationSpreadX = frame.compact ? std::min(0.23 * Ws, 131.0) : std::min(0.24 * Ws, 131.0);
    frame.publicationSpreadY = std::min(0.1 * Hs, 12.0);
    frame.publicationSpacing = c ? 5 : 8;
    frame.publicationHeaderSize = c ? 10 : 13;
    frame.publicationPictureWidth = std::max(frame.publicationCardWidth - 16, 28.0);
    frame.publicationPictureHeight = c ? 21 : 36;

    frame.signaturePresent = signing > 0 && restart < 1;
    frame.signatureAmount = signing;
    // Full opacity comes early, at a signing value of about 0.29, while the logo only begins at
    // 0.45 and is complete at 0.85.
    frame.signatureOpacity = (1 - restart) * std::min(3.4 * signing, 1.0);
    frame.logoScale = 0.85 + 0.15 * signing;
    frame.logoOpacity = std::clamp((signing - 0.45) * 2.5, 0.0, 1.0);
    return frame;
}

std::string_view WorkspacePromotionStoryboard::fullTitle(bool english) noexcept {
    return english ? "Make an idea travel" : "让一个好想法走得更远";
}

double WorkspacePromotionStoryboard::fittedTitleSize(double size, double advance, double room) noexcept {
    constexpr double kReadable = 9;
    // A title that fits keeps its size, and so does one whose measured advance is NaN or infinite.
    if (!(advance > room) || !(advance > 0) || !std::isfinite(advance)) return size;
    if (!(room > 0) || !std::isfinite(room)) return std::min(size, kReadable);
    // Size 20 with an advance of 200 in a room of 150 gives 15; a room of 50 would give 5 and is
    // held at 9. A size already below 9 is never enlarged.
    return std::clamp(std::floor(size * room / advance), std::min(size, kReadable), size);
}

double WorkspacePromotionStoryboard::fittedMessageTitleSize(const Layout& layout,
                                                            const std::function<int(double size)>& linesAt) {
    const double size = layout.titleSize;
    if (!linesAt || linesAt(size) <= layout.titleLineLimit) return size;
    const double smallest = std::min(size, layout.titleSmallestSize);
    // Tries whole sizes downwards: from 23 with a smallest size of 15 it measures 22 to 16, then
    // returns 15 without measuring, even if the title still needs too many lines.
    for (double smaller = std::ceil(size) - 1; smaller > smallest; --smaller)
        if (linesAt(smaller) <= layout.titleLineLimit) return smaller;
    return smallest;
}

} // namespace tessory::app
