#include "App/Surface/support/LayoutAudit.hpp"

#include "App/Surface/support/PictureRules.hpp"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJSValue>
#include <QGuiApplication>
#include <QLineF>
#include <QPolygonF>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

namespace tessory::app::testing {

namespace {

// Qt's enumerations as QML hands them over.
constexpr int kElideNone = 3;
constexpr int kAlignRight = 0x2;
constexpr int kAlignHCenter = 0x4;
constexpr int kAlignBottom = 0x40;
constexpr int kAlignVCenter = 0x80;
constexpr double kCardRadius = 6;
// The room a list may leave below it while it scrolls (a rounding, a margin).
constexpr double kSpareRoom = 4;
// The tallest a button or a tab is.
constexpr double kControlHeight = 44;
// The full height of a scroll view's upper fade, which may lie over the
// last of a block at the view's top.
constexpr double kUpperFade = 14;

QString box(const QRectF& rect) {
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(rect.x(), 0, 'f', 0)
        .arg(rect.y(), 0, 'f', 0)
        .arg(rect.width(), 0, 'f', 0)
        .arg(rect.height(), 0, 'f', 0);
}

QRectF sceneBox(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool declares(const QQuickItem* item, const char* name) {
    const QVariant value = item->property(name);
    return value.isValid() && value.toBool();
}

bool isText(const QQuickItem* item) { return item->inherits("QQuickText"); }
bool isEditor(const QQuickItem* item) { return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"); }
// The colour most of a ring two pixels wide shows, two pixels outside
// `box` (a symbol's strokes and their soft edges may reach its box's edge).
QColor groundAround(const QImage& picture, const QRect& box) {
    const QRect inner = box.adjusted(-2, -2, 2, 2);
    const QRect outer = box.adjusted(-4, -4, 4, 4).intersected(picture.rect());
    if (outer.isEmpty()) return {};
    std::vector<QRgb> ring;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!inner.contains(x, y)) ring.push_back(picture.pixel(x, y));
    if (ring.empty()) return groundColour(picture, box);
    QImage strip(static_cast<int>(ring.size()), 1, QImage::Format_RGB32);
    for (int i = 0; i < strip.width(); ++i) strip.setPixel(i, 0, ring[static_cast<std::size_t>(i)]);
    return groundColour(strip, strip.rect());
}

// A symbol of the icon catalogue: it names its role and the colour it paints in.
bool isIcon(const QQuickItem* item) {
    return !item->property("role").toString().isEmpty() && item->property("paintColor").value<QColor>().isValid();
}

bool visibleColour(const QVariant& value) {
    const QColor colour = value.value<QColor>();
    return colour.isValid() && colour.alphaF() > 0.02;
}

// A rectangle draws something: a fill or a border that shows.
bool rectanglePaints(const QQuickItem* item) {
    if (visibleColour(item->property("color"))) return true;
    const auto* border = item->property("border").value<QObject*>();
    if (!border) return false;
    const double width = border->property("width").toReal();
    const QColor colour = border->property("color").value<QColor>();
    // A border never set (one black pixel by default) is not drawn.
    if (width == 1 && colour == QColor(Qt::black)) return false;
    return width > 0 && visibleColour(colour);
}

bool paints(const QQuickItem* item) {
    if (!item->flags().testFlag(QQuickItem::ItemHasContents)) return false;
    if (item->inherits("QQuickRectangle")) return rectanglePaints(item);
    if (isText(item) || isEditor(item)) return !item->property("text").toString().isEmpty();
    return true;
}

bool hasVisibleChild(const QQuickItem* item) {
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [](const QQuickItem* child) { return child->isVisible() && child->opacity() > 0; });
}

bool isCard(const QQuickItem* item) {
    return item->inherits("QQuickRectangle") && item->property("radius").toReal() >= kCardRadius &&
           item->width() >= 16 && item->height() >= 16 && rectanglePaints(item) && hasVisibleChild(item);
}

// A Flickable that scrolls cuts its content on purpose.
// A push button: a Quick Controls button, or an item whose accessible role
// says it is one (the attached Accessible object is the item's child).
bool isPushButton(const QQuickItem* item) {
    if (item->inherits("QQuickAbstractButton")) return true;
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property("role").toInt() == static_cast<int>(QAccessible::Button);
    }
    return false;
}

bool scrolls(const QQuickItem* item) {
    if (!item->inherits("QQuickFlickable")) return false;
    if (!item->property("interactive").toBool()) return false;
    return item->property("contentHeight").toReal() > item->height() + 1 ||
           item->property("contentWidth").toReal() > item->width() + 1;
}

// A Flickable that scrolls up and down (a row scrolled sideways is not one).
bool scrollsVertically(const QQuickItem* item) {
    return scrolls(item) && item->property("contentHeight").toReal() > item->height() + 1;
}

// Where a text's glyphs are: its laid-out content placed by its alignment.
QRectF textBox(const QQuickItem* item) {
    const double width = item->property("contentWidth").toReal();
    const double height = item->property("contentHeight").toReal();
    const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    double x = 0, y = 0;
    if (horizontal & kAlignRight) x = item->width() - width;
    else if (horizontal & kAlignHCenter) x = (item->width() - width) / 2;
    if (vertical & kAlignBottom) y = item->height() - height;
    else if (vertical & kAlignVCenter) y = (item->height() - height) / 2;
    QRectF local(x, y, width, height);
    if (item->clip()) local = local.intersected(QRectF(0, 0, item->width(), item->height()));
    return item->mapRectToScene(local);
}

QRectF paintBox(const QQuickItem* item) {
    if (isText(item)) return textBox(item);
    return sceneBox(item);
}

bool within(const QRectF& inner, const QRectF& outer, double tolerance) {
    return inner.left() >= outer.left() - tolerance && inner.top() >= outer.top() - tolerance &&
           inner.right() <= outer.right() + tolerance && inner.bottom() <= outer.bottom() + tolerance;
}

bool meaningful(const QRectF& rect, double tolerance) {
    return rect.width() > tolerance && rect.height() > tolerance;
}

double pixelSize(const QQuickItem* item) {
    const QFont font = item->property("font").value<QFont>();
    double pixels = font.pixelSize();
    if (pixels <= 0) {
        double dpi = 96;
        if (item->window() && item->window()->screen()) dpi = item->window()->screen()->logicalDotsPerInchY();
        pixels = font.pointSizeF() * dpi / 72;
    }
    // A text fitted to its box is drawn smaller than its font asks, as far
    // down as its least size: what its line takes at the font's size against
    // what it takes as laid out.
    if (isText(item) && item->property("fontSizeMode").toInt() != 0 && item->property("lineCount").toInt() <= 1) {
        const QString text = item->property("text").toString();
        QFont full = font;
        full.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
        const double natural = QFontMetricsF(full).horizontalAdvance(text);
        const double laidOut = item->property("contentWidth").toReal();
        // A text cut short reached its least size before it was cut: its
        // laid-out width is the shortened text's, not the fitted one's.
        if (item->property("truncated").toBool())
            pixels = std::min(pixels, item->property("minimumPixelSize").toReal());
        else if (natural > 0 && laidOut > 0 && laidOut < natural)
            pixels = std::floor(pixels * laidOut / natural + 0.25);
    }
    // Letters drawn closer than their face sets them read as a smaller size:
    // the line as drawn against the line at the face's own spacing.
    if (isText(item) && font.letterSpacingType() == QFont::AbsoluteSpacing && font.letterSpacing() < 0) {
        const QString text = item->property("text").toString();
        QFont open = font;
        open.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        open.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
        const double natural = QFontMetricsF(open).horizontalAdvance(text);
        const double drawn = natural + font.letterSpacing() * static_cast<double>(text.size());
        if (natural > 0 && drawn > 0) pixels *= drawn / natural;
    }
    // The scale of every transform between the item and the scene.
    const double scale = QLineF(item->mapToScene(QPointF(0, 0)), item->mapToScene(QPointF(0, 1))).length();
    return pixels * scale;
}

// The shape an item paints: its box, or the part of it it declares it
// paints in (a canvas that draws a tile's screen inside its bezel).
QRectF shapeBox(const QQuickItem* item) {
    QVariant declared = item->property("layoutShape");
    if (declared.metaType() == QMetaType::fromType<QJSValue>()) declared = declared.value<QJSValue>().toVariant();
    QRectF local;
    if (declared.metaType().id() == QMetaType::QRectF) local = declared.toRectF();
    else if (declared.metaType().id() == QMetaType::QRect) local = QRectF(declared.toRect());
    else if (declared.canConvert<QVariantMap>() && declared.isValid()) {
        const QVariantMap map = declared.toMap();
        if (map.contains(QStringLiteral("width")))
            local = QRectF(map.value(QStringLiteral("x")).toReal(), map.value(QStringLiteral("y")).toReal(),
                           map.value(QStringLiteral("width")).toReal(), map.value(QStringLiteral("height")).toReal());
    }
    if (local.isEmpty()) local = QRectF(0, 0, item->width(), item->height());
    return item->mapRectToScene(local);
}

// The outline an item declares it paints inside, when it gives one as a
// list of points (a tile's chamfered screen), in scene coordinates; empty
// when it declares a rect or nothing.
QPolygonF shapeOutline(const QQuickItem* item) {
    QVariant declared = item->property("layoutShape");
    if (declared.metaType() == QMetaType::fromType<QJSValue>()) declared = declared.value<QJSValue>().toVariant();
    if (declared.metaType().id() != QMetaType::QVariantList) return {};
    QPolygonF outline;
    for (const QVariant& point : declared.toList()) {
        const QVariantMap map = point.toMap();
        if (!map.contains(QStringLiteral("x")) || !map.contains(QStringLiteral("y"))) return {};
        outline << item->mapToScene(QPointF(map.value(QStringLiteral("x")).toReal(), map.value(QStringLiteral("y")).toReal()));
    }
    return outline.size() >= 3 ? outline : QPolygonF();
}

// Where a text's letters are: across, its laid-out line; up and down, the
// ink of its glyphs about its first baseline (not its line's leading).
QRectF textInk(const QQuickItem* item, const QRectF& drawn) {
    const QFont font = item->property("font").value<QFont>();
    const QString text = item->property("text").toString();
    if (text.isEmpty()) return drawn;
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    const double baseline = item->mapToScene(QPointF(0, item->baselineOffset())).y();
    return QRectF(QPointF(drawn.left(), baseline + ink.top()), QPointF(drawn.right(), baseline + ink.bottom()));
}

struct Clipper {
    const QQuickItem* item;
    QRectF rect;
    bool scrolls;
};

struct Context {
    double opacity = 1;
    bool contour = false;
    bool inBody = false;
    // An item above was found hidden: what it holds is hidden with it.
    bool hidden = false;
    std::optional<QRectF> clip;
    std::vector<Clipper> clippers;
    const QQuickItem* card = nullptr;
    // Inside an overlay: what it draws is counted with it.
    bool inOverlay = false;
    // The nearest Flickable above that scrolls up and down.
    const QQuickItem* verticalScroll = nullptr;
    // Inside a list's rows, which scroll past its edges row by row.
    bool inList = false;
};

class Audit {
public:
    Audit(const LayoutAuditOptions& options, std::vector<LayoutFinding>& findings)
        : options_(options), findings_(findings) {}

    // What the subtree draws (scene coordinates, after clipping); empty when nothing.
    QRectF walk(QQuickItem* item, Context context) {
        if (!item->isVisible()) return {};
        context.opacity *= item->opacity();
        if (context.opacity <= 0.001) return {};
        if (listed(options_.contour, item)) context.contour = true;
        const int order = ++order_;
        if (!options_.bodyName.isEmpty() && item->objectName() == options_.bodyName) {
            context.inBody = true;
            body_ = item;
            // What the body holds is measured by its lines, not by its room.
            if (item->width() > 0 && item->height() > 0) covered_.push_back(sceneBox(item));
        }
        if (item->inherits("QQuickFlickable")) checkScroll(item);
        checkControlCut(item, context);
        if (item->inherits("QQuickListView") || item->inherits("QQuickGridView")) context.inList = true;
        // One area scrolled up and down inside another: two scroll bars side
        // by side, and the pointer's wheel moves whichever it happens to be over.
        if (item->width() > 0 && item->height() > 0 && scrollsVertically(item)) {
            if (context.verticalScroll)
                add(LayoutFinding::Kind::nestedScroll, item,
                    QStringLiteral("scrolls inside %1").arg(describeItem(context.verticalScroll)));
            context.verticalScroll = item;
        }
        QRectF drawn;
        const bool sized = item->width() > 0 && item->height() > 0;
        if (sized && paints(item)) {
            const QRectF painted = paintBox(item);
            drawn = context.clip ? painted.intersected(*context.clip) : painted;
            if (meaningful(drawn, options_.tolerance)) {
                checkPlace(item, painted, drawn, context);
                if (isText(item) || isEditor(item)) checkEdges(item, drawn);
                if (isText(item)) {
                    checkText(item);
                    checkCaptionCut(item, painted, context);
                    checkContrast(item, drawn, context);
                    checkShape(item, drawn, order);
                    if (!context.contour) texts_.push_back({order, drawn, item});
                } else if (isIcon(item)) {
                    checkContrast(item, drawn, context);
                }
                if (!isText(item) && !isEditor(item) && !context.contour) {
                    const QRectF shape = shapeBox(item);
                    grounds_.push_back({order, context.clip ? shape.intersected(*context.clip) : shape, item,
                                        shapeOutline(item), item->property("layoutShapeClearance").toReal()});
                }
                if (!context.contour) covered_.push_back(drawn);
                holdInCard(item, drawn, context);
                if (context.inBody && (isText(item) || isEditor(item)) && !isControlLabel(item))
                    runs_.push_back({drawn, isText(item) ? std::max(1, item->property("lineCount").toInt()) : 1});
            } else {
                drawn = {};
                if (!context.hidden && checkHidden(item, painted, context)) context.hidden = true;
            }
            if (isEditor(item) && !drawn.isEmpty()) {
                checkSize(item);
                checkFace(item);
            }
            if (declares(item, "layoutScrollBar") && !drawn.isEmpty()) bars_.push_back({order, drawn, item});
        }
        // A field is where its text goes, typed in or not.
        if (sized && isEditor(item) && !context.contour) {
            const QRectF field = context.clip ? sceneBox(item).intersected(*context.clip) : sceneBox(item);
            if (meaningful(field, options_.tolerance)) controls_.push_back({order, field, item});
        }
        const bool coversItsRoom = sized && !context.contour && !paints(item) && hasVisibleChild(item);
        if (sized && item->clip()) {
            const QRectF own = sceneBox(item);
            context.clip = context.clip ? context.clip->intersected(own) : own;
            context.clippers.push_back({item, own, scrolls(item) || listed(options_.masks, item)});
        }
        if (sized && isCard(item)) context.card = item;
        const bool overlay = declares(item, "layoutOverlay") && !context.inOverlay && !context.contour;
        if (overlay) context.inOverlay = true;
        // What a card holds is gathered while its subtree is walked, for its blank bands.
        const bool openedCard = options_.blankBands && sized && !context.contour && holdsLikeACard(item);
        if (openedCard) {
            QRectF own = sceneBox(item);
            if (context.clip) own = own.intersected(*context.clip);
            cards_.push_back({item, own, context.inOverlay, {}});
        }
        // A picture drawn of moving layers (an illustration) is checked as one
        // item: it must lie in its place, but its layers cover and cut each
        // other on purpose.
        if (sized && declares(item, "layoutArtwork")) {
            const QRectF own = sceneBox(item);
            const QRectF shown = context.clip ? own.intersected(*context.clip) : own;
            if (!meaningful(shown, options_.tolerance)) return {};
            checkPlace(item, own, shown, context);
            if (!context.contour) covered_.push_back(shown);
            // What it draws is what its card shows, however little of it paints itself.
            holdInCard(item, shown, context);
            return shown.united(drawn);
        }

        struct Drawn {
            QQuickItem* child;
            QRectF extent;
        };
        // In the order they are drawn: by z, then as declared.
        auto items = item->childItems();
        std::stable_sort(items.begin(), items.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        std::vector<Drawn> children;
        for (auto* child : items) {
            const QRectF extent = walk(child, context);
            if (!extent.isEmpty()) {
                children.push_back({child, extent});
                // An overlay (a menu, a badge) is not part of what its parent
                // lays out, so it does not make the parent overlap its siblings.
                if (!declares(child, "layoutOverlay")) drawn = drawn.isEmpty() ? extent : drawn.united(extent);
            }
        }
        for (std::size_t a = 0; a < children.size(); ++a) {
            for (std::size_t b = a + 1; b < children.size(); ++b) checkOverlap(children[a], children[b]);
        }
        for (const auto& child : children) checkRoom(item, child.child, children, context);
        if (openedCard) {
            checkBlankBand(cards_.back());
            const HeldCard closed = std::move(cards_.back());
            cards_.pop_back();
            // A card inside a card is content of the outer one, its ground and all.
            if (!drawn.isEmpty()) holdInCard(item, closed.box, context);
        }
        // A button whose plate shows only under the pointer still takes its
        // whole box: what lies beside it keeps clear of that box, not only of
        // its words.
        if (sized && declares(item, "layoutControlBox") && !drawn.isEmpty()) {
            const QRectF own = sceneBox(item);
            drawn = drawn.united(context.clip ? own.intersected(*context.clip) : own);
        }
        // A button is what it draws: its plate and label, or its whole box
        // where it says it takes it (an icon alone on no plate is its icon).
        if (sized && isPushButton(item) && !context.contour && meaningful(drawn, options_.tolerance))
            controls_.push_back({order, drawn, item});
        // A scroll view that shows none of what it holds: an empty card
        // under a scroll bar, what it holds out of sight above or below.
        if (sized && item->clip() && scrolls(item) && drawn.isEmpty() && context.clip &&
            meaningful(*context.clip, options_.tolerance)) {
            add(LayoutFinding::Kind::emptyView, item,
                QStringLiteral("shows none of its %1 px in %2")
                    .arg(item->property("contentHeight").toReal(), 0, 'f', 0)
                    .arg(box(*context.clip)));
        }
        // A box that lays out what it holds (a row, a column, a card's body)
        // covers its room once something in it is drawn; a frame as large as
        // half the area looked at is the page's frame, whose room its content
        // must fill.
        if (coversItsRoom && !drawn.isEmpty()) {
            const QRectF own = context.clip ? sceneBox(item).intersected(*context.clip) : sceneBox(item);
            const QRectF& area = options_.holeArea.isEmpty() ? options_.contourBody : options_.holeArea;
            if (meaningful(own, options_.tolerance) &&
                (area.isEmpty() || own.width() * own.height() < 0.5 * area.width() * area.height()))
                covered_.push_back(own);
        }
        // What an overlay draws covers what was drawn before it.
        if ((declares(item, "layoutOverlay") || listed(options_.contour, item)) && !drawn.isEmpty())
            overlays_.emplace_back(order, drawn);
        // A rim or an outline drawn over the content hides none of it.
        const bool outlineOnly = item->inherits("QQuickRectangle") && !visibleColour(item->property("color")) &&
                                 !hasVisibleChild(item);
        if (overlay && !drawn.isEmpty() && !outlineOnly && !declares(item, "layoutCovers"))
            tips_.push_back({order, drawn, item});
        // A scroll view's cue (its bar, its fades) covers on purpose only the
        // view it tells of: drawn past that view's edge it darkens the
        // section beside it as if that scrolled too.
        if (declares(item, "layoutCovers") && !drawn.isEmpty()) {
            if (const auto* view = qobject_cast<const QQuickItem*>(item->property("flickable").value<QObject*>());
                view && view->width() > 0 && view->height() > 0 && !within(drawn, sceneBox(view), options_.tolerance))
                add(LayoutFinding::Kind::cueOutsideView, item,
                    QStringLiteral("draws %1 past the view it tells of, %2").arg(box(drawn), box(sceneBox(view))));
        }
        if (!options_.panelContentName.isEmpty() && item->objectName() == options_.panelContentName)
            panelContent_ = drawn;
        return drawn;
    }

    // The root's box, for the edge margin.
    void setRoot(const QRectF& box) { root_ = box; }

    // What the walk gathered, for the findings on the whole picture.
    const std::vector<QRectF>& covered() const { return covered_; }
    const std::vector<TextRun>& runs() const { return runs_; }
    const QQuickItem* body() const { return body_; }
    bool scrolledPastEnd() const { return scrolledPastEnd_; }

private:
    // A text that names a control (a button's or a tab's label) rather than
    // what a page holds: a pointer area of one line's height lies over it.
    bool isControlLabel(const QQuickItem* item) const {
        const QRectF label = paintBox(item);
        // A row of a list the body holds spans most of its width: what it
        // says is the body's content, though a click on it does something.
        const double rowWidth = body_ ? 0.6 * sceneBox(body_).width() : 0;
        const auto clickable = [&](const QQuickItem* candidate) {
            if (!candidate->inherits("QQuickMouseArea") && !candidate->inherits("QQuickAbstractButton")) return false;
            const QRectF area = sceneBox(candidate);
            if (rowWidth > 0 && area.width() >= rowWidth) return false;
            return area.height() <= kControlHeight && within(label, area, options_.tolerance);
        };
        int depth = 0;
        for (const QQuickItem* holder = item; holder && depth < 3; holder = holder->parentItem(), ++depth) {
            if (clickable(holder)) return true;
            const auto children = holder->childItems();
            if (std::any_of(children.begin(), children.end(), clickable)) return true;
        }
        return false;
    }

    // An item wholly cut away below the frame that clips it, when that frame
    // cannot scroll it into view.
    bool checkHidden(const QQuickItem* item, const QRectF& painted, const Context& context) {
        if (context.clippers.empty()) return false;
        const auto& frame = context.clippers.back();
        if (frame.scrolls) return false;
        if (!hiddenBelowFrame(painted, frame.rect, false, options_.tolerance)) return false;
        add(LayoutFinding::Kind::hiddenBelowFrame, item,
            QStringLiteral("%1 hidden below the bottom of %2 %3")
                .arg(box(painted), describeItem(frame.item), box(frame.rect)));
        return true;
    }

    // A button cut across by the edge of the scroll view that holds it.
    void checkControlCut(const QQuickItem* item, const Context& context) {
        if (context.inList || context.clippers.empty() || item->width() <= 0 || item->height() <= 0) return;
        const auto& frame = context.clippers.back();
        if (!frame.scrolls || !isPushButton(item)) return;
        const QRectF own = sceneBox(item);
        if (own.height() > kControlHeight) return;
        if (!controlCutByEdge(frame.rect, own, options_.tolerance)) return;
        add(LayoutFinding::Kind::controlCut, item,
            QStringLiteral("%1 cut across by the edge of %2 %3")
                .arg(box(own), describeItem(frame.item), box(frame.rect)));
    }

    // A line of text cut across by the foot of the scroll view it rests in.
    void checkCaptionCut(const QQuickItem* item, const QRectF& painted, const Context& context) {
        if (context.inList || context.clippers.empty() || item->property("lineCount").toInt() > 1) return;
        const auto& frame = context.clippers.back();
        if (!frame.scrolls || !frame.item->inherits("QQuickFlickable")) return;
        // A button's label is the button's: cut, the button is (controlCut).
        for (const QQuickItem* holder = item; holder && holder != frame.item; holder = holder->parentItem())
            if (isPushButton(holder)) return;
        const double offset = frame.item->property("contentY").toReal() - frame.item->property("originY").toReal();
        if (!captionCutAtFoot(frame.rect, painted, offset <= options_.tolerance, options_.tolerance)) return;
        add(LayoutFinding::Kind::captionCut, item,
            QStringLiteral("%1 cut across by the foot of %2 %3 at rest")
                .arg(box(painted), describeItem(frame.item), box(frame.rect)));
    }

    // A scrolling list: scrolled past its end, or cutting a row with no cue.
    void checkScroll(const QQuickItem* list) {
        if (!list->isVisible() || list->height() <= 0) return;
        const double content = list->property("contentHeight").toReal();
        const double offset = list->property("contentY").toReal() - list->property("originY").toReal();
        if (content > 0 && offset > std::max(0.0, content - list->height()) + options_.tolerance) scrolledPastEnd_ = true;
        if (!scrolls(list)) return;
        const auto* contentItem = list->property("contentItem").value<QQuickItem*>();
        if (!contentItem) return;
        // The rows: what the content holds, through a holder of one (a
        // column, a loaded page).
        const QQuickItem* holder = contentItem;
        for (int depth = 0; depth < 3; ++depth) {
            QList<QQuickItem*> shown;
            for (auto* child : holder->childItems())
                if (child->isVisible() && child->width() > 0 && child->height() > 0) shown.append(child);
            // One that draws itself is a row, not a holder.
            if (shown.size() != 1 || paints(shown.front()) || !hasVisibleChild(shown.front())) break;
            holder = shown.front();
        }
        std::vector<QRectF> rows;
        for (auto* child : holder->childItems()) {
            if (child->isVisible() && child->opacity() > 0 && child->width() > 0 && child->height() > 0)
                rows.push_back(sceneBox(child));
        }
        if (cutMidRowWithoutCue(sceneBox(list), rows, cueShown(list), options_.tolerance)) {
            add(LayoutFinding::Kind::cutMidRow, list,
                QStringLiteral("cuts a row at the edge of %1 and shows no scroll cue").arg(box(sceneBox(list))));
        }
        // A view over blocks at its end: its top above a block or over most of it.
        if (!list->inherits("QQuickListView") && !list->inherits("QQuickGridView") &&
            stripAtScrollEnd(sceneBox(list), rows, offset > options_.tolerance &&
                                 offset >= content - list->height() - options_.tolerance,
                             kUpperFade, options_.tolerance)) {
            add(LayoutFinding::Kind::stripAtEnd, list,
                QStringLiteral("at its end the top of %1 cuts a strip of a block").arg(box(sceneBox(list))));
        }
        // A list of rows at rest at its top: its foot stands under a whole row.
        if (list->inherits("QQuickListView") &&
            rowCutAtRestFoot(sceneBox(list), rows, offset <= options_.tolerance, options_.tolerance)) {
            add(LayoutFinding::Kind::rowCutAtRest, list,
                QStringLiteral("cuts a row at the foot of %1 at rest").arg(box(sceneBox(list))));
        }
    }

    // A cue that a list scrolls: a bar of its own, or an item drawn beside it
    // for it (`flickable` naming the list).
    static bool cueShown(const QQuickItem* list) {
        const auto shows = [list](const QQuickItem* item) {
            if (!item->isVisible() || item->opacity() <= 0) return false;
            if (item->inherits("QQuickScrollBar") || item->inherits("QQuickScrollIndicator")) return true;
            const QVariant target = item->property("flickable");
            return target.isValid() && target.value<QObject*>() == list;
        };
        for (const auto* item : list->childItems())
            if (shows(item)) return true;
        if (const auto* parent = list->parentItem()) {
            for (const auto* item : parent->childItems())
                if (item != list && shows(item)) return true;
        }
        return false;
    }

    void checkContrast(const QQuickItem* item, const QRectF& drawn, const Context& context) {
        // A frame of the contour's morph is on its way to the look it keeps.
        // A control that is off is drawn fainter, yet its label still says
        // what it is: off or on, a text and a symbol read.
        const bool icon = isIcon(item);
        if (options_.picture.isNull() || !options_.masks.empty()) return;
        const QColor colour = item->property(icon ? "paintColor" : "color").value<QColor>();
        if (!colour.isValid()) return;
        // A symbol may fill most of its own box: its ground is what lies round it.
        const QColor ground = icon ? groundAround(options_.picture, drawn.toAlignedRect())
                                   : groundColour(options_.picture, drawn.toAlignedRect());
        if (!ground.isValid()) return;
        const QColor shown = blend(colour, ground, context.opacity);
        const double ratio = contrastRatio(shown, ground);
        if (ratio < kMinimumContrast) {
            faint_.push_back({order_, drawn,
                              {LayoutFinding::Kind::lowContrast, describeItem(item),
                               QStringLiteral("%1 on %2: %3:1 (at least %4:1)")
                                   .arg(shown.name(), ground.name())
                                   .arg(ratio, 0, 'f', 2)
                                   .arg(kMinimumContrast, 0, 'f', 0)}});
        }
    }

public:
    // The faint texts, but for those an overlay drawn after them covers (a
    // scrim, a menu): what lies under a scrim is not meant to be read.
    void reportFaintTexts() {
        for (const auto& faint : faint_) {
            const bool covered = std::any_of(overlays_.begin(), overlays_.end(), [&](const auto& overlay) {
                return overlay.first > faint.order && overlay.second.intersects(faint.box);
            });
            if (!covered) findings_.push_back(faint.finding);
        }
    }

    // Every text of another control that a notice or tip is drawn over.
    void reportCoveredTexts() {
        for (const auto& tip : tips_) {
            for (const auto& text : texts_) {
                if (text.order >= tip.order) continue;
                const QRectF common = text.box.intersected(tip.box);
                if (!meaningful(common, 2 * options_.tolerance)) continue;
                findings_.push_back({LayoutFinding::Kind::coversText, describeItem(tip.item),
                                     QStringLiteral("%1 drawn over %2 %3")
                                         .arg(box(tip.box), describeItem(text.item), box(text.box))});
            }
        }
    }

    // Every control (a button, a text field) that a scroll bar is drawn
    // across: the bar tells of a view, and the field or button it crosses is
    // another control, pressed or typed in under it. A list's bar over its
    // own rows, and a field's bar over its own text, are the view's own.
    void reportBarsOverControls() {
        for (const auto& bar : bars_) {
            const QQuickItem* view = nullptr;
            for (const auto* above = bar.item->parentItem(); above && !view; above = above->parentItem())
                view = qobject_cast<const QQuickItem*>(above->property("flickable").value<QObject*>());
            const bool list = view && (view->inherits("QQuickListView") || view->inherits("QQuickGridView"));
            for (const auto& control : controls_) {
                if (!meaningful(control.box.intersected(bar.box), options_.tolerance)) continue;
                bool inView = false;
                for (const auto* above = control.item->parentItem(); above && !inView; above = above->parentItem())
                    inView = above == view;
                // The field the view scrolls is the view's content itself.
                const bool ownField = isEditor(control.item) && view && control.item->parentItem() &&
                    control.item->parentItem()->parentItem() == view;
                // A press area under the whole view (a card's own) is its ground, not a control beside it.
                const bool ground = view && within(sceneBox(view), control.box, options_.tolerance);
                if ((list && inView) || ownField || ground) continue;
                findings_.push_back({LayoutFinding::Kind::barOverControl, describeItem(bar.item),
                                     QStringLiteral("%1 drawn across %2 %3")
                                         .arg(box(bar.box), describeItem(control.item), box(control.box))});
            }
        }
    }

    // The panel standing taller than its content and its own least height.
    void reportPanelHeight() {
        const QRectF& body = options_.contourBody;
        if (options_.panelContentName.isEmpty() || body.isEmpty() || panelContent_.isEmpty()) return;
        const double needed = std::max(panelContent_.bottom(), body.top() + options_.panelLeastHeight);
        if (body.bottom() - needed > kPanelSlack) {
            findings_.push_back({LayoutFinding::Kind::panelTallerThanContent, QStringLiteral("the contour"),
                                 QStringLiteral("%1 stands %2 px below its content %3")
                                     .arg(box(body))
                                     .arg(body.bottom() - needed, 0, 'f', 0)
                                     .arg(box(panelContent_))});
        }
    }

private:
    // A text that runs past the shape it is drawn on: the painted shape
    // drawn last before it under its middle.
    void checkShape(const QQuickItem* item, const QRectF& drawn, int order) {
        const QPointF middle = drawn.center();
        const Ground* ground = nullptr;
        for (const auto& candidate : grounds_) {
            if (candidate.order >= order || !candidate.box.contains(middle)) continue;
            if (candidate.box.height() < drawn.height() / 2) continue;
            if (!ground || candidate.order > ground->order) ground = &candidate;
        }
        if (!ground) return;
        // A shape given by its outline (a screen with its corners cut): the
        // text's letters, and the room it asks round them, inside it.
        if (!ground->outline.isEmpty()) {
            const QRectF ink = textInk(item, drawn);
            const QPolygonF& outline = ground->outline;
            for (const QPointF& corner : {ink.topLeft(), ink.topRight(), ink.bottomLeft(), ink.bottomRight()}) {
                double nearest = outline.containsPoint(corner, Qt::OddEvenFill) ? ground->clearance + 1 : -1;
                for (qsizetype i = 0; i < outline.size() && nearest >= 0; ++i) {
                    const QLineF side(outline[i], outline[(i + 1) % outline.size()]);
                    if (side.length() <= 0) continue;
                    const QPointF along = side.p2() - side.p1();
                    const double cross =
                        along.x() * (corner.y() - side.p1().y()) - along.y() * (corner.x() - side.p1().x());
                    nearest = std::min(nearest, std::abs(cross) / side.length());
                }
                if (nearest >= ground->clearance - options_.tolerance) continue;
                add(LayoutFinding::Kind::textOutsideShape, item,
                    QStringLiteral("%1 runs past %2's outline %3 (%4 px clear of it, %5 asked)")
                        .arg(box(ink), describeItem(ground->item), box(outline.boundingRect()))
                        .arg(std::max(nearest, 0.0), 0, 'f', 1)
                        .arg(ground->clearance));
                return;
            }
            return;
        }
        const double slack = options_.tolerance;
        if (drawn.left() < ground->box.left() - slack || drawn.right() > ground->box.right() + slack) {
            add(LayoutFinding::Kind::textOutsideShape, item,
                QStringLiteral("%1 runs past %2 %3").arg(box(drawn), describeItem(ground->item), box(ground->box)));
        }
    }

    struct HeldCard {
        const QQuickItem* item;
        QRectF box;
        bool inOverlay;
        std::vector<std::pair<double, double>> spans;
    };

    // A card: a rounded plate that holds items, or a box whose first drawn
    // child is a ground as large as it (a module card over its surface).
    bool holdsLikeACard(const QQuickItem* item) const {
        if (item->width() < 2 * kBlankBand || item->height() < 2 * kBlankBand) return false;
        if (isCard(item)) return true;
        if (paints(item)) return false;
        const QRectF& area = options_.holeArea.isEmpty() ? options_.contourBody : options_.holeArea;
        const QRectF own = sceneBox(item);
        if (!area.isEmpty() && own.width() * own.height() >= 0.5 * area.width() * area.height()) return false;
        auto children = item->childItems();
        std::stable_sort(children.begin(), children.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        int shown = 0;
        const QQuickItem* first = nullptr;
        for (const auto* child : children) {
            if (!child->isVisible() || child->opacity() <= 0 || child->width() <= 0 || child->height() <= 0) continue;
            if (!first) first = child;
            ++shown;
        }
        return first && shown >= 2 && within(own, sceneBox(first), options_.tolerance) &&
               (paints(first) || hasVisibleChild(first));
    }

    // What an item draws counts for the card it stands in, but for a ground
    // as large as the card.
    void holdInCard(const QQuickItem* item, const QRectF& drawn, const Context& context) {
        if (cards_.empty() || item == cards_.back().item) return;
        auto& card = cards_.back();
        if (context.inOverlay != card.inOverlay) return;
        const QRectF extent = drawn.intersected(card.box);
        if (extent.height() <= 0 || extent.width() * extent.height() >= 0.9 * card.box.width() * card.box.height()) return;
        card.spans.emplace_back(extent.top(), extent.bottom());
    }

    // A card whose content fills less than half of its height, with a blank
    // band across it (between what it holds, or below or above it).
    void checkBlankBand(HeldCard& card) {
        const QRectF& own = card.box;
        auto& spans = card.spans;
        if (spans.empty() || own.height() < 2 * kBlankBand || own.width() < 2 * kBlankBand) return;
        std::sort(spans.begin(), spans.end());
        double filled = 0, widestGap = 0, reached = spans.front().first;
        for (const auto& [top, bottom] : spans) {
            if (top > reached) widestGap = std::max(widestGap, top - reached);
            if (bottom > reached) {
                filled += bottom - std::max(top, reached);
                reached = bottom;
            }
        }
        // What stands centred in its card (a symbol on its plate) leaves
        // margins, not a band: of the room above and below it, only what
        // one side has more than the other.
        const double above = spans.front().first - own.top();
        const double below = own.bottom() - reached;
        widestGap = std::max(widestGap, std::abs(below - above));
        // So does what stands centred under a row at the card's top (a link
        // or a choice under the corner's action): its margins are the room
        // between that row and it and the room under it.
        double headBottom = spans.front().second, restTop = 0;
        std::size_t rest = 1;
        for (; rest < spans.size() && spans[rest].first <= headBottom; ++rest)
            headBottom = std::max(headBottom, spans[rest].second);
        if (rest < spans.size() && headBottom - own.top() <= kBlankBand) {
            restTop = spans[rest].first;
            double innerGap = 0, innerReached = restTop;
            for (std::size_t i = rest; i < spans.size(); ++i) {
                if (spans[i].first > innerReached) innerGap = std::max(innerGap, spans[i].first - innerReached);
                innerReached = std::max(innerReached, spans[i].second);
            }
            const double over = restTop - headBottom;
            const double under = own.bottom() - innerReached;
            if (std::abs(over - under) <= headBottom - own.top()) widestGap = innerGap;
        }
        if (filled < 0.5 * own.height() && widestGap >= kBlankBand) {
            add(LayoutFinding::Kind::blankBand, card.item,
                QStringLiteral("its content fills %1 of its %2 px, with a blank band of %3 px in %4")
                    .arg(filled, 0, 'f', 0)
                    .arg(own.height(), 0, 'f', 0)
                    .arg(widestGap, 0, 'f', 0)
                    .arg(box(own)));
        }
    }

    static bool listed(const std::vector<const QQuickItem*>& items, const QQuickItem* item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    // What a sibling draws where it meets another: a text's letters, not its
    // line's leading above and below them (lines set by their ink stand
    // closer than their line boxes); likewise a row of texts alone.
    static QRectF letters(QQuickItem* child, const QRectF& extent) {
        if (isText(child)) return textInk(child, extent).intersected(extent);
        const auto parts = child->childItems();
        if (parts.isEmpty()) return extent;
        QRectF ink;
        for (auto* part : parts) {
            if (!part->isVisible() || part->opacity() <= 0) continue;
            if (!isText(part) || !part->childItems().isEmpty()) return extent;
            const QRectF own = textInk(part, textBox(part));
            ink = ink.isEmpty() ? own : ink.united(own);
        }
        return ink.isEmpty() ? extent : ink.intersected(extent);
    }

    // `a` is drawn before `b`.
    template <typename Drawn>
    void checkOverlap(const Drawn& a, const Drawn& b) {
        if (!meaningful(a.extent.intersected(b.extent), options_.tolerance)) return;
        const QRectF common = letters(a.child, a.extent).intersected(letters(b.child, b.extent));
        if (!meaningful(common, options_.tolerance)) return;
        if (declares(a.child, "layoutOverlay") || declares(b.child, "layoutOverlay")) return;
        // Drawn first and holding the other whole: its ground.
        if (within(b.extent, sceneBox(a.child), options_.tolerance)) return;
        add(LayoutFinding::Kind::overlap, a.child,
            QStringLiteral("%1 overlaps %2 by %3").arg(box(a.extent), describeItem(b.child), box(common)));
    }

    // A list that scrolls its content although the room it stands in goes on
    // below it, unused, past the margin it keeps on its other sides: it cuts
    // what it could show whole.
    template <typename Drawn>
    void checkRoom(const QQuickItem* parent, const QQuickItem* list, const std::vector<Drawn>& children,
                   const Context& context) {
        if (!list->inherits("QQuickFlickable") || !list->property("interactive").toBool()) return;
        const double content = list->property("contentHeight").toReal();
        if (content <= list->height() + options_.tolerance) return;
        const QRectF own = sceneBox(list);
        QRectF room = sceneBox(parent);
        if (context.clip) room = room.intersected(*context.clip);
        if (!options_.contourBody.isEmpty()) room = room.intersected(options_.contourBody);
        double bottom = room.bottom();
        bool itemBelow = false;
        for (const auto& other : children) {
            if (other.child == list) continue;
            const QRectF& extent = other.extent;
            if (extent.top() >= own.bottom() - options_.tolerance && extent.left() < own.right() &&
                extent.right() > own.left() && extent.top() < bottom) {
                bottom = extent.top();
                itemBelow = true;
            }
        }
        // Below it, the margin it keeps on its other sides is a margin, not
        // room; nor is the spacing of its stack before the row under it.
        const QRectF outer = sceneBox(parent);
        double margin = std::max(
            0.0, std::min({own.top() - outer.top(), own.left() - outer.left(), outer.right() - own.right()}));
        if (itemBelow && parent->inherits("QQuickColumn")) margin = std::max(margin, parent->property("spacing").toReal());
        // Nor is the gap it keeps to the row under it by its own anchor.
        if (itemBelow) {
            const QVariant kept = QQmlProperty(const_cast<QQuickItem*>(list), QStringLiteral("anchors.bottomMargin")).read();
            if (kept.isValid()) margin = std::max(margin, kept.toReal());
        }
        const double spare = std::min(bottom - own.bottom() - margin, content - list->height());
        // A view that stops on whole lines (it names where they end) keeps
        // room below it that would not hold its next line whole.
        const QVariant lineEnds = list->property("lineEnds");
        if (spare > kSpareRoom && lineEnds.isValid()) {
            const double shownEnd = list->property("contentY").toReal() + list->height();
            double next = std::numeric_limits<double>::infinity();
            for (const QVariant& end : lineEnds.toList()) {
                const double at = end.toDouble();
                if (std::isfinite(at) && at > shownEnd + options_.tolerance) next = std::min(next, at);
            }
            if (next - shownEnd > spare - options_.tolerance) return;
        }
        if (spare > kSpareRoom) {
            add(LayoutFinding::Kind::scrollsWithRoom, list,
                QStringLiteral("shows %1 of its %2 px in %3 with %4 px free below it in %5")
                    .arg(list->height(), 0, 'f', 0)
                    .arg(content, 0, 'f', 0)
                    .arg(box(own))
                    .arg(bottom - own.bottom(), 0, 'f', 0)
                    .arg(describeItem(parent)));
        }
    }

    void checkPlace(const QQuickItem* item, const QRectF& painted, const QRectF& drawn, const Context& context) {
        // The innermost clip that cuts it, unless that clip scrolls it into view.
        for (auto clipper = context.clippers.rbegin(); clipper != context.clippers.rend(); ++clipper) {
            if (within(painted, clipper->rect, options_.tolerance)) continue;
            if (!clipper->scrolls) {
                add(LayoutFinding::Kind::cutByClip, item,
                    QStringLiteral("%1 cut by %2 %3").arg(box(painted), describeItem(clipper->item), box(clipper->rect)));
            }
            break;
        }
        if (context.card) {
            const QRectF card = sceneBox(context.card);
            if (!within(drawn, card, options_.tolerance)) {
                add(LayoutFinding::Kind::outsideCard, item,
                    QStringLiteral("%1 outside its card %2 %3").arg(box(drawn), describeItem(context.card), box(card)));
            }
        }
        if (!options_.contourBody.isEmpty() && !context.contour && !insideContour(drawn)) {
            add(LayoutFinding::Kind::outsideContour, item,
                QStringLiteral("%1 outside the contour %2%3")
                    .arg(box(drawn), box(options_.contourBody),
                         options_.contourTab.isEmpty() ? QString() : QStringLiteral(" and its tab ") + box(options_.contourTab)));
        }
    }

    bool insideContour(const QRectF& drawn) const {
        return insidePanelContour({options_.contourBody, options_.contourTab}, drawn, options_.tolerance);
    }

    void checkText(const QQuickItem* item) {
        checkSize(item);
        checkFace(item);
        checkBrokenTitle(item);
        const double width = item->property("contentWidth").toReal();
        const double height = item->property("contentHeight").toReal();
        const double slack = options_.tolerance;
        if (item->property("truncated").toBool()) {
            if (!declares(item, "layoutMayElide")) {
                add(LayoutFinding::Kind::textElided, item,
                    QStringLiteral("elided in a box of %1x%2 (needs %3x%4)")
                        .arg(item->width(), 0, 'f', 0)
                        .arg(item->height(), 0, 'f', 0)
                        .arg(item->implicitWidth(), 0, 'f', 0)
                        .arg(item->implicitHeight(), 0, 'f', 0));
            }
        } else if (width > item->width() + slack || height > item->height() + slack) {
            const bool wraps = item->property("wrapMode").toInt() != 0;
            const bool elides = item->property("elide").toInt() != kElideNone;
            add(LayoutFinding::Kind::textDoesNotFit, item,
                QStringLiteral("needs %1x%2 in a box of %3x%4%5")
                    .arg(width, 0, 'f', 0)
                    .arg(height, 0, 'f', 0)
                    .arg(item->width(), 0, 'f', 0)
                    .arg(item->height(), 0, 'f', 0)
                    .arg(wraps || elides ? QString() : QStringLiteral(", with no wrap or elision")));
        }
    }

    void checkEdges(const QQuickItem* item, const QRectF& drawn) {
        const double margin = options_.edgeMargin;
        if (margin <= 0 || root_.isEmpty()) return;
        const double left = drawn.left() - root_.left();
        const double top = drawn.top() - root_.top();
        const double right = root_.right() - drawn.right();
        const double nearest = std::min({left, top, right});
        if (nearest < margin - options_.tolerance) {
            const char* edge = nearest == left ? "left" : nearest == top ? "top" : "right";
            add(LayoutFinding::Kind::flushToEdge, item,
                QStringLiteral("%1 from the window's %2 edge in %3 (at least %4)")
                    .arg(nearest, 0, 'f', 0)
                    .arg(QLatin1String(edge), box(root_))
                    .arg(margin, 0, 'f', 0));
        }
    }

    void checkWeight(const QQuickItem* item) {
        if (options_.latinWeights.empty() || options_.chineseWeights.empty()) return;
        const QString text = item->property("text").toString();
        const bool chinese = std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.script() == QChar::Script_Han;
        });
        if (!chinese) return;
        const int weight = item->property("font").value<QFont>().weight();
        if (weightsDrawnApart(weight, options_.latinWeights, options_.chineseWeights)) {
            add(LayoutFinding::Kind::weightsApart, item,
                QStringLiteral("weight %1: its Latin letters drawn bold, its Chinese regular").arg(weight));
        }
    }

    void checkFace(const QQuickItem* item) {
        checkWeight(item);
        if (options_.faces.isEmpty()) return;
        const QString family = QFontInfo(item->property("font").value<QFont>()).family();
        if (!options_.faces.contains(family)) {
            add(LayoutFinding::Kind::foreignFace, item,
                QStringLiteral("drawn in '%1' (the panel's: %2)").arg(family, options_.faces.join(QStringLiteral(", "))));
        }
    }

    // A title (a bold heading of a card or a row) broken onto lines although its
    // box holds it on one line at the size a title may shrink to: 0.75 of
    // its own (0.8 in the narrower face the titles were sized for), to a
    // whole pixel, never under 9.
    void checkBrokenTitle(const QQuickItem* item) {
        const int lines = item->property("lineCount").toInt();
        if (lines < 2 || item->property("wrapMode").toInt() == 0) return;
        const QString text = item->property("text").toString();
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('<'))) return;
        QFont font = item->property("font").value<QFont>();
        // A display line over a picture (a promotion's headline) is set over
        // lines on purpose; a card's or a row's heading is not.
        if (font.weight() < QFont::DemiBold || font.pixelSize() <= 0 || font.pixelSize() > kHeadingPixelSize) return;
        const int least = std::max(static_cast<int>(std::ceil(0.75 * font.pixelSize())),
                                   static_cast<int>(kDeclaredMinimumPixelSize));
        font.setPixelSize(least);
        const double oneLine = QFontMetricsF(font).horizontalAdvance(text);
        if (oneLine <= item->width() + options_.tolerance) {
            add(LayoutFinding::Kind::titleBroken, item,
                QStringLiteral("broken onto %1 lines; on one line it needs %2 at %3 px in a box %4 wide")
                    .arg(lines)
                    .arg(oneLine, 0, 'f', 0)
                    .arg(least)
                    .arg(item->width(), 0, 'f', 0));
        }
    }

    void checkSize(const QQuickItem* item) {
        // Declared on the text or on an item that holds it (a card drawn to scale).
        QVariant declared;
        for (const QQuickItem* holder = item; holder && !declared.isValid(); holder = holder->parentItem())
            declared = holder->property("layoutMinimumPixelSize");
        // Drawn small by design still reads: no declaration goes under 9 pixels.
        const double minimum =
            declared.isValid() ? std::max(declared.toReal(), kDeclaredMinimumPixelSize) : options_.minimumPixelSize;
        const double size = pixelSize(item);
        if (size < minimum - 0.01) {
            add(LayoutFinding::Kind::textTooSmall, item,
                QStringLiteral("drawn at %1 px (at least %2)").arg(size, 0, 'f', 1).arg(minimum, 0, 'f', 0));
            return;
        }
        checkInk(item, minimum);
    }

    // How tall a line's letters reach on the screen, against how tall the
    // panel's own face sets the same letters at the floor: a face whose
    // letters are smaller than its size says (small capitals, a short
    // x-height) reads under the floor however large its size.
    void checkInk(const QQuickItem* item, double minimum) {
        if (!isText(item) || item->property("fontSizeMode").toInt() != 0) return;
        const QString text = item->property("text").toString().split(QLatin1Char('\n')).value(0);
        if (text.trimmed().isEmpty()) return;
        const QFont font = item->property("font").value<QFont>();
        const double scale = QLineF(item->mapToScene(QPointF(0, 0)), item->mapToScene(QPointF(0, 1))).length();
        const double reached = QFontMetricsF(font).tightBoundingRect(text).height() * scale;
        QFont floor = QGuiApplication::font();
        floor.setPixelSize(std::max(1, static_cast<int>(std::lround(minimum))));
        floor.setWeight(font.weight());
        const double least = QFontMetricsF(floor).tightBoundingRect(text).height();
        // A pixel's leeway: the faces' hinting rounds each to whole pixels.
        if (reached < least - 1 - 1e-9) {
            add(LayoutFinding::Kind::textTooSmall, item,
                QStringLiteral("letters %1 px tall as drawn (at least %2)").arg(reached, 0, 'f', 1).arg(least, 0, 'f', 0));
        }
    }

    void add(LayoutFinding::Kind kind, const QQuickItem* item, QString detail) {
        findings_.push_back({kind, describeItem(item), std::move(detail)});
    }

    const LayoutAuditOptions& options_;
    std::vector<LayoutFinding>& findings_;
    std::vector<QRectF> covered_;
    struct Faint {
        int order;
        QRectF box;
        LayoutFinding finding;
    };
    std::vector<Faint> faint_;
    // Overlays by the order they are drawn in.
    std::vector<std::pair<int, QRectF>> overlays_;
    int order_ = 0;
    struct Ground {
        int order;
        QRectF box;
        const QQuickItem* item;
        // The outline it declares it paints inside, and the room a text keeps
        // from it (none: its box).
        QPolygonF outline = {};
        double clearance = 0;
    };
    // What each painted item and text drew, in the order drawn.
    std::vector<Ground> grounds_;
    std::vector<Ground> texts_;
    // The overlays that hide nothing on purpose: notices, tips.
    std::vector<Ground> tips_;
    // The scroll bars drawn, and the controls: text fields (empty ones
    // too) and buttons.
    std::vector<Ground> bars_;
    std::vector<Ground> controls_;
    QRectF panelContent_;
    std::vector<HeldCard> cards_;
    std::vector<TextRun> runs_;
    const QQuickItem* body_ = nullptr;
    bool scrolledPastEnd_ = false;
    QRectF root_;
};

} // namespace

const char* kindName(LayoutFinding::Kind kind) {
    switch (kind) {
    case LayoutFinding::Kind::textDoesNotFit: return "text does not fit";
    case LayoutFinding::Kind::textElided: return "text elided";
    case LayoutFinding::Kind::textTooSmall: return "text too small";
    case LayoutFinding::Kind::outsideCard: return "outside its card";
    case LayoutFinding::Kind::cutByClip: return "cut";
    case LayoutFinding::Kind::outsideContour: return "outside the contour";
    case LayoutFinding::Kind::overlap: return "overlap";
    case LayoutFinding::Kind::foreignFace: return "foreign face";
    case LayoutFinding::Kind::scrollsWithRoom: return "scrolls with room to spare";
    case LayoutFinding::Kind::hiddenBelowFrame: return "hidden below its frame";
    case LayoutFinding::Kind::cutMidRow: return "cut mid-row without a cue";
    case LayoutFinding::Kind::lowContrast: return "low contrast";
    case LayoutFinding::Kind::hole: return "hole";
    case LayoutFinding::Kind::thinBody: return "body of one line or none";
    case LayoutFinding::Kind::equalPicture: return "same picture as another page";
    case LayoutFinding::Kind::weightsApart: return "bold in one script only";
    case LayoutFinding::Kind::flushToEdge: return "flush to the window's edge";
    case LayoutFinding::Kind::emptyView: return "scroll view showing none of what it holds";
    case LayoutFinding::Kind::textOutsideShape: return "text past the shape it sits in";
    case LayoutFinding::Kind::blankBand: return "card with a blank band";
    case LayoutFinding::Kind::panelTallerThanContent: return "panel taller than its content";
    case LayoutFinding::Kind::titleBroken: return "title broken into lines where one fits";
    case LayoutFinding::Kind::controlCut: return "button cut by its scroll's edge";
    case LayoutFinding::Kind::coversText: return "notice or tip over another control's text";
    case LayoutFinding::Kind::cueOutsideView: return "scroll cue drawn past its own view";
    case LayoutFinding::Kind::nestedScroll: return "scroll area inside another";
    case LayoutFinding::Kind::rowCutAtRest: return "list at rest cutting a row at its foot";
    case LayoutFinding::Kind::captionCut: return "line cut by its scroll's foot at rest";
    case LayoutFinding::Kind::stripAtEnd: return "view at its end cutting a strip of a block";
    case LayoutFinding::Kind::barOverControl: return "scroll bar drawn across a control";
    }
    return "?";
}

PanelContourBoxes panelContourOf(const QQuickItem* glass) {
    PanelContourBoxes boxes;
    if (!glass) return boxes;
    const QRectF outline = glass->mapRectToScene(QRectF(0, 0, glass->width(), glass->height()));
    const double inset = glass->property("bodyInset").toReal();
    const double tabHeight = glass->property("launcherHeight").toReal();
    const double tabWidth = glass->property("launcherWidth").toReal();
    boxes.body = QRectF(outline.x() + inset, outline.y(), std::max(0.0, outline.width() - 2 * inset),
                        std::max(0.0, outline.height() - tabHeight));
    if (tabHeight > 0 && tabWidth > 0)
        boxes.tab = QRectF(outline.center().x() - tabWidth / 2, boxes.body.bottom(), tabWidth, tabHeight);
    return boxes;
}

bool insidePanelContour(const PanelContourBoxes& contour, const QRectF& drawn, double slack) {
    const QRectF& body = contour.body;
    if (within(drawn, body, slack)) return true;
    // What hangs below the body lies inside the tab.
    const QRectF& tab = contour.tab;
    if (tab.isEmpty() || drawn.top() < body.top() - slack || drawn.left() < body.left() - slack ||
        drawn.right() > body.right() + slack)
        return false;
    const QRectF below(drawn.left(), std::max(drawn.top(), body.bottom()), drawn.width(),
                       drawn.bottom() - std::max(drawn.top(), body.bottom()));
    return within(below, tab, slack);
}

std::vector<LayoutFinding> auditLayout(QQuickItem* root, const LayoutAuditOptions& options) {
    std::vector<LayoutFinding> findings;
    if (!root) return findings;
    Context context;
    for (auto* above = root->parentItem(); above; above = above->parentItem()) context.opacity *= above->opacity();
    Audit audit(options, findings);
    audit.setRoot(sceneBox(root));
    audit.walk(root, context);
    audit.reportFaintTexts();
    audit.reportCoveredTexts();
    audit.reportBarsOverControls();
    audit.reportPanelHeight();
    // A hole: room of the contour nothing is drawn in, while the content is
    // not scrolled past its end and the contour does not morph.
    const QRectF holeArea = options.holeArea.isEmpty() ? options.contourBody : options.holeArea;
    if (!holeArea.isEmpty() && options.masks.empty() && !audit.scrolledPastEnd()) {
        for (const QRect& hole : uncoveredRegions(holeArea.toAlignedRect(), audit.covered())) {
            findings.push_back({LayoutFinding::Kind::hole, QStringLiteral("the contour"),
                                QStringLiteral("%1 covered by no drawn item").arg(box(QRectF(hole)))});
        }
    }
    if (options.expectsBody && audit.body() && audit.body()->isVisible()) {
        const int lines = bodyLineCount(audit.runs());
        if (lines <= 1) {
            findings.push_back({LayoutFinding::Kind::thinBody, describeItem(audit.body()),
                                QStringLiteral("holds %1 line%2 of text").arg(lines).arg(lines == 1 ? "" : "s")});
        }
    }
    return findings;
}

QString describeItem(const QQuickItem* item) {
    if (!item) return QStringLiteral("(none)");
    static const QRegularExpression generated(QStringLiteral("_QML(TYPE)?_\\d+$"));
    QString type = QString::fromLatin1(item->metaObject()->className()).remove(generated);
    if (type.startsWith(QLatin1String("QQuick"))) type = type.mid(6);
    QString name = type;
    QString text = item->property("text").toString();
    if (text.isEmpty()) text = item->property("label").toString();
    if (!text.isEmpty()) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (text.size() > 48) text = text.left(47) + QChar(0x2026);
        name += QStringLiteral(" '%1'").arg(text);
    }
    if (!item->objectName().isEmpty()) name += QStringLiteral(" #") + item->objectName();
    QStringList path;
    for (auto* above = item->parentItem(); above && path.size() < 4; above = above->parentItem()) {
        if (!above->objectName().isEmpty()) path.prepend(above->objectName());
    }
    if (!path.isEmpty()) name += QStringLiteral(" in ") + path.join(QLatin1Char('/'));
    return name;
}

std::string formatFindings(const std::string& page, const std::vector<LayoutFinding>& findings) {
    std::ostringstream out;
    for (const auto& finding : findings) {
        out << page << ": " << kindName(finding.kind) << ": " << finding.item.toStdString() << ": "
            << finding.detail.toStdString() << '\n';
    }
    return out.str();
}

} // namespace tessory::app::testing
