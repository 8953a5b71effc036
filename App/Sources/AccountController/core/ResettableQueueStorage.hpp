#pragma once
// The account queue's storage as the controller holds it. Every call goes to
// the store; a refusal because the store holds an unfinished erasure recorded
// for another copy of it (its folder restored from a backup or copied from
// another disk) is remembered, as no read or write can succeed again until
// the user resets the store, which empties it. Any other outcome of a call
// forgets the refusal. Thread-safe.

#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kAccountQueueResetNotice = "账号队列已重置。";
inline constexpr std::string_view kAccountQueueResetFailedNotice = "账号队列未能重置，请稍后重试。";
// What the reset offered to the user does.
inline constexpr std::string_view kAccountQueueResetHelp =
    "账号队列留有另一份副本未完成的清理（例如从备份恢复之后），无法再读取；重置后账号队列从空开始，已保存的账号保持不变。";

class ResettableQueueStorage final : public foundation::AccountQueueSettingsDataStorage {
public:
    // `reset` empties the store behind `store`.
    ResettableQueueStorage(std::shared_ptr<foundation::AccountQueueSettingsDataStorage> store,
                           std::function<void()> reset);

    std::optional<platform::Bytes> read() override;
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) override;
    platform::Bytes commitAndRead(const platform::Bytes& data,
                                  const std::optional<platform::Bytes>& expecting) override;

    // The last call was refused for another copy's erasure.
    bool refusedForAnotherCopy() const noexcept { return refused_.load(); }
    // Empties the store and forgets the refusal; throws what the store's reset
    // throws (then nothing was removed and the refusal stays).
    void reset();

private:
    template <class Call>
    auto watched(Call&& call) -> decltype(call());

    std::shared_ptr<foundation::AccountQueueSettingsDataStorage> store_;
    std::function<void()> reset_;
    std::atomic<bool> refused_ = false;
};

} // namespace tessory::app
