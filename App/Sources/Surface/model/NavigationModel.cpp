#include "Surface/model/NavigationModel.hpp"

namespace tessory::app {

namespace {

QString moduleName(WorkspaceModule module) {
    switch (module) {
    case WorkspaceModule::user: return QStringLiteral("user");
    case WorkspaceModule::accounts: return QStringLiteral("accounts");
    case WorkspaceModule::music: return QStringLiteral("music");
    case WorkspaceModule::weather: return QStringLiteral("weather");
    case WorkspaceModule::notes: return QStringLiteral("notes");
    case WorkspaceModule::apps: return QStringLiteral("apps");
    case WorkspaceModule::files: return QStringLiteral("files");
    case WorkspaceModule::clipboard: return QStringLiteral("clipboard");
    case WorkspaceModule::plugins: return QStringLiteral("plugins");
    }
    return {};
}

} // namespace

NavigationModel::NavigationModel(const PreviewSurfaceModel& model, std::function<void(const std::string&)> openPage,
                                 QObject* parent)
    : QObject(parent), model_(model), openPage_(std::move(openPage)), values_(valuesOf(model)) {}

NavigationModel::Values NavigationModel::valuesOf(const PreviewSurfaceModel& model) {
    Values values;
    values.page = QString::fromStdString(model.productPage());
    values.contentRevision = model.productContentRevision();
    values.hasNotice = model.productNotice().has_value();
    if (values.hasNotice) values.notice = QString::fromStdString(*model.productNotice());
    if (const auto& module = model.workspaceExpandedModule()) values.expandedModule = moduleName(*module);
    return values;
}

void NavigationModel::refresh() {
    auto values = valuesOf(model_);
    if (values == values_) return;
    values_ = std::move(values);
    emit changed();
}

void NavigationModel::openPage(const QString& page) {
    if (openPage_) openPage_(page.toStdString());
}

} // namespace tessory::app
