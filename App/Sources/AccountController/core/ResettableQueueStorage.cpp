#include "AccountController/core/ResettableQueueStorage.hpp"

#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"

namespace tessory::app {

ResettableQueueStorage::ResettableQueueStorage(std::shared_ptr<foundation::AccountQueueSettingsDataStorage> store,
                                               std::function<void()> reset)
    : store_(std::move(store)), reset_(std::move(reset)) {}

template <class Call>
auto ResettableQueueStorage::watched(Call&& call) -> decltype(call()) {
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            refused_ = false;
        } else {
            auto result = call();
            refused_ = false;
            return result;
        }
    } catch (const foundation::AccountQueueGenerationStoreError& error) {
        refused_ = error.errorCase() == foundation::AccountQueueGenerationStoreError::Case::foreignRedoLog;
        throw;
    } catch (...) {
        refused_ = false;
        throw;
    }
}

std::optional<platform::Bytes> ResettableQueueStorage::read() {
    return watched([&] { return store_->read(); });
}

void ResettableQueueStorage::commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) {
    watched([&] { store_->commit(data, expecting); });
}

platform::Bytes ResettableQueueStorage::commitAndRead(const platform::Bytes& data,
                                                      const std::optional<platform::Bytes>& expecting) {
    return watched([&] { return store_->commitAndRead(data, expecting); });
}

void ResettableQueueStorage::reset() {
    reset_();
    refused_ = false;
}

} // namespace tessory::app
