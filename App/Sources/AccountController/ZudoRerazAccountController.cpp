#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"

#include "AccountController/core/ControllerConstruction.hpp"
#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/removal/AccountRemoval.hpp"
#include "AccountController/switching/StoppedSourceRestoration.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/readers/CodexSharedLocalDisplayReader.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <string_view>

namespace tessory::app {

namespace {

void cancelTask(ControllerTask& task) {
    if (task) task->cancel();
}

} // namespace

std::shared_ptr<ZudoRerazAccountController>
ZudoRerazAccountController::make(ZudoRerazAccountControllerParameters parameters,
                                 ZudoRerazAccountControllerEnvironment environment) {
    std::shared_ptr<ZudoRerazAccountController> controller(
        new ZudoRerazAccountController(resolveControllerDependencies(std::move(parameters), std::move(environment))));
    // The observers hold the controller weakly, so they are registered once a
    // shared owner exists.
    controller->construct();
    return controller;
}

ZudoRerazAccountController::ZudoRerazAccountController(ControllerDependencies dependencies)
    : dependencies_(std::move(dependencies)),
      ownedFields_(std::make_unique<ControllerFields>()),
      fields_{ownedFields_->publication, ownedFields_->saved, ownedFields_->bindingHealth, ownedFields_->ledger,
              ownedFields_->operations, ownedFields_->desktop, ownedFields_->discovery, ownedFields_->scheduledReads,
              ownedFields_->cliObservation, ownedFields_->guiDisplay, ownedFields_->updateGate,
              ownedFields_->cachedCLIImport},
      removal_(makeAccountRemoval()),
      stoppedSourceRestoration_(makeStoppedSourceRestorationServices()),
      gate_({.publication = fields_.publication,
             .saved = fields_.saved,
             .ledger = fields_.ledger,
             .operations = fields_.operations,
             .updateGate = fields_.updateGate,
             .desktopHasRecovery = [this] { return dependencies_.desktop->hasRecovery(); },
             .unresolvedRebind = [this] { return hasUnresolvedRebind(); }}) {}

ZudoRerazAccountController::~ZudoRerazAccountController() {
    // The observation loops end with the controller; other tasks find it gone
    // after their next suspension.
    fields_.cliObservation.cliObservationPoll.cancel();
    cancelTask(fields_.cliObservation.cliMetadataTask);
    cancelTask(fields_.guiDisplay.guiDisplayTask);
    cancelTask(fields_.guiDisplay.guiDisplayExpiryTask);
    lifecycleObservers_.clear();
}

void ZudoRerazAccountController::construct() {
    auto& state = fields_.publication.state;
    const auto& reader = dependencies_.cliMetadataReader;
    state.usesSharedLocalDisplay = reader && reader->usesSharedLocalDisplay();
    state.usesDefaultCLIIdentity = dynamic_cast<CodexDefaultCLIIdentityReading*>(reader.get()) != nullptr;
    state.usesOfficialCLIObservation = static_cast<bool>(reader);

    state.desktopHostIsRunning = dependencies_.desktop->isRunning();
    state.loginHostIsCommandLine = dependencies_.desktop->hostKind() == DesktopHostKind::commandLine;
    if (state.usesSharedLocalDisplay && dependencies_.hostAccess)
        fields_.cliObservation.lastSharedDisplayHost =
            CodexSharedLocalDisplayReader::currentHost(*dependencies_.hostAccess);

    readStoredPreferences();

    state.desktopRecoveryAvailable = dependencies_.desktop->hasRecovery();
    state.recoveryPresenceDiagnostic = dependencies_.desktop->recoveryPresenceDiagnostic();

    registerLifecycleObservers();
}

void ZudoRerazAccountController::readStoredPreferences() {
    const auto& preferences = *dependencies_.preferences;
    auto& desktop = fields_.desktop;
    if (auto seats = preferences.stringArray(kDelegatedSeatsKey))
        desktop.desktopDelegatedSeats = std::set<SeatID>(seats->begin(), seats->end());
    if (auto bindings = preferences.dictionary(kBindingIDsKey)) {
        for (const auto& [seatID, value] : *bindings) {
            const std::string* text = value.asString();
            if (!text) continue;
            if (auto uuid = platform::Uuid::parse(*text)) desktop.desktopBindingIDs.emplace(seatID, *uuid);
        }
    }
    fields_.publication.state.selectedSeatID = preferences.string(kDisplaySeatKey);
    if (auto data = preferences.data(kConfirmationKey)) {
        const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
        desktop.desktopConfirmation = ZudoRerazDesktopConfirmation::decode(bytes);
    }
}

const ZudoRerazSurfaceState& ZudoRerazAccountController::state() const noexcept { return fields_.publication.state; }

void ZudoRerazAccountController::setOnChange(std::function<void(ZudoRerazSurfaceState)> onChange) {
    fields_.publication.onChange = std::move(onChange);
}

std::string ZudoRerazAccountController::updateNamespace() const { return app::updateNamespace(dependencies_); }

std::string ZudoRerazAccountController::replacementOwner() const { return app::replacementOwner(dependencies_); }

} // namespace tessory::app
