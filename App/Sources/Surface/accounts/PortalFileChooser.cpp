/*
 * Sends one OpenFile call over D-Bus and turns its possible ends, a failed subscription, an error
 * reply or a Response signal, into one call of the callback. The connection is checked first; then
 * choose() works out the request's path, subscribes to it and only then sends the call. response()
 * and the error branch both end in finish(), which reports the result and schedules the deletion
 * of the chooser. The chooser has no parent, so it owns itself until that moment.
 */
#include "Surface/accounts/PortalFileChooser.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantList>

namespace {

// One filter of the portal: a name and its (kind, pattern) entries.
using FilterEntry = std::pair<uint, QString>;
// Marshalled as a structure of a string and an array of (uint, string) structures; both stream
// operators below must keep to that layout, field by field.
struct Filter {
    QString name;
    QList<FilterEntry> entries;
};

} // namespace

Q_DECLARE_METATYPE(Filter)
Q_DECLARE_METATYPE(QList<Filter>)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const Filter& filter) {
    argument.beginStructure();
    argument << filter.name;
    argument.beginArray(qMetaTypeId<FilterEntry>());
    for (const auto& [kind, pattern] : filter.entries) {
        argument.beginStructure();
        argument << kind << pattern;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The mirror of the writer, needed because registering a type with Qt D-Bus takes both directions.
// The entries are cleared first, so reading into a used Filter does not add to its old ones.
const QDBusArgument& operator>>(const QDBusArgument& argument, Filter& filter) {
    argument.beginStructure();
    argument >> filter.name;
    argument.beginArray();
    filter.entries.clear();
    while (!argument.atEnd()) {
        FilterEntry entry;
        argument.beginStructure();
        argument >> entry.first >> entry.second;
        argument.endStructure();
        filter.entries.push_back(entry);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

} // namespace

namespace tessory::app {

void PortalFileChooser::choose(const QString& title, Chosen onChosen) {
    choose(QDBusConnection::sessionBus(), title, std::move(onChosen));
}

void PortalFileChooser::choose(QDBusConnection bus, const QString& title, Chosen onChosen) {
    // Runs once, at the first call. Without these registrations the filters, wrapped in a QVariant
    // below, could not be marshalled into the message.
    static const bool registered = [] {
        qDBusRegisterMetaType<FilterEntry>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    (void)registered;
    // No chooser exists yet, so the callback is called directly, before choose() returns.
    if (!bus.isConnected()) {
        onChosen(std::nullopt);
        return;
    }
    static quint64 lastToken = 0;
    // A number that grows with each request keeps two open choosers of one process on separate
    // paths. For sender ":1.42" and the first request the path ends in "1_42/tessory1".
    const auto token = QStringLiteral("tessory%1").arg(++lastToken);
    // The request's path is known before it is made: the sender without its
    // colon, dots as underscores, then the token.
    auto sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const auto requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);

    auto* chooser = new PortalFileChooser(std::move(onChosen));
    // Without the subscription nobody would hear the answer, so the dialog is not even requested.
    if (!bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), requestPath,
                     QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), chooser,
                     SLOT(response(uint, QVariantMap)))) {
        chooser->finish(std::nullopt);
        return;
    }
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("OpenFile"));
    // In the portal's filters kind 0 is a glob pattern and kind 1 a MIME type.
    const QList<Filter> filters{
        {QStringLiteral("JSON"), {{0, QStringLiteral("*.json")}, {1, QStringLiteral("application/json")}}},
        {QStringLiteral("Text"), {{1, QStringLiteral("text/plain")}}}};
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("directory"), false);
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    message << QString() << title << options;
    // As a child of the chooser the watcher cannot outlive it. A successful reply only says that
    // the request was accepted; the file itself comes through response().
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), chooser);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, chooser, [chooser](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // No portal, or it refused: nothing was chosen.
        if (call->isError()) chooser->finish(std::nullopt);
    });
}

void PortalFileChooser::response(uint code, const QVariantMap& results) {
    std::optional<QString> chosen;
    const auto uris = results.value(QStringLiteral("uris")).toStringList();
    if (code == 0 && uris.size() == 1) {
        const QUrl url(uris.front(), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) chosen = url.toLocalFile();
    }
    finish(chosen);
}

// The flag is set before the callback runs, so an error reply and a signal cannot both report.
// Deletion is deferred because this may run inside the chooser's own slot or its watcher's signal.
void PortalFileChooser::finish(std::optional<QString> chosen) {
    if (finished_) return;
    finished_ = true;
    onChosen_(std::move(chosen));
    deleteLater();
}

} // namespace tessory::app
