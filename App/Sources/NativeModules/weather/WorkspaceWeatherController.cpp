#include "NativeModules/weather/WorkspaceWeatherController.hpp"

#include "NativeModules/common/WorkspaceCancellation.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {
namespace {

constexpr const char* kWeatherControllerService = "天气";
constexpr const char* kNoCityText = "请先手动选择城市。";
constexpr const char* kWeatherControllerInvalidCityText = "城市名称或坐标无效。";
constexpr const char* kOtherCityText = "天气来源返回了不同城市。";


platform::Task<> nothingToDoWeatherController() { co_return; }

} // namespace

std::shared_ptr<WorkspaceWeatherController> WorkspaceWeatherController::create(
    std::shared_ptr<WorkspaceWeatherProviding> provider, platform::UserDefaults* preferences,
    std::function<platform::WallTime()> now, const platform::TaskRuntime& runtime) {
    return std::shared_ptr<WorkspaceWeatherController>(
        new WorkspaceWeatherController(std::move(provider), preferences, std::move(now), runtime));
}

WorkspaceWeatherController::WorkspaceWeatherController(std::shared_ptr<WorkspaceWeatherProviding> provider,
                                                       platform::UserDefaults* preferences,
                                                       std::function<platform::WallTime()> now,
                                                       const platform::TaskRuntime& runtime)
    : provider_(std::move(provider)), preferences_(preferences), now_(std::move(now)), runtime_(runtime) {
    if (preferences_ == nullptr) return;
    const auto stored = preferences_->data(kWorkspaceWeatherCityKey);
    if (!stored) return;
    try {
        auto city = decodeWorkspaceWeatherCity(*stored);
        if (city.isValid()) city_ = std::move(city);
    } catch (const std::exception&) {
        // Unreadable: ignored and left in place; the next choice replaces it.
    }
}

void WorkspaceWeatherController::publish() const {
    if (onChange_) onChange_();
}

void WorkspaceWeatherController::dropAgedSnapshot() {
    if (snapshot_ && now_() - snapshot_->fetchedAt > kLongestKeptAge) snapshot_.reset();
}

platform::Task<> WorkspaceWeatherController::prepare() {
    if (!city_) return nothingToDoWeatherController();
    return refreshTask(weak_from_this(), false);
}

platform::Task<> WorkspaceWeatherController::refresh(bool force) { return refreshTask(weak_from_this(), force); }

platform::Task<> WorkspaceWeatherController::refreshTask(Weak weakSelf, bool force) {
    auto self = weakSelf.lock();
    if (!self) co_return;
    if (self->operation_) {
        if (force && !self->requestedRefreshInFlight_) {
            self->requestedRefreshInFlight_ = true;
            self->publish();
        }
        co_return;
    }
    if (!self->city_) {
        self->state_ = WorkspaceNativeState::unavailable(kNoCityText);
        self->publish();
        co_return;
    }
    if (!force && self->snapshot_ && self->snapshot_->city == *self->city_ && self->now_() < self->snapshot_->expiresAt) {
        self->isStale_ = false;
        self->state_ = WorkspaceNativeState::ready();
        self->publish();
        co_return;
    }
    const auto generation = platform::Uuid::random();
    self->generation_ = generation;
    const WorkspaceWeatherCity requested = *self->city_;
    auto operation = platform::spawnChild(self->runtime_, self->provider_->fetch(requested));
    self->operation_ = operation;
    if (force) self->requestedRefreshInFlight_ = true;
    self->dropAgedSnapshot();
    if (!self->snapshot_) self->state_ = WorkspaceNativeState::loading();
    self->publish();
    self.reset();

    std::optional<WorkspaceWeatherSnapshot> result;
    std::exception_ptr failure;
    try {
        result = co_await operation.value();
        if (co_await platform::isCancelled()) throw platform::CancellationError();
    } catch (...) {
        result.reset();
        failure = std::current_exception();
    }
    self = weakSelf.lock();
    if (!self || self->generation_ != generation) co_return;
    if (result && !(result->city == requested)) {
        result.reset();
        failure = std::make_exception_ptr(WorkspaceNativeError(kOtherCityText));
    }
    if (result) {
        self->snapshot_ = std::move(*result);
        self->isStale_ = self->now_() >= self->snapshot_->expiresAt;
        self->state_ = WorkspaceNativeState::ready();
    } else {
        self->dropAgedSnapshot();
        self->isStale_ = self->snapshot_.has_value();
        self->state_ = isCancellation(failure) ? WorkspaceNativeState::idle()
                                               : WorkspaceNativeState::failed(workspaceServiceMessage(failure, kWeatherControllerService));
    }
    self->operation_.reset();
    self->requestedRefreshInFlight_ = false;
    self->publish();
}

platform::Task<> WorkspaceWeatherController::selectCity(WorkspaceWeatherCity city) {
    return selectTask(weak_from_this(), std::move(city));
}

platform::Task<> WorkspaceWeatherController::selectTask(Weak weakSelf, WorkspaceWeatherCity city) {
    auto self = weakSelf.lock();
    if (!self) co_return;
    if (!city.isValid()) {
        self->state_ = WorkspaceNativeState::unavailable(kWeatherControllerInvalidCityText);
        self->publish();
        co_return;
    }
    self->cancelQuietly();
    self->city_ = city;
    self->snapshot_.reset();
    self->isStale_ = false;
    if (self->preferences_ != nullptr) {
        try {
            self->preferences_->set(kWorkspaceWeatherCityKey, platform::UserDefaultsValue::data(encodeWorkspaceWeatherCity(city)));
        } catch (const std::exception&) {
            // An unencodable city is not stored; the choice still holds for now.
        }
    }
    self->publish();
    self.reset();
    co_await refreshTask(weakSelf, false);
}

void WorkspaceWeatherController::cancelQuietly() {
    generation_ = platform::Uuid::random();
    if (operation_) {
        operation_->cancel();
        operation_.reset();
    }
    requestedRefreshInFlight_ = false;
    if (state_.isLoading()) state_ = WorkspaceNativeState::idle();
}

void WorkspaceWeatherController::cancel() {
    cancelQuietly();
    publish();
}

} // namespace tessory::app
