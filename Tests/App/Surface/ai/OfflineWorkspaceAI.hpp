#pragma once

// The AI page's controller over a store whose directory never answers, in
// English, with no notifications: the page shows the built-in offers only.

#include "AIOffers/controller/WorkspaceAI.hpp"
#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"
#include "AIOffers/store/WorkspaceFreeOffers.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <memory>
#include <optional>
#include <stop_token>

namespace tessory::testing {

inline std::shared_ptr<app::WorkspaceAI> offlineWorkspaceAI(const std::shared_ptr<platform::UserDefaults>& defaults,
                                                       platform::ManualTaskRuntime& rt) {
    app::WorkspaceFreeOffers::ReadDirectory read = [](const std::optional<app::PublicFreeOfferSnapshot>&,
                                                      std::stop_token) -> app::PublicFreeOfferSnapshot {
        throw app::OpenRouterFreeModel::DirectoryError();
    };
    auto store = app::WorkspaceFreeOffers::create({.defaults = defaults,
                                              .runtime = rt.runtime,
                                              .clock = &rt.clock,
                                              .readDirectory = read,
                                              .website = std::nullopt,
                                              .locale = "en_US"});
    return app::WorkspaceAI::create({.defaults = defaults,
                                .runtime = rt.runtime,
                                .clock = &rt.clock,
                                .offers = store,
                                .language = product::ProductLanguage::english,
                                .preferredLanguages = {},
                                .locale = "en_US",
                                .timeZone = "UTC",
                                .allowsSystemNotifications = false,
                                .makeNotificationCenter = {},
                                .credentialEditorActive = {}});
}

} // namespace tessory::testing
