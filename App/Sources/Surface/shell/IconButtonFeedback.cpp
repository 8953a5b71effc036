/*
 * Turns a button's state flags into the values it is drawn with. A caller first settles whether
 * the root counts as visible, then passes that result with the other flags to the look or to the
 * profile gate. Gating comes before styling, so a look is chosen from hover and press flags
 * already cleared where they may not show. The pointer glyph gates nothing itself and takes its
 * flags as given.
 */
#include "Surface/shell/IconButtonFeedback.hpp"

namespace tessory::app::IconButtonFeedback {

bool rootVisible(bool insideExpandedSurface, bool chromeVisible, bool chromeTargetsControlCenter) noexcept {
    return !insideExpandedSurface || (chromeVisible && chromeTargetsControlCenter);
}

IconButtonLook look(const IconButtonFacts& facts, double baseOpacity) noexcept {
    IconButtonLook look;
    const bool layersVisible = facts.contentVisible && facts.rootVisible && facts.windowVisible;
    const bool feedbackLive = facts.enabled && layersVisible;
    look.hoverActive = feedbackLive && facts.hovered;
    // Outside the workspace a press needs only an enabled button; inside it the layers must be
    // visible too.
    look.pressActive = facts.pressed && facts.enabled && (!facts.workspace || layersVisible);
    look.opacity = facts.enabled ? 1 : 0.45;
    look.animates = !facts.reducedMotion;
    if (facts.workspace) {
        look.brightness = look.pressActive ? -0.06 : look.hoverActive ? 0.1 : 0;
        look.plateOpacity = baseOpacity > 0 ? baseOpacity : 0;
        look.animates = false;
        return look;
    }
    // Press outranks hover for the plate alone: pressed while hovered gives plate 0.24 with the
    // hover's border 0.24 and brightness 0.06.
    look.plateOpacity = look.pressActive ? 0.24 : look.hoverActive ? 0.18 : baseOpacity;
    look.borderOpacity = look.hoverActive ? 0.24 : 0;
    look.brightness = look.hoverActive ? 0.06 : 0;
    look.scale = look.pressActive && !facts.reducedMotion ? 0.97 : 1;
    return look;
}

PointerGlyphLook pointerGlyph(bool hovered, bool pressed, bool compactMotion, bool reducedMotion) noexcept {
    PointerGlyphLook look;
    look.animates = !reducedMotion;
    if (pressed) {
        look.scale = compactMotion ? 0.98 : 0.96;
        look.brightness = -0.06;
        look.discOpacity = 0.17;
    } else if (hovered) {
        look.scale = compactMotion ? 1.025 : 1.08;
        look.offsetY = -1;
        look.brightness = 0.11;
        look.discOpacity = 0.11;
    }
    // Must follow the branches, since it overwrites the scale and lift they set.
    if (reducedMotion) {
        look.scale = 1;
        look.offsetY = 0;
    }
    return look;
}

ProfileFeedback profileFeedback(bool avatar, bool active, bool enabled, bool rootVisible, bool contentVisible,
                                bool windowVisible, bool hovered, bool pressed) noexcept {
    const bool live = active && enabled && rootVisible && contentVisible && windowVisible;
    return {live && hovered, live && pressed, !avatar};
}

} // namespace tessory::app::IconButtonFeedback
