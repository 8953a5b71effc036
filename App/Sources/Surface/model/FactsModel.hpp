#pragma once
// What the facts row, the quick stage and the workspace home read: the product
// fact rows (each a map of title, value and width), the column count, the
// home's status line and the login observation hint. `changed` is emitted
// only when one of these changed.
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
    int columnCount() const { return values_.columnCount; }
    QString homeStatus() const { return QString::fromStdString(values_.homeStatus.value_or("")); }
    bool hasHomeStatus() const { return values_.homeStatus.has_value(); }
    QString loginObservationHint() const { return QString::fromStdString(values_.hint); }

signals:
    void changed();

private:
    static Values valuesOf(const PreviewSurfaceModel& model);

    const PreviewSurfaceModel& model_;
    Values values_;
};

} // namespace tessory::app
