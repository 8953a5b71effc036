// The settings page's own state in the panel model: the selected section,
// the icon colour and its editor.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

// Choosing system counts even when it is already selected: system chosen twice raises
// settingsSystemSelection_ by two, with a publish each time, while any other section chosen again
// does nothing.
void PreviewSurfaceModel::selectSettingsSection(ProductSettingsSection section) {
    if (section == ProductSettingsSection::system) ++settingsSystemSelection_;
    if (section != settingsSection_) {
        settingsSection_ = section;
        // Leaving a section ends what it had open.
        if (productPage_ == "settings") {
            // settingsSection_ is already the new one here, because cancelling an open editor
            // publishes by itself and its observers must not read the old section.
            cancelProductIconColorEditor();
            bumpContentRevision();
        }
        published();
        return;
    }
    if (section == ProductSettingsSection::system) {
        bumpContentRevision();
        published();
    }
}

void PreviewSurfaceModel::setProductIconColor(const std::optional<product::ProductIconSRGB>& color) {
    // Empty equals empty, so clearing a colour that was never set writes no preference and
    // publishes nothing.
    if (color == productIconColor_) return;
    productIconColor_ = color;
    if (preferences_) preferences_->setIconColor(color);
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::beginIntegrationRefresh() {
    // A second begin while one runs is silent; the flag falls again in
    // completeIntegrationRefresh().
    if (integrationInteractionInFlight_) return;
    integrationInteractionInFlight_ = true;
    published();
}

void PreviewSurfaceModel::completeIntegrationRefresh(collaboration::LocalIntegrationSnapshot snapshot) {
    integrations_ = std::move(snapshot);
    // Worked out against the records just stored, so the snapshot has to be moved in first; a
    // selection checked against the old list could name a record that is gone.
    selectedIntegrationID_ =
        collaboration::LocalIntegrationSelectionReducer::normalizedSelection(selectedIntegrationID_, integrations_.records);
    integrationInteractionInFlight_ = false;
    published();
}

void PreviewSurfaceModel::setCollaboration(collaboration::CollaborationConsoleProjection console,
                                           collaboration::SubagentReceiptProjection receipts) {
    // Both projections are replaced before the one publish, so no observer sees a new console
    // beside old receipts.
    collaboration_ = std::move(console);
    subagentReceipts_ = std::move(receipts);
    published();
}

void PreviewSurfaceModel::beginCollaborationRefresh() {
    if (collaborationInteractionInFlight_) return;
    collaborationInteractionInFlight_ = true;
    published();
}

void PreviewSurfaceModel::completeCollaborationRefresh(collaboration::CollaborationLocalRefreshResult result,
                                                       std::string selectionStatus) {
    // The receipts are left as setCollaboration() last stored them; a refresh replaces the console
    // and the selection's status.
    collaboration_ = std::move(result.collaboration);
    collaborationSelectionStatus_ = std::move(selectionStatus);
    collaborationInteractionInFlight_ = false;
    published();
}

// Neither selection change is a change of content: the views only mark it.
void PreviewSurfaceModel::selectIntegration(const std::string& id) {
    const auto next =
        collaboration::LocalIntegrationSelectionReducer::select(id, selectedIntegrationID_, integrations_.records);
    if (next == selectedIntegrationID_) return;
    selectedIntegrationID_ = next;
    published();
}

void PreviewSurfaceModel::moveIntegrationSelection(collaboration::LocalIntegrationSelectionDirection direction) {
    const auto next = collaboration::LocalIntegrationSelectionReducer::movedSelection(direction, selectedIntegrationID_,
                                                                                   integrations_.records);
    if (next == selectedIntegrationID_) return;
    selectedIntegrationID_ = next;
    published();
}

bool PreviewSurfaceModel::canEditProductIconColor() const {
    return productNotchVisible_ && productSurfaceVisible_ && state_.stage == boundary::SurfaceStage::controlCenter &&
           productPage_ == "settings" && !updateInstallationLocked_ && !userQuitConfirmation_.holdsSurface();
}

void PreviewSurfaceModel::setProductIconColorEditorPresented(bool presented) {
    if (workspaceFacts_.iconColorEditorPresented == presented) return;
    // Opening alone is guarded. Closing must still work once the page has changed or the
    // installation has locked, when canEditProductIconColor() is already false.
    if (presented && !canEditProductIconColor()) return;
    workspaceFacts_.iconColorEditorPresented = presented;
    bumpContentRevision();
    announceFactChange();
    published();
}

void PreviewSurfaceModel::cancelProductIconColorEditor() {
    if (!workspaceFacts_.iconColorEditorPresented) return;
    // Moves on only when an open editor is cancelled; closing through
    // setProductIconColorEditorPresented(false) leaves the generation as it was.
    ++iconColorEditorGeneration_; // wraps
    workspaceFacts_.iconColorEditorPresented = false;
    bumpContentRevision();
    announceFactChange();
    published();
}

// ---- the external configuration file ----

bool PreviewSurfaceModel::requestExternalConfigurationFile() {
    if (workspaceFacts_.externalConfigurationPickerInFlight) return false;
    workspaceFacts_.externalConfigurationPickerInFlight = true;
    bumpContentRevision();
    announceFactChange();
    published();
    // Called last, with the flag set and published, so a handler that answers at once finds the
    // pick in flight and its id current.
    if (onRequestExternalConfigurationFile) onRequestExternalConfigurationFile(externalConfigurationChoice_);
    return true;
}

void PreviewSurfaceModel::completeExternalConfigurationSelection(const platform::Uuid& id,
                                                                 const ExternalConfigurationFilePickerResult& result) {
    // An answer counts once: completing and cancelling both draw a new id, so a late answer to an
    // earlier pick no longer matches, even if another pick is in flight by then.
    if (!workspaceFacts_.externalConfigurationPickerInFlight || id != externalConfigurationChoice_) return;
    if (ownsExternalConfigurationContext() && result.selectedPath) {
        // Only the Codex home's own configuration is read: a chosen file
        // elsewhere is refused, and not opened.
        setProductNotice(std::string(
            product::ProductStrings::text("不支持此配置位置。请使用主目录内的本机配置。", resolvedLanguage()).view()));
    }
    externalConfigurationChoice_ = platform::Uuid::random();
    workspaceFacts_.externalConfigurationPickerInFlight = false;
    bumpContentRevision();
    announceFactChange();
    published();
}

void PreviewSurfaceModel::cancelExternalConfigurationSelection() {
    if (!workspaceFacts_.externalConfigurationPickerInFlight) return;
    // The id and the flag change before the handler runs, so a completion it sends back in the
    // same call is ignored.
    externalConfigurationChoice_ = platform::Uuid::random();
    workspaceFacts_.externalConfigurationPickerInFlight = false;
    if (onCancelExternalConfigurationFile) onCancelExternalConfigurationFile();
    bumpContentRevision();
    announceFactChange();
    published();
}

} // namespace tessory::app
