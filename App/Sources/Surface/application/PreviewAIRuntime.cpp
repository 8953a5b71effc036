/*
 * Builds the chain behind the AI page in the constructor: an HTTP client shared by the website
 * configuration and the public directory, the offer store that reads from both, and the controller
 * that owns the way to the store. Afterwards dependencies hands the controller to the page model
 * and start turns its notifications on. Without preferences the chain is not built, and both
 * methods cope with the empty controller.
 */
#include "Surface/application/PreviewAIRuntime.hpp"

#include "Surface/decisions/UserDateForm.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/notifications/FreedesktopNotificationCenter.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/TimeLocale.hpp"

#include <QLocale>

namespace tessory::app {

// The task runtime refers to workers_, so the pool has to be made first. With a single worker
// thread, blocking jobs run one after another.
PreviewAIRuntime::PreviewAIRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler, Options options)
    : executor_(executor), workers_(1), runtime_{executor, scheduler, workers_} {
    if (!options.preferences) {
        qInfo("tessory: the AI page is unavailable: no preferences");
        return;
    }
    auto http = std::make_shared<platform::HttpCurlClient>();
    const auto& clock = platform::SystemClock::shared();
    std::optional<WorkspaceFreeOffers::Website> website;
    // The website is optional: without a configuration the store is created with none and still
    // has the public directory to read.
    if (auto configuration = WebsiteFreeOffersConfiguration::current(platform::UserFolderEnvironment::current(), http)) {
        website = WorkspaceFreeOffers::Website::of(std::move(*configuration), clock);
    }
    auto directory = std::make_shared<PublicFreeOfferDirectory>(http);
    // The closure shares ownership of the directory, keeping it alive for as long as the store can
    // read. The clock is held by reference, which works because it is the process's shared one.
    // The previous snapshot is passed through to the fetch together with the stop token.
    WorkspaceFreeOffers::ReadDirectory read = [directory, &clock](const std::optional<PublicFreeOfferSnapshot>& previous,
                                                                  std::stop_token stop) {
        return directory->fetch(previous, clock, std::move(stop));
    };
    auto store = WorkspaceFreeOffers::create({.defaults = options.preferences,
                                              .runtime = runtime_,
                                              .clock = &clock,
                                              .readDirectory = std::move(read),
                                              .website = std::move(website),
                                              .locale = {}});
    // Qt lists these in order of preference, and the loop keeps that order.
    const QStringList languages = QLocale().uiLanguages();
    std::vector<std::string> preferred;
    for (const auto& language : languages) preferred.push_back(language.toStdString());
    controller_ = WorkspaceAI::create(
        {.defaults = options.preferences,
         .runtime = runtime_,
         .clock = &clock,
         .offers = std::move(store),
         .language = options.language,
         .preferredLanguages = std::move(preferred),
         .locale = {},
         .timeZone = {},
         // In the user's time locale, as the page writes its own dates, not
         // in the messages' locale an empty locale would take.
         .formatAlertDate =
             [timeLocale = platform::processTimeLocaleName()](OfferInstant instant, bool english) {
                 // The time locale was captured when the controller was made, so a later change of
                 // the process's locale does not reach these dates.
                 return userDateText(platform::wallTime(instant), userDateForm(english, timeLocale, "yMMMd"));
             },
         .allowsSystemNotifications = options.allowsSystemNotifications,
         .makeNotificationCenter =
             [this]() -> std::shared_ptr<platform::DesktopNotificationCenter> {
             // Made when this factory is called, not during construction. It captures this to
             // reach the executor, so it may be called only while the runtime lives.
             return std::make_shared<platform::FreedesktopNotificationCenter>(
                 platform::FreedesktopNotificationCenter::Options{}, executor_);
         },
         .credentialEditorActive = std::move(options.credentialEditorActive)});
}

PreviewAIRuntime::~PreviewAIRuntime() = default;

AIWorkspaceModel::Dependencies PreviewAIRuntime::dependencies(std::function<void()> back) {
    AIWorkspaceModel::Dependencies dependencies;
    dependencies.controller = controller_;
    dependencies.back = std::move(back);
    return dependencies;
}

void PreviewAIRuntime::start(std::function<bool()> reveal) {
    if (!controller_) return;
    // The reveal goes in before notifications start, so one that is acted on early already finds
    // it.
    controller_->setReveal(std::move(reveal));
    controller_->startNotifications();
}

} // namespace tessory::app
