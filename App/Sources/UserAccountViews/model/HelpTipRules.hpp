#pragma once
// The hover help's placement as QML sees it: the singleton `HelpTipRules` of
// "Tessory.Help". It reads the frames of the controls drawn around a tip
// from the window's item tree (what takes a click or a hover) and hands
// them to HelpTipPlacement, which decides. Main thread.

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <vector>

class QQuickItem;

namespace tessory::app {

class HelpTipRules : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The tip's top-left corner in `stage`'s coordinates, for `target`'s tip
    // `width` by `height` inside `room` (also in `stage`'s coordinates).
    Q_INVOKABLE QPointF place(QQuickItem* target, QQuickItem* stage, double width, double height,
                              const QRectF& room) const;
    // Where `target`'s tip of `text` in `font` is drawn and how wide its text
    // is laid out: its usual width (`lineWidth` with `widest`), or, where
    // that has no free place beside the control, a narrower one of more
    // lines or a wider one of fewer (HelpTipPlacement::placeSized). The
    // tip's box is its text with `padding` round it (horizontal, vertical).
    // {"x", "y", "textWidth"}, in `stage`'s coordinates.
    Q_INVOKABLE QVariantMap layout(QQuickItem* target, QQuickItem* stage, const QString& text, const QFont& font,
                                   double widest, const QSizeF& padding, const QRectF& room) const;
    // Whether `target`'s tip of `text` opens after the pointer rested on it
    // (`rested`: it is still there): not while a callout marked
    // `helpTipKeepsClear` (the language guide) is drawn in its window
    // (HelpTipPlacement::opens).
    Q_INVOKABLE bool opens(QQuickItem* target, const QString& text, bool rested) const;
    // `box` moved the least to lie inside `room`.
    Q_INVOKABLE QPointF keepInside(const QRectF& box, const QRectF& room) const;
    // A tip's text as it is laid out on its lines: its Chinese words kept
    // whole (TextBreaks).
    Q_INVOKABLE QString wordsKeptWhole(const QString& text) const;
    // A tip's text as it is laid out on its lines, at most `widest` wide in
    // `font`: its addresses whole where they fit, else broken only at their
    // "@" and dots (TextBreaks::addressesKeptWhole); its Chinese words and
    // short clauses kept whole, each fact after a " · " with the dot
    // (TextBreaks::phrasesKeptWhole).
    Q_INVOKABLE QString tipText(const QString& text, const QFont& font, double widest) const;
    // The width a tip's `text` is laid out in with `font`, wrapped at word
    // boundaries (or anywhere inside a word too long) no wider than
    // `widest`: its natural width on one line, else the narrowest that keeps
    // its lines and breaks no word that fits `widest` (an address)
    // (HelpTipPlacement::balancedWidth).
    Q_INVOKABLE double lineWidth(const QString& text, const QFont& font, double widest) const;

    // The frames, in `stage`'s coordinates, of what is drawn under `stage`
    // that a tip must not hide (HelpTipPlacement::obstacleOf): visible items
    // that take a click (a mouse area, a text field); apart, what is read:
    // labels where their text is drawn and the symbols (the catalogue's
    // icons, small images); what a view marks `helpTipKeepsClear` (a guide's
    // callout); and the label beside `target` that reads its accessible name
    // (a switch's). Never `target`, what it holds, what holds it, nor a frame
    // round its middle (a card a click opens, with the control in it).
    struct Frames {
        std::vector<QRectF> neighbours;
        std::vector<QRectF> readable;
        std::vector<QRectF> solid;
        std::vector<QRectF> own;
    };
    static Frames controlFrames(QQuickItem* stage, QQuickItem* target);
    // What `target`'s tip stands beside, in `stage`'s coordinates: its frame
    // with its own label (`Frames::own`).
    static QRectF extentOf(QQuickItem* stage, QQuickItem* target);
};

} // namespace tessory::app
