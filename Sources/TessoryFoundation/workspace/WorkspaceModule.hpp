#pragma once
// The nine modules of the workspace, their order and the set the user has
// switched off. Pure values; any thread.
//
// - WorkspaceModule: the nine cases in case order; raw values are their names.
// - WorkspaceModuleSet: a set of modules (a bit set), iterated in case order.
// - WorkspaceModuleMap<T>: a map keyed by module, iterated in case order.
// - WorkspaceModuleOrder: a complete order (all nine once, `user` first) read
//   from any stored list; never fails.
// - WorkspaceModuleEnablement: the disabled managed modules (all but
//   `accounts`); its stored form is parsed strictly, and a malformed value
//   gives no value (the owner decides what that means).

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::foundation {

enum class WorkspaceModule : std::uint8_t { user, accounts, music, weather, notes, apps, files, clipboard, plugins };

inline constexpr std::size_t kWorkspaceModuleCount = 9;

constexpr std::size_t workspaceModuleIndex(WorkspaceModule module) noexcept {
    return static_cast<std::size_t>(module);
}

} // namespace tessory::foundation

namespace tessory::platform {
template <>
struct RawValueTable<foundation::WorkspaceModule> {
    static constexpr std::array<std::pair<foundation::WorkspaceModule, std::string_view>, 9> entries{{
        {foundation::WorkspaceModule::user, "user"},
        {foundation::WorkspaceModule::accounts, "accounts"},
        {foundation::WorkspaceModule::music, "music"},
        {foundation::WorkspaceModule::weather, "weather"},
        {foundation::WorkspaceModule::notes, "notes"},
        {foundation::WorkspaceModule::apps, "apps"},
        {foundation::WorkspaceModule::files, "files"},
        {foundation::WorkspaceModule::clipboard, "clipboard"},
        {foundation::WorkspaceModule::plugins, "plugins"},
    }};
};
} // namespace tessory::platform

namespace tessory::foundation {

std::string_view workspaceModuleRaw(WorkspaceModule module) noexcept;
// Exactly the nine raw values, case-sensitively.
std::optional<WorkspaceModule> workspaceModuleFromRaw(std::string_view raw) noexcept;
const std::array<WorkspaceModule, kWorkspaceModuleCount>& allWorkspaceModules() noexcept;

class WorkspaceModuleSet {
public:
    constexpr WorkspaceModuleSet() noexcept = default;
    constexpr WorkspaceModuleSet(std::initializer_list<WorkspaceModule> modules) noexcept {
        for (auto module : modules) insert(module);
    }
    static constexpr WorkspaceModuleSet all() noexcept { return fromBits((1u << kWorkspaceModuleCount) - 1); }
    static constexpr WorkspaceModuleSet fromBits(std::uint16_t bits) noexcept {
        WorkspaceModuleSet set;
        set.bits_ = static_cast<std::uint16_t>(bits & ((1u << kWorkspaceModuleCount) - 1));
        return set;
    }

    constexpr bool contains(WorkspaceModule module) const noexcept { return (bits_ >> workspaceModuleIndex(module)) & 1u; }
    constexpr void insert(WorkspaceModule module) noexcept { bits_ |= static_cast<std::uint16_t>(1u << workspaceModuleIndex(module)); }
    constexpr void erase(WorkspaceModule module) noexcept { bits_ &= static_cast<std::uint16_t>(~(1u << workspaceModuleIndex(module))); }
    constexpr std::size_t size() const noexcept { return static_cast<std::size_t>(std::popcount(bits_)); }
    constexpr bool empty() const noexcept { return bits_ == 0; }
    constexpr std::uint16_t bits() const noexcept { return bits_; }
    constexpr WorkspaceModuleSet intersecting(WorkspaceModuleSet other) const noexcept { return fromBits(bits_ & other.bits_); }
    constexpr WorkspaceModuleSet subtracting(WorkspaceModuleSet other) const noexcept {
        return fromBits(static_cast<std::uint16_t>(bits_ & ~other.bits_));
    }
    // The members in case order.
    std::vector<WorkspaceModule> members() const;

    friend constexpr bool operator==(WorkspaceModuleSet, WorkspaceModuleSet) = default;

private:
    std::uint16_t bits_ = 0;
};

// A dictionary keyed by module; equality is dictionary equality.
template <class T>
class WorkspaceModuleMap {
public:
    const T* find(WorkspaceModule module) const noexcept {
        const auto& slot = slots_[workspaceModuleIndex(module)];
        return slot ? &*slot : nullptr;
    }
    T* find(WorkspaceModule module) noexcept {
        auto& slot = slots_[workspaceModuleIndex(module)];
        return slot ? &*slot : nullptr;
    }
    bool contains(WorkspaceModule module) const noexcept { return slots_[workspaceModuleIndex(module)].has_value(); }
    void set(WorkspaceModule module, T value) { slots_[workspaceModuleIndex(module)] = std::move(value); }
    void erase(WorkspaceModule module) noexcept { slots_[workspaceModuleIndex(module)].reset(); }
    void clear() noexcept {
        for (auto& slot : slots_) slot.reset();
    }
    WorkspaceModuleSet keys() const noexcept {
        WorkspaceModuleSet set;
        for (std::size_t index = 0; index < kWorkspaceModuleCount; ++index)
            if (slots_[index]) set.insert(static_cast<WorkspaceModule>(index));
        return set;
    }
    std::size_t size() const noexcept { return keys().size(); }
    bool empty() const noexcept { return keys().empty(); }

    friend bool operator==(const WorkspaceModuleMap&, const WorkspaceModuleMap&) = default;

private:
    std::array<std::optional<T>, kWorkspaceModuleCount> slots_{};
};

class WorkspaceModuleOrder {
public:
    // The default order: user, weather, music, files, clipboard, apps, plugins, accounts, notes.
    static const std::vector<WorkspaceModule>& defaultModules();

    // Absent: the default order. Otherwise the known modules of the list, first
    // occurrence each, then the missing ones in case order, `user` moved first.
    explicit WorkspaceModuleOrder(const std::optional<std::vector<std::string>>& identifiers = std::nullopt);

    // Moves `module` onto `target`: forward lands after it, backward before
    // it, never ahead of `user`; `user` itself never moves.
    WorkspaceModuleOrder moving(WorkspaceModule module, WorkspaceModule target) const;
    // Without apps, and without plugins when accounts is present.
    static WorkspaceModuleSet unifiedChatGPTBoard(WorkspaceModuleSet enabled) noexcept;

    std::vector<std::string> rawValues() const;

    std::vector<WorkspaceModule> modules;

    friend bool operator==(const WorkspaceModuleOrder&, const WorkspaceModuleOrder&) = default;
};

class WorkspaceModuleEnablement {
public:
    static constexpr std::string_view preferenceKey = "workspaceModulesDisabled.v1";
    // Every module except `accounts`.
    static constexpr WorkspaceModuleSet managedModules() noexcept {
        auto set = WorkspaceModuleSet::all();
        set.erase(WorkspaceModule::accounts);
        return set;
    }

    explicit WorkspaceModuleEnablement(WorkspaceModuleSet disabled = {}) noexcept
        : disabled_(disabled.intersecting(managedModules())) {}
    // Absent: nothing disabled. Fails (nullopt) for anything but an array of at
    // most eight distinct texts that each name a managed module.
    static std::optional<WorkspaceModuleEnablement> fromStoredValue(const std::optional<platform::UserDefaultsValue>& value);

    WorkspaceModuleSet disabled() const noexcept { return disabled_; }
    WorkspaceModuleSet enabled() const noexcept { return managedModules().subtracting(disabled_); }
    // Raw values of the disabled modules in case order.
    std::vector<std::string> storedValue() const;
    WorkspaceModuleEnablement setting(WorkspaceModule module, bool enabled) const noexcept;

    friend bool operator==(const WorkspaceModuleEnablement&, const WorkspaceModuleEnablement&) = default;

private:
    WorkspaceModuleSet disabled_;
};

} // namespace tessory::foundation
