/*
 * Keeps four entry texts, a draft marker and a status key in step with a colour that the host
 * stores. Typed text goes from type() through acceptInput() to apply(), a picked colour goes to
 * apply() directly, and synchronizeFields() then rewrites the fields except the one being edited.
 * Permission is asked of the host at each step rather than remembered, and update() is where a
 * lost permission closes the session. All endings meet in finish().
 */
#include "Surface/settings/IconColorEditorSession.hpp"

#include <cmath>
#include <utility>

namespace tessory::app {

using product::ProductIconSRGB;

IconColorEditorSession::IconColorEditorSession(Host host) : host_(std::move(host)) {}

// A host without a canEdit callback counts as not allowing edits.
bool IconColorEditorSession::allowed() const { return host_.canEdit && host_.canEdit(); }

bool IconColorEditorSession::editable() const { return allowed(); }

// The fallback is for display and is not written to the host, so following the colour scheme
// stores nothing.
ProductIconSRGB IconColorEditorSession::wellColor() const {
    if (const auto stored = host_.selection ? host_.selection() : std::nullopt) return *stored;
    return darkScheme_ ? ProductIconSRGB{255, 255, 255} : ProductIconSRGB{0, 0, 0};
}

void IconColorEditorSession::update(std::uint64_t cancellationGeneration, bool darkScheme) {
    // Set first, because wellColor() below depends on it when no colour is stored.
    darkScheme_ = darkScheme;
    // Any difference counts, not just a higher number, and the new value is remembered even when
    // no session is open.
    if (cancellationGeneration != cancellationGeneration_) {
        cancellationGeneration_ = cancellationGeneration;
        cancel();
    }
    if (!allowed()) cancel();
    if (open_) synchronizeFields(wellColor());
}

bool IconColorEditorSession::open() {
    if (!allowed()) return false;
    // Opening twice still returns true, but keeps the running draft and does not tell the host
    // again.
    if (!open_) {
        open_ = true;
        statusKey_.clear();
        editing_.reset();
        synchronizeFields(wellColor());
        if (host_.presentationChanged) host_.presentationChanged(true);
    }
    return true;
}

void IconColorEditorSession::cancel() { finish(); }

void IconColorEditorSession::pickerClosed() { finish(); }

void IconColorEditorSession::finish() {
    // Repeated endings are harmless: only an open session reports its end.
    if (!open_) return;
    // Cleared before the host is told, so a host that calls cancel() from its callback stops at
    // the guard above. The texts stay until the next opening refills them.
    open_ = false;
    editing_.reset();
    statusKey_.clear();
    if (host_.presentationChanged) host_.presentationChanged(false);
}

void IconColorEditorSession::pick(const ProductIconSRGB& color) {
    if (!open_ || !allowed()) return;
    apply(color, true);
}

void IconColorEditorSession::apply(const ProductIconSRGB& color, bool replacingActiveDraft) {
    // The guard keeps the writes below from feeding back into a second apply.
    if (applying_ || !open_ || !allowed()) return;
    applying_ = true;
    const auto stored = host_.selection ? host_.selection() : std::nullopt;
    // With nothing stored this is true for any colour: picking black while the well shows its
    // default black still stores black.
    const bool differs = stored != color;
    // A colour from the picker wins over a draft being typed: the draft is
    // dropped with any error it raised.
    if (replacingActiveDraft && differs) editing_.reset();
    if (differs && host_.select) host_.select(color);
    statusKey_.clear();
    // Uses the colour just applied, without reading it back from the host.
    synchronizeFields(color);
    applying_ = false;
}

void IconColorEditorSession::synchronizeFields(const ProductIconSRGB& color) {
    const std::array<std::string, 4> next{color.hexText(), std::to_string(color.red), std::to_string(color.green),
                                          std::to_string(color.blue)};
    // The field being typed in keeps the user's text.
    for (std::size_t i = 0; i < next.size(); ++i)
        if (!editing_ || index(*editing_) != i) texts_[i] = next[i];
}

void IconColorEditorSession::beginEditing(Field field) {
    if (!open_) return;
    editing_ = field;
}

void IconColorEditorSession::type(Field field, std::string text) {
    if (!open_) return;
    editing_ = field;
    texts_[index(field)] = std::move(text);
    // Each keystroke is judged, silently: on the way to 255 in a channel, 2 and 25 are applied too
    // if the other channels parse.
    acceptInput(field, false);
}

void IconColorEditorSession::endEditing(Field field) {
    // A field whose draft was dropped has nothing left to judge.
    if (editing_ != field) return;
    acceptInput(field, true);
    // The draft must be released before the fields are filled; otherwise the field just left would
    // keep its invalid text. The status key set above survives this.
    editing_.reset();
    if (open_) synchronizeFields(wellColor());
}

void IconColorEditorSession::acceptInput(Field field, bool showError) {
    if (!open_ || !allowed()) return;
    // The hex field is judged alone, but a channel needs all three texts, so one bad channel
    // blocks the other two.
    const auto parsed = field == Field::hex
                            ? ProductIconSRGB::fromHex(texts_[index(Field::hex)])
                            : ProductIconSRGB::fromChannelTexts(texts_[index(Field::red)], texts_[index(Field::green)],
                                                                texts_[index(Field::blue)]);
    if (parsed) {
        apply(*parsed, false);
        return;
    }
    // Invalid input never changes the colour; it is named once the field is left.
    if (showError) statusKey_ = std::string(kInvalidInputKey);
}

// Gives 48 swatches: five tones of eight hues, then eight greys.
std::vector<ProductIconSRGB> IconColorEditorSession::pickerSwatches() {
    constexpr double hues[kSwatchesPerRow] = {0, 30, 55, 120, 180, 215, 265, 315};
    constexpr struct {
        double saturation, value;
    } tones[] = {{1, 1}, {0.55, 1}, {0.3, 1}, {1, 0.72}, {1, 0.45}};
    std::vector<ProductIconSRGB> swatches;
    for (const auto& tone : tones) {
        for (const double hue : hues) {
            // HSV to RGB, one sixth of the circle at a time.
            const double chroma = tone.value * tone.saturation;
            const double sector = hue / 60.0;
            // The middle component rises and falls within each pair of sectors. Hue 30 has sector
            // 0.5, so at full tone it is 1 - |0.5 - 1| = 0.5, giving (1, 0.5, 0).
            const double second = chroma * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
            double r = 0, g = 0, b = 0;
            switch (static_cast<int>(sector)) {
            case 0: r = chroma, g = second; break;
            case 1: r = second, g = chroma; break;
            case 2: g = chroma, b = second; break;
            case 3: g = second, b = chroma; break;
            case 4: r = second, b = chroma; break;
            default: r = chroma, b = second; break;
            }
            // Raises all three components so that the largest equals the tone's value. Hue 30 at
            // saturation 0.55 has chroma 0.55 and lift 0.45, giving (1, 0.725, 0.45).
            const double lift = tone.value - chroma;
            // Components lie between lift and the tone's value, so within 0 to 1; the dereference
            // relies on a colour coming back.
            swatches.push_back(*ProductIconSRGB::fromSRGBComponents(r + lift, g + lift, b + lift));
        }
    }
    for (int step = 0; step < kSwatchesPerRow; ++step) {
        // Dividing by 7 makes step 0 white and step 7 black. Without the cast, integer division
        // would give 0 for steps 0 to 6.
        const double grey = 1.0 - static_cast<double>(step) / (kSwatchesPerRow - 1);
        swatches.push_back(*ProductIconSRGB::fromSRGBComponents(grey, grey, grey));
    }
    return swatches;
}

} // namespace tessory::app
