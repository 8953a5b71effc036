/*
 * Builds one payload of text plus marker formats, puts it on the clipboard and reads the text back
 * to decide success.
 */
#include "Surface/dashboard/DashboardClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace tessory::app {

std::unique_ptr<QMimeData> concealedClipboardPayload(const WorkspaceConcealedCopy& copy) {
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(copy.text));
    for (const auto& [type, bytes] : copy.markers) {
        data->setData(QString::fromStdString(type), QByteArray::fromStdString(bytes));
    }
    return data;
}

bool writeConcealedClipboard(const WorkspaceConcealedCopy& copy) {
    auto* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    // QClipboard takes ownership of the payload, hence release(); a unique_ptr still holding it
    // would delete it a second time.
    clipboard->setMimeData(concealedClipboardPayload(copy).release(), QClipboard::Clipboard);
    const auto* now = clipboard->mimeData(QClipboard::Clipboard);
    return now != nullptr && now->text() == QString::fromStdString(copy.text);
}

} // namespace tessory::app
