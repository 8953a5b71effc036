#include "Surface/clipboard/ClipboardRowsModel.hpp"

#include <QVariantMap>

namespace tessory::app {

ClipboardRowsModel::ClipboardRowsModel(QObject* parent) : KeyedRowsModel(parent) {}

void ClipboardRowsModel::publish(const QVariantList& rows) {
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(rows.size()));
    for (const auto& row : rows) ids.push_back(row.toMap().value(QStringLiteral("id")).toString().toStdString());
    KeyedRowsModel::publish(rows, ids);
}

} // namespace tessory::app
