#pragma once
// The editing session behind the settings page's icon colour well.
//
// Opening the well starts a session and shows the picker with its entry
// fields (hexadecimal, and the red, green and blue channels). A colour picked
// in the picker, or a valid typed entry, reaches the stored colour at once;
// invalid typing changes nothing and, once the field is left, shows one status
// line. The session ends on Escape, when the picker closes, when the host's
// cancellation generation moves on, or as soon as editing is no longer
// allowed; the host hears every opening and ending exactly once.
//
// Pure logic over a host; the views draw it. GUI thread only.

#include "TessoryProductModel/icons/ProductIconSRGB.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class IconColorEditorSession {
public:
    enum class Field { hex, red, green, blue };

    struct Host {
        // Asked again at every step: false ends an open session.
        std::function<bool()> canEdit;
        // True when a session opens, false when it ends.
        std::function<void(bool)> presentationChanged;
        // The stored colour (nothing: no custom colour) and its writer.
        std::function<std::optional<product::ProductIconSRGB>()> selection;
        std::function<void(const product::ProductIconSRGB&)> select;
    };

    explicit IconColorEditorSession(Host host);

    // The view changed: a new cancellation generation or editing no longer
    // allowed ends the session; otherwise the fields follow the stored colour.
    void update(std::uint64_t cancellationGeneration, bool darkScheme);

    // The well was clicked. False (and no session) when editing is not allowed.
    bool open();
    // Escape, or the view going away.
    void cancel();
    // The picker closed by itself (a click outside it).
    void pickerClosed();

    // A colour chosen in the picker; drops a draft being typed.
    void pick(const product::ProductIconSRGB& color);
    void beginEditing(Field field);
    void type(Field field, std::string text);
    void endEditing(Field field);

    bool isOpen() const noexcept { return open_; }
    bool editable() const;
    // The colour the well shows: the stored one, else white on dark and black
    // on light.
    product::ProductIconSRGB wellColor() const;
    const std::string& text(Field field) const noexcept { return texts_[index(field)]; }
    std::optional<Field> editing() const noexcept { return editing_; }
    // The status line (a key of the product strings), empty when clear.
    const std::string& statusKey() const noexcept { return statusKey_; }

    // The picker's swatches, row by row (eight hues in five tones, then greys
    // from white to black), eight to a row.
    static std::vector<product::ProductIconSRGB> pickerSwatches();
    static constexpr int kSwatchesPerRow = 8;

    static constexpr std::string_view kInvalidInputKey = "请输入六位 HEX 或 0–255 的 RGB。";

private:
    static std::size_t index(Field field) noexcept { return static_cast<std::size_t>(field); }
    bool allowed() const;
    void finish();
    void apply(const product::ProductIconSRGB& color, bool replacingActiveDraft);
    void synchronizeFields(const product::ProductIconSRGB& color);
    void acceptInput(Field field, bool showError);

    Host host_;
    bool open_ = false;
    bool applying_ = false;
    bool darkScheme_ = false;
    std::uint64_t cancellationGeneration_ = 0;
    std::optional<Field> editing_;
    std::array<std::string, 4> texts_;
    std::string statusKey_;
};

} // namespace tessory::app
