#pragma once
// How the panel's icon buttons and the workspace's profile buttons answer the
// pointer: hover and press feedback only while the button is enabled and
// every layer above it (the content, the expanded surface, the window) is
// visible, so no button keeps a hover across a hidden window or a collapsed
// surface; the plate, border, brightness and scale of the standard look; and
// the small lift and growth of the workspace's pointer glyph.
//
// Pure functions over values; any thread. Reduced motion drops scale, lift
// and animation, never the plate or brightness.

namespace tessory::app {

struct IconButtonFacts {
    bool enabled = true;
    bool contentVisible = true;
    bool rootVisible = true;
    bool windowVisible = true;
    bool hovered = false;
    bool pressed = false;
    bool workspace = false; // inside the expanded surface, or given a feedback diameter
    bool reducedMotion = false;
};

struct IconButtonLook {
    bool hoverActive = false;
    bool pressActive = false;
    double opacity = 1;
    double plateOpacity = 0;
    double borderOpacity = 0;
    double brightness = 0;
    double scale = 1;
    bool animates = true;
};

struct PointerGlyphLook {
    double scale = 1;
    double offsetY = 0;
    double brightness = 0;
    double discOpacity = 0;
    bool animates = true;
};

namespace IconButtonFeedback {

// Inside the expanded surface a button's root is visible only while the
// chrome's target is a visible control centre; outside it always is.
bool rootVisible(bool insideExpandedSurface, bool chromeVisible, bool chromeTargetsControlCenter) noexcept;

// The standard look for `baseOpacity` at rest (the workspace look shows only
// brightness and, above 0, a plate at `baseOpacity`).
IconButtonLook look(const IconButtonFacts& facts, double baseOpacity) noexcept;

PointerGlyphLook pointerGlyph(bool hovered, bool pressed, bool compactMotion, bool reducedMotion) noexcept;

// The profile button's gated hover and press; `avatar` buttons move more.
struct ProfileFeedback {
    bool hovered = false;
    bool pressed = false;
    bool compactMotion = true;
};
ProfileFeedback profileFeedback(bool avatar, bool active, bool enabled, bool rootVisible, bool contentVisible,
                                bool windowVisible, bool hovered, bool pressed) noexcept;

} // namespace IconButtonFeedback

} // namespace tessory::app
