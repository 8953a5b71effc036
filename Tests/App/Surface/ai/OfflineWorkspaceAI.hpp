#pragma once

// The AI page's controller in English over a store with no website
// catalogue. By default its directory never answers and it has no
// notifications: the page shows the built-in offers only. A test that
// needs a long list hands it the OpenRouter directory a refresh reads; one
// that needs the offer alerts hands it a notification center.

#include "AIOffers/controller/WorkspaceAI.hpp"
#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"
#include "AIOffers/store/WorkspaceFreeOffers.hpp"
#include "TessoryPlatform/notifications/DesktopNotificationCenter.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <memory>
#include <optional>
#include <stop_token>

namespace tessory::testing {

struct OfflineWorkspaceAIOptions {
    // What a refresh of the store reads; none: the directory never answers.
    std::optional<app::PublicFreeOfferSnapshot> directory;
    // With one, offer alerts are offered and asked of it.
    std::shared_ptr<platform::DesktopNotificationCenter> notifications;
};

inline std::shared_ptr<app::WorkspaceAI> offlineWorkspaceAI(const std::shared_ptr<platform::UserDefaults>& defaults,
                                                            platform::ManualTaskRuntime& rt,
                                                            OfflineWorkspaceAIOptions options = {}) {
    app::WorkspaceFreeOffers::ReadDirectory read = [directory = options.directory](
                                                       const std::optional<app::PublicFreeOfferSnapshot>&,
                                                       std::stop_token) -> app::PublicFreeOfferSnapshot {
        if (!directory) throw app::OpenRouterFreeModel::DirectoryError();
        return *directory;
    };
    auto store = app::WorkspaceFreeOffers::create({.defaults = defaults,
                                                   .runtime = rt.runtime,
                                                   .clock = &rt.clock,
                                                   .readDirectory = read,
                                                   .website = std::nullopt,
                                                   .locale = "en_US"});
    std::function<std::shared_ptr<platform::DesktopNotificationCenter>()> makeCenter;
    if (options.notifications) makeCenter = [center = options.notifications] { return center; };
    return app::WorkspaceAI::create({.defaults = defaults,
                                     .runtime = rt.runtime,
                                     .clock = &rt.clock,
                                     .offers = store,
                                     .language = product::ProductLanguage::english,
                                     .preferredLanguages = {},
                                     .locale = "en_US",
                                     .timeZone = "UTC",
                                     .formatAlertDate = {},
                                     .allowsSystemNotifications = options.notifications != nullptr,
                                     .makeNotificationCenter = std::move(makeCenter),
                                     .credentialEditorActive = {}});
}

} // namespace tessory::testing
