#pragma once
// The one object the QML views bind to, exposed as `panelModel`. It owns one
// sub-model per page or concern, each a constant property holding only what
// its views read; a later page adds its own. The sub-models read the panel
// model and send the user's choices to the coordinator through `Actions`;
// none of them changes the panel model itself.
//
// GUI thread only; the panel model and the coordinator must outlive it.

#include "Surface/accounts/AccountsModel.hpp"
#include "Surface/model/CompactLayerModel.hpp"
#include "Surface/model/FactsModel.hpp"
#include "Surface/model/HealthModel.hpp"
#include "Surface/model/NavigationModel.hpp"
#include "Surface/model/QuitConfirmationModel.hpp"
#include "Surface/model/SeatsModel.hpp"

#include <QObject>

namespace tessory::app {

class PanelModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessory::app::CompactLayerModel* compact READ compact CONSTANT)
    Q_PROPERTY(tessory::app::NavigationModel* navigation READ navigation CONSTANT)
    Q_PROPERTY(tessory::app::QuitConfirmationModel* quit READ quit CONSTANT)
    Q_PROPERTY(tessory::app::HealthModel* health READ health CONSTANT)
    Q_PROPERTY(tessory::app::SeatsModel* seats READ seats CONSTANT)
    Q_PROPERTY(tessory::app::FactsModel* facts READ facts CONSTANT)
    Q_PROPERTY(tessory::app::AccountsModel* accounts READ accounts CONSTANT)

public:
    struct Actions {
        std::function<void(const std::string&)> openPage;
        QuitConfirmationModel::Actions quit;
    };

    PanelModel(PreviewSurfaceModel& model, Actions actions, QObject* parent = nullptr);
    ~PanelModel() override;

    CompactLayerModel* compact() { return &compact_; }
    NavigationModel* navigation() { return &navigation_; }
    QuitConfirmationModel* quit() { return &quit_; }
    HealthModel* health() { return &health_; }
    SeatsModel* seats() { return &seats_; }
    FactsModel* facts() { return &facts_; }
    AccountsModel* accounts() { return &accounts_; }

private:
    void refresh();

    PreviewSurfaceModel& model_;
    CompactLayerModel compact_;
    NavigationModel navigation_;
    QuitConfirmationModel quit_;
    HealthModel health_;
    SeatsModel seats_;
    FactsModel facts_;
    AccountsModel accounts_;
    std::size_t motionObserver_ = 0;
    std::size_t modelObserver_ = 0;
};

} // namespace tessory::app
