#pragma once
// The built-in promotion's loop of 10.4 seconds as numbers: for a card size,
// a language and a time within the loop, where every piece of the card and
// its stage stands. The views draw exactly these values; nothing here draws.
//
// Every quantity comes from two functions of the time t: the progress
// p(a, b) = (t - a) / (b - a) limited to 0 ... 1, and the smoothstep
// s(u) = u·u·(3 - 2u). The picture at 10.4 s is the picture at 0 s, so the
// loop joins without a seam. Pure; thread-safe.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessory::app {

struct WorkspacePromotionStoryboard {
    static constexpr double kLoopSeconds = 10.4;

    // The card: message panel beside the stage (wide), above it (narrow,
    // when there is height for one), or alone.
    struct Layout {
        bool wide = false;
        bool hasStage = false;
        // Wide only: the message panel's fixed width.
        double messageWidth = 0;
        // Message panel settings by card width.
        bool centred = false;
        double spacing = 0, insetHorizontal = 0, insetVertical = 0, logoSide = 0, brandSize = 0, titleSize = 0;
        int titleLineLimit = 0;
        // The least size the title takes to stand whole (`fittedMessageTitleSize`):
        // the panel's next smaller title size.
        double titleSmallestSize = 0;
        bool subtitle = false;
        // Narrow and too low for a stage: the panel stands alone, centred in
        // the card's height.
        bool messageAlone = false;
        std::string title;
        std::string subtitleText;
    };

    // One frame of the stage, whose own size is Ws × Hs.
    struct Frame {
        bool compact = false;
        double glowOffsetX = 0, glowOffsetY = 0;

        bool editorPresent = false;
        double editorWidth = 0, editorHeight = 0;
        double editorRotation = 0; // degrees
        double editorScale = 1, editorOffsetX = 0, editorOffsetY = 0, editorOpacity = 1;
        std::string typedTitle;
        double cursorOpacity = 1;
        double pictureOpacity = 0, pictureOffsetX = 0;
        // The editor card's own measures, compact or regular.
        double editorRowSpacing = 9, editorInset = 13, editorCornerRadius = 13, editorShadowRadius = 14;
        double editorTitleSize = 19, cursorHeight = 19, editorBodySpacing = 9, editorLineSpacing = 5;
        double editorLineTrailingInset = 20, pictureWidth = 0, pictureHeight = 14, pictureCornerRadius = 8;

        bool publicationPresent = false;
        double publicationAmount = 0, publicationScale = 1, publicationOpacity = 0;
        double publicationCardWidth = 0, publicationSpreadX = 0, publicationSpreadY = 0;
        double publicationSpacing = 8, publicationHeaderSize = 13;
        double publicationPictureWidth = 28, publicationPictureHeight = 36;

        bool signaturePresent = false;
        double signatureAmount = 0, signatureOpacity = 0;
        double logoScale = 1, logoOpacity = 0;
    };

    static double progress(double t, double from, double to) noexcept;
    static double smoothstep(double u) noexcept;

    static Layout layout(double cardWidth, double cardHeight, bool english);
    // Requires: 0 <= time < kLoopSeconds (a host passes the time modulo the loop).
    static Frame frame(double stageWidth, double stageHeight, double time, bool english);
    // The loop time for seconds since the loop began: never negative.
    static double loopTime(double secondsSinceStart) noexcept;
    // The editor card's whole title, as it stands once typed.
    static std::string_view fullTitle(bool english) noexcept;
    // The title's size on an editor card whose title line has `room` points
    // beside the cursor, for a whole title `advance` points wide at `size`:
    // the size itself where it fits, else the largest whole size at which it
    // would (in proportion), never under the readable 9, so the typed line
    // ends whole instead of being cut ("Make an idea…"). The size is chosen
    // for the whole title, so it stays the same while the title is typed.
    static double fittedTitleSize(double size, double advance, double room) noexcept;
    // The message title's size: the layout's own where the title wraps into
    // its line limit, else the largest whole size below it at which it does,
    // never under `titleSmallestSize`, so a font wider than the one the
    // sizes were chosen for still shows the whole title ("Create and publish
    // i…" on a panel of 138). Where no size is enough the title takes the
    // smallest and is cut at its last line. `linesAt(size)` is the number of
    // lines the title wraps into at that size on the panel's line.
    static double fittedMessageTitleSize(const Layout& layout, const std::function<int(double size)>& linesAt);
};

} // namespace tessory::app
