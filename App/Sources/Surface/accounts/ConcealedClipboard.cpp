#include "Surface/accounts/ConcealedClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace tessory::app {

std::unique_ptr<QMimeData> ConcealedClipboard::payload(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    data->setData(QString::fromLatin1(kHintType), QByteArrayLiteral("secret"));
    return data;
}

void ConcealedClipboard::copy(const QString& text) {
    if (text.isEmpty()) return;
    // The clipboard takes the payload over in one step.
    QGuiApplication::clipboard()->setMimeData(payload(text).release(), QClipboard::Clipboard);
}

} // namespace tessory::app
