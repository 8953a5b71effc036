/*
 * Keeps the pinned list in memory in step with its stored bytes and launches entries from it. Each
 * edit builds a changed copy of apps_ and hands it to persist, which replaces apps_ only after the
 * write has been read back, so a failed edit leaves the shown list as it was. adoptedStorage_
 * holds the bytes last read or written and is what persist compares with before it overwrites
 * anything. Errors are turned into state_ by failWith, and publish then tells the listener.
 * Opening validates the pin first and lets go of the controller while the launch runs.
 */
#include "NativeModules/pinned/WorkspacePinnedAppsController.hpp"

#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::app {
namespace {

constexpr const char* kTypeMismatchText = "常用 App 配置类型异常，原记录已保留。";
constexpr const char* kReloadFailedText = "无法读取常用 App 列表，原记录已保留。请修复后重新读取。";
constexpr const char* kNeedsReloadText = "常用 App 列表需要重新读取，原记录已保留。";
constexpr const char* kSaveFailedText = "常用 App 列表保存失败。";
// The 32 is written out in the text, so it has to change together with kMaximumApps.
constexpr const char* kLimitText = "最多可添加 32 个常用 App。";
constexpr const char* kIdentityChangedOnAddText = "App 身份已变化，请刷新列表后重新选择。";
constexpr const char* kIdentityChangedOnOpenText = "App 身份发生变化，请移除后重新添加。";
constexpr const char* kAlreadyPinnedText = "此 App 已在列表中。";
constexpr const char* kReferenceFailedText = "无法为此 App 创建启动记录，请确认它仍可访问后重试。";
constexpr const char* kOpenCancelledText = "打开操作已取消；已发出的启动请求可能仍会完成。";

// Pins are looked up by id in remove, move and open, so a repeated id would be ambiguous: remove
// would erase both records. An empty list passes.
bool hasUniqueIDs(const std::vector<WorkspacePinnedApp>& apps) {
    std::set<platform::Uuid> seen;
    for (const auto& app : apps) {
        if (!seen.insert(app.id).second) return false;
    }
    return true;
}

} // namespace

std::shared_ptr<WorkspacePinnedAppsController> WorkspacePinnedAppsController::create(
    platform::UserDefaults& preferences, std::shared_ptr<WorkspaceAppOpening> opener,
    WorkspaceDesktopEnvironment environment) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<WorkspacePinnedAppsController> controller(
        new WorkspacePinnedAppsController(preferences, std::move(opener), std::move(environment)));
    // No listener can be set yet, so the caller reads the outcome of this first load from state().
    controller->reloadConfiguration();
    return controller;
}

WorkspacePinnedAppsController::WorkspacePinnedAppsController(platform::UserDefaults& preferences,
                                                             std::shared_ptr<WorkspaceAppOpening> opener,
                                                             WorkspaceDesktopEnvironment environment)
    : preferences_(preferences), opener_(std::move(opener)), environment_(std::move(environment)) {}

void WorkspacePinnedAppsController::publish() const {
    if (onChange_) onChange_();
}

// Nothing stored gives nullopt, which is a normal first start. A value of another type is left in
// place, and the recovery flag is set before the throw so that later saves are refused too.
std::optional<platform::Bytes> WorkspacePinnedAppsController::storedConfiguration() {
    const auto value = preferences_.object(kWorkspacePinnedAppsKey);
    if (!value) return std::nullopt;
    if (const auto* bytes = value->asData()) return *bytes;
    configurationNeedsRecovery_ = true;
    throw WorkspaceNativeError(kTypeMismatchText);
}

// Everything is read and checked in locals before a member changes, so a failed reload keeps the
// previous apps_ and adoptedStorage_. Success is the only place where the recovery flag is
// cleared. An absent value yields an empty list with adoptedStorage_ empty, which makes
// needsDefaultApps() true.
void WorkspacePinnedAppsController::reloadConfiguration() {
    try {
        const auto stored = storedConfiguration();
        std::vector<WorkspacePinnedApp> apps;
        if (stored) apps = decodeWorkspacePinnedApps(*stored);
        // Rejects the whole list and does not trim it: a later save of a shortened list would lose
        // the stored rest.
        if (apps.size() > kMaximumApps || !hasUniqueIDs(apps)) throw WorkspaceNativeError(kReloadFailedText);
        apps_ = std::move(apps);
        adoptedStorage_ = stored;
        configurationNeedsRecovery_ = false;
        state_ = WorkspaceNativeState::idle();
    } catch (const std::exception&) {
        configurationNeedsRecovery_ = true;
        state_ = WorkspaceNativeState::failed(kReloadFailedText);
    }
    publish();
}

// The one path that writes the list. Callers pass the complete new list and catch what is thrown;
// apps_, adoptedStorage_ and the ready state are set only at the end, after the check of the
// read-back.
void WorkspacePinnedAppsController::persist(const std::vector<WorkspacePinnedApp>& apps) {
    const auto stored = storedConfiguration();
    // Two absent values compare equal, so the first save goes through. A value that appeared,
    // changed or vanished since the last adoption differs and blocks this save and later ones
    // until a reload succeeds.
    if (configurationNeedsRecovery_ || stored != adoptedStorage_) {
        configurationNeedsRecovery_ = true;
        throw WorkspaceNativeError(kNeedsReloadText);
    }
    const platform::Bytes bytes = encodeWorkspacePinnedApps(apps);
    preferences_.set(kWorkspacePinnedAppsKey, platform::UserDefaultsValue::data(bytes));
    // Read back from the disk: a write still pending in memory would read
    // back as itself.
    const bool flushed = preferences_.synchronize();
    const auto readBack = preferences_.data(kWorkspacePinnedAppsKey);
    if (!flushed || !readBack || *readBack != bytes) throw WorkspaceNativeError(kSaveFailedText);
    adoptedStorage_ = bytes;
    apps_ = apps;
    state_ = WorkspaceNativeState::ready();
}

WorkspaceDesktopApplication WorkspacePinnedAppsController::validatedBundle(const std::filesystem::path& path) const {
    return validatedDesktopApplication(path, environment_);
}

// The identifier comes from callers that have already matched it against the application's
// desktopFileID. Each record gets a fresh random id, so an application removed and added again is
// a new pin. Returns nothing when no reference can be made.
std::optional<WorkspacePinnedApp> WorkspacePinnedAppsController::record(const WorkspaceDesktopApplication& application,
                                                                        const std::string& identifier) const {
    auto reference = makeWorkspaceApplicationReference(application);
    if (!reference) return std::nullopt;
    return WorkspacePinnedApp{.id = platform::Uuid::random(),
                              .name = application.name,
                              .bundleIdentifier = identifier,
                              .bookmark = std::move(*reference)};
}

// Expects a captured exception, since rethrowing a null pointer is undefined. A
// WorkspaceNativeError shows its own text; anything else shows the fallback chosen by the caller.
// It does not publish, so the caller must do that afterwards.
void WorkspacePinnedAppsController::failWith(std::exception_ptr error, const char* fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const WorkspaceNativeError& native) {
        state_ = WorkspaceNativeState::failed(native.text());
    } catch (...) {
        state_ = WorkspaceNativeState::failed(fallback);
    }
}

// More than a query: a refusal sets the failed state and publishes it, which is why add returns at
// once without publishing again. With 31 pins it returns true, with 32 false.
bool WorkspacePinnedAppsController::canAddApp() {
    if (configurationNeedsRecovery_) {
        state_ = WorkspaceNativeState::failed(kNeedsReloadText);
        publish();
        return false;
    }
    if (apps_.size() < kMaximumApps) return true;
    state_ = WorkspaceNativeState::failed(kLimitText);
    publish();
    return false;
}

void WorkspacePinnedAppsController::add(const std::filesystem::path& url, const std::string& expectedIdentifier) {
    if (!canAddApp()) return;
    try {
        // A path through a link is refused: the user picks the real entry.
        std::error_code error;
        // canonical needs an existing path and also resolves "." and "..", so a relative or
        // unnormalised path differs from its result and is refused as well. The error_code
        // overload reports failure without throwing.
        const auto resolved = std::filesystem::canonical(url, error);
        if (error || resolved != url) throw WorkspaceNativeError(kWorkspaceNoRunnableAppText);
        const auto application = validatedBundle(url);
        // The entry may have changed since it was listed, so the id must match exactly, case
        // included. The duplicate test below ignores case: "Foo.desktop" counts as pinned when
        // "foo.desktop" is.
        if (application.desktopFileID != expectedIdentifier) throw WorkspaceNativeError(kIdentityChangedOnAddText);
        const std::string folded = platform::lowercased(expectedIdentifier);
        const bool pinned = std::any_of(apps_.begin(), apps_.end(), [&folded](const WorkspacePinnedApp& app) {
            return platform::lowercased(app.bundleIdentifier) == folded;
        });
        if (pinned) throw WorkspaceNativeError(kAlreadyPinnedText);
        auto pin = record(application, expectedIdentifier);
        if (!pin) throw WorkspaceNativeError(kReferenceFailedText);
        auto next = apps_;
        next.push_back(std::move(*pin));
        persist(next);
    } catch (...) {
        failWith(std::current_exception(), kSaveFailedText);
    }
    publish();
}

// Fills the list only when none is stored. Candidates are taken in order, and one that cannot be
// used is skipped without an error, so a partly usable set still gives a list.
void WorkspacePinnedAppsController::seedDefaultApps(const std::vector<SeedCandidate>& candidates) {
    if (!needsDefaultApps()) return;
    try {
        // needsDefaultApps() knows only what was last adopted, so the store is asked again before
        // defaults are built.
        if (storedConfiguration()) {
            reloadConfiguration(); // another writer stored a list meanwhile
            return;
        }
    } catch (...) {
        failWith(std::current_exception(), kTypeMismatchText);
        publish();
        return;
    }
    std::vector<WorkspacePinnedApp> collected;
    std::set<std::string> identifiers;
    for (const auto& candidate : candidates) {
        // Counts accepted pins, not candidates tried: if the first two of eight fail, the other
        // six can still fill the list.
        if (collected.size() == kMaximumSeededApps) break;
        std::string folded;
        try {
            folded = platform::lowercased(candidate.identifier);
        } catch (const std::exception&) {
            continue;
        }
        if (identifiers.contains(folded)) continue;
        try {
            const auto application = validatedBundle(candidate.url);
            if (application.desktopFileID != candidate.identifier) continue;
            auto pin = record(application, candidate.identifier);
            if (!pin) continue;
            collected.push_back(std::move(*pin));
            // Recorded only after success, so a later candidate with the same identifier gets its
            // turn when an earlier one failed.
            identifiers.insert(folded);
        } catch (const std::exception&) {
            continue;
        }
    }
    // Nothing is saved for an empty result, so needsDefaultApps() stays true and a later call can
    // try again.
    if (collected.empty()) return;
    try {
        persist(collected);
    } catch (...) {
        failWith(std::current_exception(), kSaveFailedText);
    }
    publish();
}

void WorkspacePinnedAppsController::reportFailure(std::string text) {
    state_ = WorkspaceNativeState::failed(std::move(text));
    publish();
}

// Ignored while the pin is being opened. Removing the last pin stores an empty array, not an
// absent value, so the defaults are not seeded again. An unknown id leaves the list equal but
// still saves it.
void WorkspacePinnedAppsController::remove(platform::Uuid id) {
    if (openingIDs_.contains(id)) return;
    auto next = apps_;
    std::erase_if(next, [&id](const WorkspacePinnedApp& app) { return app.id == id; });
    try {
        persist(next);
    } catch (...) {
        failWith(std::current_exception(), kSaveFailedText);
    }
    publish();
}

// The destination is the index the pin has afterwards, counted with the pin already taken out.
// Moving A to 2 in A B C D erases it to B C D, then inserts before D, giving B C A D. An unknown
// id or an index outside the list does nothing.
void WorkspacePinnedAppsController::move(platform::Uuid id, long long destination) {
    const auto found = std::find_if(apps_.begin(), apps_.end(), [&id](const WorkspacePinnedApp& app) { return app.id == id; });
    if (found == apps_.end()) return;
    if (destination < 0 || static_cast<unsigned long long>(destination) >= apps_.size()) return;
    auto next = apps_;
    const auto index = static_cast<std::size_t>(found - apps_.begin());
    WorkspacePinnedApp moving = next[index];
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    next.insert(next.begin() + static_cast<std::ptrdiff_t>(destination), std::move(moving));
    try {
        persist(next);
    } catch (...) {
        failWith(std::current_exception(), kSaveFailedText);
    }
    publish();
}

// Passes a weak pointer in place of this, so a task that has not finished does not keep the
// controller alive.
platform::Task<> WorkspacePinnedAppsController::open(platform::Uuid id) { return openPinned(weak_from_this(), id); }

platform::Task<> WorkspacePinnedAppsController::openPinned(std::weak_ptr<WorkspacePinnedAppsController> weakSelf,
                                                           platform::Uuid id) {
    auto self = weakSelf.lock();
    // A second open of the same id while the first is running ends here, so one pin is launched
    // once at a time.
    if (!self || self->openingIDs_.contains(id)) co_return;
    const auto found =
        std::find_if(self->apps_.begin(), self->apps_.end(), [&id](const WorkspacePinnedApp& app) { return app.id == id; });
    if (found == self->apps_.end()) co_return;
    // A copy, because a save replaces apps_ and would leave the iterator dangling.
    const WorkspacePinnedApp pin = *found;
    self->openingIDs_.insert(id);
    self->publish();

    std::exception_ptr failure;
    bool cancelled = false;
    std::optional<WorkspaceDesktopApplication> application;
    try {
        if (co_await platform::isCancelled()) throw platform::CancellationError();
        const auto resolved = resolveWorkspaceApplicationReference(pin.bookmark);
        application = self->validatedBundle(resolved.path);
        if (application->desktopFileID != pin.bundleIdentifier) throw WorkspaceNativeError(kIdentityChangedOnOpenText);
        const auto still =
            std::find_if(self->apps_.begin(), self->apps_.end(), [&id](const WorkspacePinnedApp& app) { return app.id == id; });
        // A stale reference is renewed from the application just validated and saved before the
        // launch; if that fails, the throw prevents the launch. The pin is looked up again so that
        // one no longer listed is not written back.
        if (resolved.stale && still != self->apps_.end()) {
            auto renewed = makeWorkspaceApplicationReference(*application);
            if (!renewed) throw WorkspaceNativeError(kReferenceFailedText);
            auto next = self->apps_;
            next[static_cast<std::size_t>(still - self->apps_.begin())].bookmark = std::move(*renewed);
            self->persist(next);
        }
        if (co_await platform::isCancelled()) throw platform::CancellationError();
    } catch (const platform::CancellationError&) {
        // Caught apart from other errors, because a cancellation ends in the unavailable state and
        // not in the failed one.
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!cancelled && !failure) {
        // Not held across the launch: the panel may go away meanwhile.
        auto opener = self->opener_;
        self.reset();
        try {
            co_await opener->open(std::move(*application));
        } catch (const platform::CancellationError&) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // With the controller gone there is no state left to report to, so the result of the
        // launch is dropped.
        self = weakSelf.lock();
        if (!self) co_return;
    }

    if (cancelled) {
        self->state_ = WorkspaceNativeState::unavailable(kOpenCancelledText);
    } else if (failure) {
        // A program that would not start reads as an entry that cannot run.
        self->failWith(failure, kWorkspaceNoRunnableAppText);
    } else {
        self->state_ = WorkspaceNativeState::ready();
    }
    // Reached after success, failure and cancellation alike; an id left in the set would block
    // open and remove for that pin.
    self->openingIDs_.erase(id);
    self->publish();
}

} // namespace tessory::app
