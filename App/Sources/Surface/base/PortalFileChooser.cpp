/*
 * Asks the desktop portal over D-Bus to open or save a file and passes the answer to a callback.
 * The public calls build the dialog's options and hand them to request, which creates one chooser
 * object per dialog, listens for the reply signal and then sends the call. Whether the end comes
 * from that signal, from a failed call or from close, it goes through finish, which calls back
 * once and schedules the object's deletion.
 */
#include "Surface/base/PortalFileChooser.hpp"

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
struct Filter {
    QString name;
    QList<FilterEntry> entries;
};

} // namespace

// These macros specialise a Qt template and have to stand at global scope, so the unnamed
// namespace is closed around them.
Q_DECLARE_METATYPE(Filter)
Q_DECLARE_METATYPE(QList<Filter>)

namespace {

// Writes the portal's filter layout, (sa(us)): a name, then an array of number and string pairs.
// The array is opened with its element type so that its signature is known even when it has no
// entries.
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

// Reads the fields in the order they are written above; D-Bus registration takes both directions.
// Old entries are cleared so that a reused filter does not keep them.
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
    // Kind 0 goes with a glob pattern, kind 1 with a MIME type.
    const QList<Filter> filters{
        {QStringLiteral("JSON"), {{0, QStringLiteral("*.json")}, {1, QStringLiteral("application/json")}}},
        {QStringLiteral("Text"), {{1, QStringLiteral("text/plain")}}}};
    QVariantMap options;
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("directory"), false);
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    request(std::move(bus), QStringLiteral("OpenFile"), title, std::move(options),
            [onChosen = std::move(onChosen)](Answer answer) {
                // Cancelled, failed and no portal all reach this caller as nullopt; only save
                // passes the full outcome on.
                onChosen(answer.outcome == Answer::Outcome::chosen ? std::optional(answer.localPath) : std::nullopt);
            });
}

void PortalFileChooser::chooseImage(QDBusConnection bus, const QString& title, const QString& parentWindow,
                                    Chosen onChosen) {
    const Filter images{QStringLiteral("PNG / JPEG"),
                        {{0, QStringLiteral("*.png")},
                         {0, QStringLiteral("*.jpg")},
                         {0, QStringLiteral("*.jpeg")},
                         {1, QStringLiteral("image/png")},
                         {1, QStringLiteral("image/jpeg")}}};
    QVariantMap options;
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("directory"), false);
    // Modal only when there is a parent window to be modal to.
    options.insert(QStringLiteral("modal"), !parentWindow.isEmpty());
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter>{images}));
    // The same value as in the list, so the preselected filter is one of those offered.
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(images));
    request(
        std::move(bus), QStringLiteral("OpenFile"), title, std::move(options),
        [onChosen = std::move(onChosen)](Answer answer) {
            onChosen(answer.outcome == Answer::Outcome::chosen ? std::optional(answer.localPath) : std::nullopt);
        },
        parentWindow);
}

// The returned chooser lets the caller close the dialog early. It deletes itself after answering,
// so the pointer must not be kept past the answer.
PortalFileChooser* PortalFileChooser::save(QDBusConnection bus, const QString& title, const QString& proposedName,
                                           Answered onAnswer) {
    const Filter zip{QStringLiteral("ZIP"), {{0, QStringLiteral("*.zip")}, {1, QStringLiteral("application/zip")}}};
    QVariantMap options;
    options.insert(QStringLiteral("modal"), false);
    options.insert(QStringLiteral("current_name"), proposedName);
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter>{zip}));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(zip));
    return request(std::move(bus), QStringLiteral("SaveFile"), title, std::move(options), std::move(onAnswer));
}

// On the early exits below the callback runs before this returns, and the chooser handed back is
// already due for deletion.
PortalFileChooser* PortalFileChooser::request(QDBusConnection bus, const QString& method, const QString& title,
                                              QVariantMap options, Answered onAnswer, const QString& parentWindow) {
    // Sending a filter needs these types known to D-Bus, so they are registered before the first
    // message; the static makes it happen once.
    static const bool registered = [] {
        qDBusRegisterMetaType<FilterEntry>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    (void)registered;
    auto* chooser = new PortalFileChooser(bus, std::move(onAnswer));
    // Counted before the first possible finish, which takes it off again.
    ++waiting_;
    if (!bus.isConnected()) {
        chooser->finish({Answer::Outcome::noPortal, {}});
        return chooser;
    }
    static quint64 lastToken = 0;
    const auto token = QStringLiteral("tessory%1").arg(++lastToken);
    // The request's path is known before it is made: the sender without its
    // colon, dots as underscores, then the token.
    auto sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // Sender ":1.42" with the first token gives a path ending in "/request/1_42/tessory1".
    chooser->requestPath_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // Subscribed before the call is sent, so that a quick Response cannot slip by unheard.
    if (!bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), chooser->requestPath_,
                     QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), chooser,
                     SLOT(response(uint, QVariantMap)))) {
        chooser->finish({});
        return chooser;
    }
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.FileChooser"), method);
    // Must be the token used in requestPath_, or the Response would come from a path nobody
    // listens to.
    options.insert(QStringLiteral("handle_token"), token);
    message << parentWindow << title << options;
    // A child of the chooser, so it goes when the chooser does.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), chooser);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, chooser, [chooser](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // No portal, or it refused.
        if (!call->isError()) return;
        const auto error = call->error().type();
        // These errors mean that nothing on the bus offers the file chooser; others count as a
        // failure of a portal that is there. A call that succeeds is not yet the answer, which
        // comes through response.
        const bool absent = error == QDBusError::ServiceUnknown || error == QDBusError::UnknownObject ||
                            error == QDBusError::UnknownInterface || error == QDBusError::UnknownMethod;
        chooser->finish({absent ? Answer::Outcome::noPortal : Answer::Outcome::failed, {}});
    });
    return chooser;
}

// Asks the portal to take its dialog down without waiting for a reply, then answers as cancelled;
// the callback therefore runs here too. A Response arriving later is ignored by finish.
void PortalFileChooser::close() {
    if (finished_) return;
    if (!requestPath_.isEmpty()) {
        bus_.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), requestPath_,
                                                      QStringLiteral("org.freedesktop.portal.Request"),
                                                      QStringLiteral("Close")));
    }
    finish({Answer::Outcome::cancelled, {}});
}

void PortalFileChooser::response(uint code, const QVariantMap& results) {
    // 0: answered, 1: cancelled by the user, anything else: ended otherwise.
    if (code == 1) {
        finish({Answer::Outcome::cancelled, {}});
        return;
    }
    Answer answer;
    const auto uris = results.value(QStringLiteral("uris")).toStringList();
    if (code == 0 && uris.size() == 1) {
        const QUrl url(uris.front(), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) answer = {Answer::Outcome::chosen, url.toLocalFile()};
    }
    finish(std::move(answer));
}

// Requests not yet answered, across all choosers.
int PortalFileChooser::waiting_ = 0;

// The flag is set before the callback, so a callback that calls close() returns at once instead of
// answering twice. Deletion is deferred because this can run inside a slot or signal handler of
// the same object.
void PortalFileChooser::finish(Answer answer) {
    if (finished_) return;
    finished_ = true;
    --waiting_;
    onAnswer_(std::move(answer));
    deleteLater();
}

} // namespace tessory::app
