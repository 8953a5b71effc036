#include "AccountViewProbe.hpp"

#include "Surface/accounts/CodexMonitorCardSurface.hpp"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSValue>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace tessory::app::endtoend {

namespace {

// The account controls, and the way to them: the rail, the settings and
// the workspace's cards; and the own account's card and form.
constexpr std::string_view kPrefixes[] = {"tessory.account.", "tessory.user.", "tessory.settings.", "tessory.workspace.card.",
                                          "tessory.workspace.chatgpt.", "tessory.workspace.collapse.",
                                          "tessory.workspace.accounts.", "tessory.workspace.clipboard.", "tessory.clipboard.",
                                          "tessory.page.", "tessory.workspace.notes.quick-",
                                          "tessory.workspace.insufficient-space", "tessory.help-tip",
                                          "tessory.workspace.language-guide.acknowledge",
                                          "tessory.workspace.card-cue."};
constexpr std::string_view kCardPrefix = "tessory.account.card.";

// The card's caption as drawn: its text, cut as its elision cuts it where
// the text is wider than the caption.
QString shownCaption(QQuickItem* card) {
    auto* caption = card->findChild<QQuickItem*>(QStringLiteral("name"));
    if (!caption) return {};
    const auto text = caption->property("text").toString();
    const int elide = caption->property("elide").toInt();
    if (elide == Qt::ElideNone) return text;
    const QFontMetricsF metrics(caption->property("font").value<QFont>());
    return metrics.elidedText(text, static_cast<Qt::TextElideMode>(elide), caption->width());
}

// Whether the card's help tip is drawn (it lives in the window's overlay
// while it shows, but stays the card's child).
bool tipShown(QQuickItem* card) {
    const auto* tip = card->findChild<QQuickItem*>(QStringLiteral("tessory.help"));
    return tip && tip->isVisible();
}

// Whether the card draws its current-account mark.
bool markShown(QQuickItem* card) {
    const auto* mark = card->findChild<QQuickItem*>(QStringLiteral("currentMark"));
    return mark && mark->isVisible() && mark->opacity() > 0;
}

// How many of the compact card's readout texts are drawn past the dark
// screen inside the monitor's frame, over the frame: their glyphs' extent
// (where the alignment puts them in their box) beyond the screen's edges.
// "-" for a card that is not a compact tile.
std::string textsOverFrame(QQuickItem* card) {
    const QVariant tile = card->property("tileSize");
    auto* readout = card->findChild<QQuickItem*>(QStringLiteral("readout"));
    if (!tile.isValid() || !readout || !readout->isVisible()) return "-";
    const double side = tile.toDouble();
    auto* face = readout->parentItem();
    const double inset = tessory::app::CodexMonitorMetrics::of(false, side / 64).frameMargin;
    int count = 0;
    for (auto* text : readout->findChildren<QQuickItem*>()) {
        const std::string_view type = text->metaObject()->className();
        if (type.find("QQuickText") == std::string_view::npos) continue;
        if (!text->isVisible() || text->opacity() <= 0 || text->property("text").toString().isEmpty()) continue;
        const double drawn = std::min(text->property("contentWidth").toDouble(), text->width());
        const int align = text->property("horizontalAlignment").toInt();
        const double start = align == Qt::AlignRight ? text->width() - drawn
                           : align == Qt::AlignHCenter ? (text->width() - drawn) / 2 : 0;
        const double left = text->mapToItem(face, QPointF(start, 0)).x();
        const double right = text->mapToItem(face, QPointF(start + drawn, 0)).x();
        // Half a pixel for the glyphs' antialiased edge.
        if (left < inset - 0.5 || right > side - inset + 0.5) ++count;
    }
    return std::to_string(count);
}

// The room between the reset line's two figures as drawn ("Reset 1" at the
// left, "2H" at the right), in pixels, and the line's text size: "-" when
// the card draws no such line.
std::string resetFiguresGap(QQuickItem* card) {
    auto* count = card->findChild<QQuickItem*>(QStringLiteral("resets"));
    auto* time = card->findChild<QQuickItem*>(QStringLiteral("reset"));
    if (!count || !time || !count->isVisible() || !time->isVisible() || count->property("text").toString().isEmpty() ||
        time->property("text").toString().isEmpty())
        return "-";
    const auto drawnWidth = [](QQuickItem* text) {
        return std::min(text->property("contentWidth").toDouble(), text->width());
    };
    const double countEnd = count->mapToItem(card, QPointF(drawnWidth(count), 0)).x();
    const double timeStart = time->mapToItem(card, QPointF(time->width() - drawnWidth(time), 0)).x();
    const double size = count->property("font").value<QFont>().pixelSize();
    return std::to_string(timeStart - countEnd) + "|resetSize=" + std::to_string(size);
}

// Line breaks would split a log line.
std::string oneLine(const QString& text) {
    auto bytes = text.toStdString();
    for (auto& c : bytes) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return bytes;
}

bool editable(const QQuickItem& item) {
    const std::string_view type = item.metaObject()->className();
    return type.find("TextEdit") != std::string_view::npos || type.find("TextInput") != std::string_view::npos;
}

// The rendered text of the card's child Text named `name`.
QString childText(QQuickItem* card, const char* name) {
    const auto* child = card->findChild<QQuickItem*>(QString::fromLatin1(name));
    return child ? child->property("text").toString() : QString();
}

// Calls `visit` for each text the item draws: a shown static text with
// something in it (not a field).
template <typename Visit>
void forEachShownText(QQuickItem* item, Visit visit) {
    for (auto* text : item->findChildren<QQuickItem*>()) {
        const std::string_view type = text->metaObject()->className();
        if (type.find("QQuickText") == std::string_view::npos || type.find("Input") != std::string_view::npos ||
            type.find("Edit") != std::string_view::npos)
            continue;
        if (!text->isVisible() || text->opacity() <= 0 || text->property("text").toString().isEmpty()) continue;
        visit(text);
    }
}

// The smallest pixel size among the texts the item draws; 0 when it draws none.
double smallestText(QQuickItem* item) {
    double smallest = 0;
    forEachShownText(item, [&](QQuickItem* text) {
        const auto font = text->property("font").value<QFont>();
        double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
        // A text that shrinks to fit is drawn at its fitted size.
        const QVariant fitted = text->property("fontInfo");
        if (fitted.canConvert<QJSValue>()) {
            const auto info = fitted.value<QJSValue>().property(QStringLiteral("pixelSize"));
            if (info.isNumber() && info.toNumber() > 0) size = info.toNumber();
        }
        for (const QQuickItem* up = text; up; up = up->parentItem()) size *= up->scale();
        if (smallest == 0 || size < smallest) smallest = size;
    });
    return smallest;
}

// How many of the texts the item draws are cut short (elided, or not whole
// in their box), and their names, so a failure says which.
std::pair<int, std::string> truncatedTexts(QQuickItem* item) {
    int count = 0;
    std::string names;
    forEachShownText(item, [&](QQuickItem* text) {
        if (!text->property("truncated").toBool()) return;
        ++count;
        if (!names.empty()) names += ",";
        names += text->objectName().isEmpty() ? std::string("?") : text->objectName().toStdString();
    });
    return {count, names};
}

// Whether the item's centre lies outside a clipping item above it or
// outside the window: the user does not see it.
bool cut(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (auto* window = item->window()) {
        if (centre.x() < 0 || centre.y() < 0 || centre.x() > window->width() || centre.y() > window->height())
            return true;
    }
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->clip()) continue;
        const QRectF box = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        if (!box.contains(centre)) return true;
    }
    return false;
}

} // namespace

AccountViewProbe::AccountViewProbe(QObject* parent) : QObject(parent) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &AccountViewProbe::sample);
    timer_.start();
    // The test's clicks and keys reach the application some time after the
    // program that sent them ended (or never, over no window of its own):
    // a pass logged before one arrived says nothing of what it sets off.
    QCoreApplication::instance()->installEventFilter(this);
}

bool AccountViewProbe::eventFilter(QObject* watched, QEvent* event) {
    // Once for each, as the window takes it: it then goes on to its items.
    const bool released = event->type() == QEvent::MouseButtonRelease ||
        (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat());
    if (released && watched->isWindowType()) qInfo("tessory-e2e: input %llu", static_cast<unsigned long long>(++inputs_));
    return false;
}

void AccountViewProbe::sample() {
    std::map<std::string, std::string> lines;
    std::map<std::string, int> seen;
    bool moving = false;
    for (auto* window : QGuiApplication::topLevelWindows()) {
        // While the panel's outline is on its way, its points still move or
        // its window has yet to shrink to it. The shrink moves nothing the
        // probe sees, but a click sent before it reaches the views against
        // the window's frame from before, as far off as the window's edge.
        if (window->isVisible() && window->property("outlineMoving").toBool()) moving = true;
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->contentItem()) visit(quick->contentItem(), lines, seen, moving);
    }
    for (const auto& [key, line] : lines) {
        const auto previous = logged_.find(key);
        if (previous != logged_.end() && previous->second == line) continue;
        qInfo("tessory-e2e: %s", line.c_str());
    }
    for (const auto& [key, line] : logged_) {
        if (!lines.contains(key)) qInfo("tessory-e2e: gone %s", key.c_str());
    }
    logged_ = std::move(lines);
    // Every pass ends with a tick, so a reader can tell an item that stays
    // put from one whose next change has not been logged yet. A glide says
    // it is under way: on busy cores its frames can be further apart than
    // two passes, and a control between them only looks at rest.
    qInfo(moving ? "tessory-e2e: tick moving" : "tessory-e2e: tick");
}

void AccountViewProbe::visit(QQuickItem* item, std::map<std::string, std::string>& lines,
                             std::map<std::string, int>& seen, bool& moving) {
    // The dashboard's cards say while they glide to a new plan.
    if (!moving && item->isVisible() && item->property("gliding").toBool()) moving = true;
    const auto name = item->objectName().toStdString();
    const bool watched = std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                                     [&](std::string_view prefix) { return name.starts_with(prefix); });
    if (watched) {
        const int count = seen[name]++;
        const auto key = count == 0 ? name : name + "#" + std::to_string(count);
        const auto centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
        const bool visible = item->isVisible() && item->window() && item->window()->isVisible();
        // A control the views draw as not taking a press (its "live" is false) is not enabled.
        const QVariant live = item->property("live");
        const bool enabled = item->isEnabled() && (!live.isValid() || live.toBool());
        const std::string place = std::string(visible ? "1 " : "0 ") + (enabled ? "1 " : "0 ") +
            std::to_string(std::lround(centre.x())) + " " + std::to_string(std::lround(centre.y())) + " " +
            std::to_string(std::lround(item->width())) + " " + std::to_string(std::lround(item->height())) + " ";
        const auto seat = name.starts_with(kCardPrefix) ? name.substr(kCardPrefix.size()) : std::string();
        const bool card = !seat.empty() && item->property("account").isValid();
        if (card) {
            const auto account = item->property("account").toMap();
            const auto truncated = truncatedTexts(item);
            lines["card " + seat + (count == 0 ? "" : "#" + std::to_string(count))] = "card " + seat + " " + place +
                "plan=" + oneLine(childText(item, "plan")) + "|quota=" + oneLine(childText(item, "quota")) +
                "|resets=" + oneLine(childText(item, "resets")) + "|reset=" + oneLine(childText(item, "reset")) +
                "|name=" + oneLine(account.value(QStringLiteral("name")).toString()) +
                "|lamp=" + oneLine(account.value(QStringLiteral("lamp")).toString()) +
                "|current=" + (account.value(QStringLiteral("current")).toBool() ? "1" : "0") +
                "|shown=" + oneLine(shownCaption(item)) + "|minText=" + std::to_string(smallestText(item)) +
                "|truncated=" + std::to_string(truncated.first) + "|cut=" + truncated.second +
                "|overFrame=" + textsOverFrame(item) + "|resetGap=" + resetFiguresGap(item) +
                "|mark=" + (markShown(item) ? "1" : "0") + "|tip=" + (tipShown(item) ? "1" : "0");
        } else {
            // A button's label, a switch's position, or a clipboard row's text and time.
            QString text;
            if (!editable(*item)) {
                const QVariant entry = item->property("entry");
                if (item->property("text").isValid()) {
                    // Without the invisible marks a tip keeps its Chinese words whole with.
                    text = item->property("text").toString().remove(QChar(0x2060)).remove(QChar(0x200B));
                } else if (item->property("label").isValid()) {
                    text = item->property("label").toString();
                } else if (const QVariant checked = item->property("checked"); checked.isValid()) {
                    // A switch or a checkbox: its position.
                    text = checked.toBool() ? QStringLiteral("on") : QStringLiteral("off");
                } else if (entry.isValid()) {
                    const auto fields = entry.toMap();
                    text = fields.value(QStringLiteral("text")).toString() + QStringLiteral(" | ") +
                        fields.value(QStringLiteral("time")).toString();
                }
            }
            lines[key] = "view " + key + " " + place + oneLine(text);
            if (visible) lines["cut " + key] = "cut " + key + (cut(item) ? " 1" : " 0");
        }
    }
    for (auto* child : item->childItems()) visit(child, lines, seen, moving);
}

} // namespace tessory::app::endtoend
