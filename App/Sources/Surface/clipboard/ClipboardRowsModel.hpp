#pragma once
// The page's rows as the list view reads them: one role, `entry`, the row's
// values (id, text, time, accessibleValue, favorite, favoriteAction,
// objectName), each row known by its id. A new publication changes only what
// changed, so the list makes only the rows it shows and keeps its place and
// the keyboard focus while the history is published again.
//
// GUI thread only.

#include "UserAccountViews/model/KeyedRowsModel.hpp"

namespace tessory::app {

class ClipboardRowsModel final : public KeyedRowsModel {
    Q_OBJECT

public:
    explicit ClipboardRowsModel(QObject* parent = nullptr);

    void publish(const QVariantList& rows);
};

} // namespace tessory::app
