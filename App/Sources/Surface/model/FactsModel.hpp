#pragma once
// What the facts row, the quick stage and the workspace home read: the product
// fact rows (each a map of title, value and width), the column count, the
// home's status line and the login observation hint. `changed` is emitted
// only when one of these changed. Nothing is built before a view first reads
// it: the strip at rest shows none of it, and building the rows translates
// and measures every text.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace tessory::app {

class FactsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY changed)
    Q_PROPERTY(QString homeStatus READ homeStatus NOTIFY changed)
    Q_PROPERTY(bool hasHomeStatus READ hasHomeStatus NOTIFY changed)
    Q_PROPERTY(QString loginObservationHint READ loginObservationHint NOTIFY changed)

public:
    struct Values {
        ProductFactRows rows;
        int columnCount = 1;
        std::optional<std::string> homeStatus;
        std::string hint;

        friend bool operator==(const Values&, const Values&) = default;
    };

    explicit FactsModel(const PreviewSurfaceModel& model, QObject* parent = nullptr);

    void refresh();

    QVariantList rows() const;
    int columnCount() const { return values().columnCount; }
    QString homeStatus() const { return QString::fromStdString(values().homeStatus.value_or("")); }
    bool hasHomeStatus() const { return values().homeStatus.has_value(); }
    QString loginObservationHint() const { return QString::fromStdString(values().hint); }

signals:
    void changed();

private:
    static Values valuesOf(const PreviewSurfaceModel& model);
    const Values& values() const;

    const PreviewSurfaceModel& model_;
    // None until first read.
    mutable std::optional<Values> values_;
};

} // namespace tessory::app
