/*
 * Converts modules to and from their stored names, and repairs or rejects stored lists. The two
 * readers differ: WorkspaceModuleOrder drops bad entries and fills gaps so that it ends with a
 * full order, while WorkspaceModuleEnablement refuses the whole value on one bad entry. Both go
 * through workspaceModuleFromRaw to read and workspaceModuleRaw to write, and allWorkspaceModules
 * supplies the case order used for filling and listing.
 */
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <algorithm>

namespace tessory::foundation {

std::string_view workspaceModuleRaw(WorkspaceModule module) noexcept { return platform::toRaw(module); }

std::optional<WorkspaceModule> workspaceModuleFromRaw(std::string_view raw) noexcept {
    return platform::fromRaw<WorkspaceModule>(raw);
}

const std::array<WorkspaceModule, kWorkspaceModuleCount>& allWorkspaceModules() noexcept {
    static constexpr std::array<WorkspaceModule, kWorkspaceModuleCount> modules{
        WorkspaceModule::user,  WorkspaceModule::accounts, WorkspaceModule::music,
        WorkspaceModule::weather, WorkspaceModule::notes, WorkspaceModule::apps,
        WorkspaceModule::files, WorkspaceModule::clipboard, WorkspaceModule::plugins};
    return modules;
}

// Walks the fixed case order, so the result doesn't depend on the order of insertion.
std::vector<WorkspaceModule> WorkspaceModuleSet::members() const {
    std::vector<WorkspaceModule> result;
    result.reserve(size());
    for (auto module : allWorkspaceModules())
        if (contains(module)) result.push_back(module);
    return result;
}

const std::vector<WorkspaceModule>& WorkspaceModuleOrder::defaultModules() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid.
    static const std::vector<WorkspaceModule> modules{
        WorkspaceModule::user,      WorkspaceModule::weather, WorkspaceModule::music,
        WorkspaceModule::files,     WorkspaceModule::clipboard, WorkspaceModule::apps,
        WorkspaceModule::plugins,   WorkspaceModule::accounts, WorkspaceModule::notes};
    return modules;
}

WorkspaceModuleOrder::WorkspaceModuleOrder(const std::optional<std::vector<std::string>>& identifiers) {
    if (!identifiers) {
        modules = defaultModules();
        return;
    }
    WorkspaceModuleSet taken;
    modules.reserve(kWorkspaceModuleCount);
    for (const auto& identifier : *identifiers) {
        const auto module = workspaceModuleFromRaw(identifier);
        // Unknown names and repeats are skipped, which lets the first occurrence set the position.
        if (!module || taken.contains(*module)) continue;
        taken.insert(*module);
        modules.push_back(*module);
    }
    // Filling the gaps also guarantees that the search for user below succeeds.
    for (auto module : allWorkspaceModules())
        if (!taken.contains(module)) modules.push_back(module);
    const auto user = std::find(modules.begin(), modules.end(), WorkspaceModule::user);
    // Rotation keeps the relative order of the modules that stood before user: notes, music, user
    // becomes user, notes, music.
    std::rotate(modules.begin(), user, user + 1);
}

WorkspaceModuleOrder WorkspaceModuleOrder::moving(WorkspaceModule module, WorkspaceModule target) const {
    if (module == WorkspaceModule::user) return *this;
    const auto source = std::find(modules.begin(), modules.end(), module);
    const auto destination = std::find(modules.begin(), modules.end(), target);
    if (source == modules.end() || destination == modules.end() || source == destination) return *this;
    // The index is taken before the erase, which shifts later modules down by one. In user,
    // weather, music, files, moving weather onto files inserts at 3 and lands after files; moving
    // files onto weather inserts at 1 and lands before it.
    const auto targetIndex = static_cast<std::size_t>(destination - modules.begin());
    WorkspaceModuleOrder result = *this;
    result.modules.erase(result.modules.begin() + (source - modules.begin()));
    // Index 0 belongs to user, so a drop onto user lands right behind it.
    const std::size_t insertAt = targetIndex > 1 ? targetIndex : 1;
    result.modules.insert(result.modules.begin() + static_cast<std::ptrdiff_t>(std::min(insertAt, result.modules.size())),
                          module);
    return result;
}

WorkspaceModuleSet WorkspaceModuleOrder::unifiedChatGPTBoard(WorkspaceModuleSet enabled) noexcept {
    enabled.erase(WorkspaceModule::apps);
    if (enabled.contains(WorkspaceModule::accounts)) enabled.erase(WorkspaceModule::plugins);
    return enabled;
}

std::vector<std::string> WorkspaceModuleOrder::rawValues() const {
    std::vector<std::string> raw;
    raw.reserve(modules.size());
    for (auto module : modules) raw.emplace_back(workspaceModuleRaw(module));
    return raw;
}

std::optional<WorkspaceModuleEnablement>
WorkspaceModuleEnablement::fromStoredValue(const std::optional<platform::UserDefaultsValue>& value) {
    if (!value) return WorkspaceModuleEnablement();
    const auto texts = value->asStringArray();
    if (!texts) return std::nullopt;
    // Checked before the pairwise comparison below, which therefore sees at most eight texts.
    if (texts->size() > managedModules().size()) return std::nullopt;
    for (std::size_t index = 0; index < texts->size(); ++index)
        for (std::size_t earlier = 0; earlier < index; ++earlier)
            if ((*texts)[earlier] == (*texts)[index]) return std::nullopt;
    WorkspaceModuleSet disabled;
    for (const auto& text : *texts) {
        const auto module = workspaceModuleFromRaw(text);
        if (!module) return std::nullopt;
        disabled.insert(*module);
    }
    // The constructor would silently mask out accounts, so it has to be refused here. The
    // dereference holds because the loop above has already parsed every text.
    for (const auto& text : *texts)
        if (!managedModules().contains(*workspaceModuleFromRaw(text))) return std::nullopt;
    return WorkspaceModuleEnablement(disabled);
}

std::vector<std::string> WorkspaceModuleEnablement::storedValue() const {
    std::vector<std::string> raw;
    for (auto module : disabled_.members()) raw.emplace_back(workspaceModuleRaw(module));
    return raw;
}

// Returns a changed copy. Disabling accounts has no effect, since the constructor keeps managed
// modules only.
WorkspaceModuleEnablement WorkspaceModuleEnablement::setting(WorkspaceModule module, bool enabled) const noexcept {
    auto disabled = disabled_;
    if (enabled)
        disabled.erase(module);
    else
        disabled.insert(module);
    return WorkspaceModuleEnablement(disabled);
}

} // namespace tessory::foundation
