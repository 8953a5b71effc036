#pragma once
// What the page frame and the workspace read of the navigation: the open page,
// the content revision (views that measure their natural size measure again
// when it changes), the transient notice, and which module card is expanded.
// Choosing a page goes to the coordinator, which routes it. `changed` is
// emitted only when one of these values changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>

#include <functional>

namespace tessory::app {

class NavigationModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(qulonglong contentRevision READ contentRevision NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    Q_PROPERTY(QString expandedModule READ expandedModule NOTIFY changed)

public:
    struct Values {
        QString page;
        qulonglong contentRevision = 0;
        QString notice;
        bool hasNotice = false;
        QString expandedModule;

        friend bool operator==(const Values&, const Values&) = default;
    };

    NavigationModel(const PreviewSurfaceModel& model, std::function<void(const std::string&)> openPage,
                    QObject* parent = nullptr);

    void refresh();
    static Values valuesOf(const PreviewSurfaceModel& model);

    QString page() const { return values_.page; }
    qulonglong contentRevision() const { return values_.contentRevision; }
    QString notice() const { return values_.notice; }
    bool hasNotice() const { return values_.hasNotice; }
    QString expandedModule() const { return values_.expandedModule; }

    Q_INVOKABLE void openPage(const QString& page);

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    std::function<void(const std::string&)> openPage_;
    Values values_;
};

} // namespace tessory::app
