#pragma once
// The in-panel quit confirmation as its view reads it: whether it asks,
// whether its card holds the surface (asking, and once committed until the
// surface hides), and the three choices, which go to the coordinator. `changed` is emitted
// only when the state changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>

#include <functional>

namespace tessory::app {

class QuitConfirmationModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool presented READ presented NOTIFY changed)
    Q_PROPERTY(bool holdsSurface READ holdsSurface NOTIFY changed)

public:
    struct Actions {
        std::function<void()> request;
        std::function<void()> cancel;
        std::function<void()> confirm;
    };

    QuitConfirmationModel(const PreviewSurfaceModel& model, Actions actions, QObject* parent = nullptr);

    void refresh();

    QString state() const;
    bool presented() const { return state_.isPresented(); }
    bool holdsSurface() const { return state_.holdsSurface(); }

    Q_INVOKABLE void request();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    Actions actions_;
    UserQuitConfirmation state_;
};

} // namespace tessory::app
