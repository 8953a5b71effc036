#pragma once
// A clipboard history holding saved texts, for the shells whose pictures
// show the clipboard page and card as a user who copies things sees them.
// The real service and store in a temporary folder, a fixture pasteboard
// and a keychain in memory; the service's main queue runs whenever the test
// lets time pass (settle()).

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "ClipboardHistory/service/ClipboardService.hpp"
#include "Surface/clipboard/ClipboardModel.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessory::app::testing {

class SavedClipboardHistory {
public:
    SavedClipboardHistory()
        : store_(folder_.path() / "Clipboard" / "v1",
                 std::make_shared<clipboard::ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                                     "tessory.test.clipboard.encryption.v1"),
                 INT64_MAX),
          preferences_(folder_.path() / "defaults", "tessory.test") {
        clipboard::ClipboardService::Closures closures;
        // The panel is open and has the keyboard, with nothing sensitive in it.
        closures.canInteract = [] { return true; };
        closures.canPreviewHome = [] { return true; };
        closures.sensitiveInteraction = [] { return false; };
        closures.applicationActive = [] { return true; };
        closures.hasKeyWindow = [] { return true; };
        closures.onChange = [this] {
            if (model_) model_->serviceChanged();
        };
        service_ = std::make_unique<clipboard::ClipboardService>(
            clipboard::ClipboardService::Collaborators{
                pasteboard_, store_, preferences_, clock_,
                {main_, storeQueue_, notices_, metadata_, metadataDeadline_, read_, readDeadline_}},
            closures);
    }
    ~SavedClipboardHistory() {
        model_ = nullptr;
        bool ended = false;
        if (!service_->prepareForTermination([&] { ended = true; })) until([&] { return ended; });
    }
    SavedClipboardHistory(const SavedClipboardHistory&) = delete;
    SavedClipboardHistory& operator=(const SavedClipboardHistory&) = delete;

    ClipboardModel::Dependencies dependencies() { return {.service = service_.get()}; }
    // The panel's clipboard model hears the service's changes from now on.
    void attach(ClipboardModel* model) { model_ = model; }

    // Saves each text as if the user had copied it and saved it.
    bool save(const std::vector<std::string>& texts) {
        service_->prepareStorage();
        if (!until([&] { return service_->state().initialized && !service_->state().busy; })) return false;
        for (const auto& text : texts) {
            const auto before = service_->state().savedItemCount.value_or(0);
            pasteboard_.offerText(text);
            service_->saveCurrent();
            if (!until([&] { return !service_->state().busy && service_->state().savedItemCount.value_or(0) > before; }))
                return false;
        }
        return true;
    }
    // Runs what the service has queued until nothing is in flight (bounded),
    // across a few ticks: on a loaded machine a read can lapse on its way
    // while the views draw, and the next tick reads it again.
    void settle() {
        int quietChecks = 0;
        until([&] {
            const auto& state = service_->state();
            const bool quiet = !state.busy && !state.searching && !state.homeLoading && !state.providerBusy;
            quietChecks = quiet ? quietChecks + 1 : 0;
            return quietChecks > 3;
        });
    }

private:
    // Runs the main queue and ticks, as the application's timer does, until
    // `done` holds or ten seconds have passed.
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            main_.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            service_->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    tessory::testing::TemporaryDirectory folder_{"tessory-layout-clipboard"};
    platform::SystemClock clock_;
    platform::PasteboardFixture pasteboard_;
    platform::ManualSerialWorkQueue main_{clock_};
    platform::ThreadSerialWorkQueue storeQueue_{"layout.clip.store"};
    platform::ThreadSerialWorkQueue notices_{"layout.clip.notices"};
    platform::ThreadSerialWorkQueue metadata_{"layout.clip.meta"};
    platform::ThreadSerialWorkQueue metadataDeadline_{"layout.clip.metadead"};
    platform::ThreadSerialWorkQueue read_{"layout.clip.read"};
    platform::ThreadSerialWorkQueue readDeadline_{"layout.clip.readdead"};
    storage::ClipboardHistoryStore store_;
    platform::UserDefaults preferences_;
    std::unique_ptr<clipboard::ClipboardService> service_;
    ClipboardModel* model_ = nullptr;
};


} // namespace tessory::app::testing
