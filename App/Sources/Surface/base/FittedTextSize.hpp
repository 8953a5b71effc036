#pragma once
// The pixel size a one-line text takes to fit its width, as a Qt Quick Text
// with a horizontal fit would choose it: the largest whole size from
// `largest` down to `smallest` at which the text's advance is no wider than
// `width`, and `smallest` when none is. A view binds its font size to it in
// place of the Text's own fit, which lays the text out once per size it
// tries; here each size is measured once and each answer is kept, so cards
// that show the same text at the same width measure it once.
//
// Measures in the application's font at the weight given (QFont::Weight).
// Requires a GUI application (its font database). GUI thread only.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessory::app {

class FittedTextSize {
public:
    int pixelSize(const QString& text, double width, int largest, int smallest, int weight);

    // The text's advance on one line at that size and weight.
    double naturalWidth(const QString& text, int pixelSize, int weight) const { return advance(text, pixelSize, weight); }

    // The narrowest face (family and style) for a text still wider than
    // `width` at `pixelSize`: the font's condensed cut or one of the system's
    // narrow sans families, whichever sets it narrowest; the last step before
    // the text would be drawn closer or cut. None when the text fits, or no
    // such face is narrower.
    struct Face {
        QString family;
        QString style;
        bool operator==(const Face&) const = default;
    };
    std::optional<Face> condensedFace(const QString& text, double width, int pixelSize, int weight) const;

    // The system's narrow sans families, each a family of its own ("Nimbus
    // Sans Narrow", "DejaVu Sans Condensed"): a serif or fixed-pitch one
    // would stand out beside the sans of the rest.
    static const QStringList& narrowFamilies();

private:
    struct Key {
        QString text;
        double width = 0;
        int largest = 0;
        int smallest = 0;
        int weight = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept {
        return qHashMulti(seed, key.text, key.width, key.largest, key.smallest, key.weight);
    }

    double advance(const QString& text, int pixelSize, int weight) const;

    QHash<Key, int> answers_;
};

} // namespace tessory::app
