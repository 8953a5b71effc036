#pragma once
// A stand-in desktop portal for save requests: it answers SaveFile with the
// request path its handle token names and, before that reply, the response
// it was given (code and URIs), and records what it was asked and whether
// the request was closed. Register it as a virtual object at
// /org/freedesktop/portal/desktop with its sub-paths (the requests' paths),
// under org.freedesktop.portal.Desktop.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <optional>

namespace tessory::testing {

class StandInSavePortal final : public QDBusVirtualObject {
public:
    // Unset: the request is taken and never answered (the user still choosing).
    std::optional<uint> code = 0;
    QStringList uris;

    QString signature;
    QString title;
    QVariantMap options;
    QString requestPath;
    bool closed = false;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("Close") && message.path() == requestPath) {
            closed = true;
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != QStringLiteral("SaveFile")) return false;
        signature = message.signature();
        title = message.arguments().value(1).toString();
        options = qdbus_cast<QVariantMap>(message.arguments().value(2));
        auto sender = message.service();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                          .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        if (code) {
            auto response = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
            QVariantMap results;
            results.insert(QStringLiteral("uris"), uris);
            response << *code << results;
            connection.send(response);
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        return true;
    }
};

} // namespace tessory::testing
