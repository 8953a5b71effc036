/*
 * Takes a snapshot of the navigation values in the panel model and publishes it through one change
 * signal. The snapshot is built in a single function, which the constructor uses for the starting
 * state and a refresh uses to compare against the stored copy. The getters read that copy, so
 * nothing here moves until refresh is called. Page choices travel the other way: they go out
 * through the callback or, for one kind of back step, straight to the panel model.
 */
#include "Surface/model/NavigationModel.hpp"

#include "Surface/base/QtText.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

namespace {

// No default case, so a compiler that checks enum switches can point out a module added without a
// name. The empty string after the switch is also what "no module expanded" looks like to readers
// of `expandedModule`.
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

QString layoutName(PageBodyLayout layout) {
    switch (layout) {
    case PageBodyLayout::none: return {};
    case PageBodyLayout::clipboard: return QStringLiteral("clipboard");
    case PageBodyLayout::files: return QStringLiteral("files");
    case PageBodyLayout::console: return QStringLiteral("console");
    case PageBodyLayout::scrolling: return QStringLiteral("scrolling");
    }
    return {};
}

} // namespace

NavigationModel::NavigationModel(PreviewSurfaceModel& model, std::function<void(const std::string&)> openPage,
                                 QObject* parent)
    : QObject(parent), model_(model), openPage_(std::move(openPage)), values_(valuesOf(model)) {}

// Fields left unset keep the defaults of `Values`. A page without a frame therefore reports an
// empty title, back label and layout, and 1 for the scroll width and viewport height.
NavigationModel::Values NavigationModel::valuesOf(const PreviewSurfaceModel& model) {
    Values values;
    values.page = QString::fromStdString(model.productPage());
    values.contentRevision = model.productContentRevision();
    values.hasNotice = model.productNotice().has_value();
    // The notice is dereferenced only once it is known to exist. `hasNotice` is kept apart from
    // the text so that an empty notice still differs from none.
    if (values.hasNotice) values.notice = QString::fromStdString(*model.productNotice());
    if (const auto& module = model.workspaceExpandedModule()) values.expandedModule = moduleName(*module);
    const auto& page = model.productPage();
    values.hasPageFrame = ProductContentFrameRules::hasPageFrame(page);
    values.clipboardBodyHeight = model.clipboardPageBodyHeight();
    values.naturalMaximumWidth =
        ProductContentFrameRules::pageMaximumWidth(model.maximumSurfaceWidth(), model.workspaceNavigationGap());
    values.bodyMaximumWidth = model.pageBodyMaximumWidth();
    if (values.hasPageFrame) {
        const auto language = model.resolvedLanguage();
        values.title = qtText(product::ProductStrings::text(ProductContentFrameRules::pageTitle(page), language).str());
        // The Chinese source text is the lookup key for the string table, so changing it here
        // means changing the table too.
        values.backLabel = qtText(product::ProductStrings::text("返回", language).str());
        values.bodyLayout = layoutName(ProductContentFrameRules::pageBodyLayout(page));
        values.scrollBodyWidth = model.scrollPageBodyWidth();
        values.bodyViewportHeight = model.pageBodyViewportHeight();
        // The overview keeps its strip's height whether or not it says anything.
        values.hasInlineStatusStrip = page == "accountOverview";
        if (const auto status = ProductContentFrameRules::inlineStatus(page, model.workspaceViewportInsufficient(),
                                                                       model.homeStatus())) {
            // Only a status marked for translation goes through the string table; other text is
            // shown as it came.
            values.inlineStatus = qtText(status->translate
                                             ? std::string(product::ProductStrings::text(status->text, language).str())
                                             : status->text);
        }
    }
    return values;
}

void NavigationModel::refresh() {
    auto values = valuesOf(model_);
    // The comparison covers every field of `Values`, so a field added there takes part without any
    // change here.
    if (values == values_) return;
    // Stored before the signal, so a slot that reads the getters sees the new values.
    values_ = std::move(values);
    emit changed();
}

void NavigationModel::openPage(const QString& page) {
    if (openPage_) openPage_(page.toStdString());
}

// Does nothing on a page without a frame. Otherwise the rules for the page decide between opening
// a target page and cancelling an account entry, which stays a matter for the panel model.
void NavigationModel::back() {
    const auto& page = model_.productPage();
    if (!ProductContentFrameRules::hasPageFrame(page)) return;
    const auto navigation = ProductContentFrameRules::backNavigation(page);
    switch (navigation.kind) {
    case PageBackNavigation::Kind::openPage:
        if (openPage_) openPage_(std::string(navigation.target));
        return;
    case PageBackNavigation::Kind::cancelAccountEntry:
        model_.cancelAccountFoundationTextEntryIfPresented();
        return;
    }
}

} // namespace tessory::app
