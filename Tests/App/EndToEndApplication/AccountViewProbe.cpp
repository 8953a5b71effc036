#include "AccountViewProbe.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tessory::app::endtoend {

namespace {

// The account controls, and the way to them: the rail, the settings and
// the workspace's cards; and the own account's card and form.
constexpr std::string_view kPrefixes[] = {"tessory.account.", "tessory.user.", "tessory.settings.", "tessory.workspace.card.",
                                          "tessory.workspace.chatgpt.", "tessory.workspace.collapse.",
                                          "tessory.workspace.accounts.", "tessory.workspace.clipboard.", "tessory.clipboard.",
                                          "tessory.page.", "tessory.notes.quick-"};
constexpr std::string_view kCardPrefix = "tessory.account.card.";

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

} // namespace

AccountViewProbe::AccountViewProbe(QObject* parent) : QObject(parent) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &AccountViewProbe::sample);
    timer_.start();
}

void AccountViewProbe::sample() {
    std::map<std::string, std::string> lines;
    std::map<std::string, int> seen;
    for (auto* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->contentItem()) visit(quick->contentItem(), lines, seen);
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
    // put from one whose next change has not been logged yet.
    qInfo("tessory-e2e: tick");
}

void AccountViewProbe::visit(QQuickItem* item, std::map<std::string, std::string>& lines,
                             std::map<std::string, int>& seen) {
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
            std::to_string(std::lround(centre.x())) + " " +
            std::to_string(std::lround(centre.y())) + " ";
        const auto seat = name.starts_with(kCardPrefix) ? name.substr(kCardPrefix.size()) : std::string();
        const bool card = !seat.empty() && item->property("account").isValid();
        if (card) {
            const auto account = item->property("account").toMap();
            lines["card " + seat + (count == 0 ? "" : "#" + std::to_string(count))] = "card " + seat + " " + place +
                "plan=" + oneLine(childText(item, "plan")) + "|quota=" + oneLine(childText(item, "quota")) +
                "|resets=" + oneLine(childText(item, "resets")) + "|reset=" + oneLine(childText(item, "reset")) +
                "|name=" + oneLine(account.value(QStringLiteral("name")).toString()) +
                "|lamp=" + oneLine(account.value(QStringLiteral("lamp")).toString()) +
                "|current=" + (account.value(QStringLiteral("current")).toBool() ? "1" : "0");
        } else {
            // A button's label, or a clipboard row's text and time.
            QString text;
            if (!editable(*item)) {
                const QVariant entry = item->property("entry");
                if (item->property("text").isValid()) {
                    text = item->property("text").toString();
                } else if (item->property("label").isValid()) {
                    text = item->property("label").toString();
                } else if (entry.isValid()) {
                    const auto fields = entry.toMap();
                    text = fields.value(QStringLiteral("text")).toString() + QStringLiteral(" | ") +
                        fields.value(QStringLiteral("time")).toString();
                }
            }
            lines[key] = "view " + key + " " + place + oneLine(text);
        }
    }
    for (auto* child : item->childItems()) visit(child, lines, seen);
}

} // namespace tessory::app::endtoend
