// Arbitrary stored values for the workspace's module order and disabled set.
// The first byte picks the stored type; the rest are texts split at NUL bytes.
// Any value must read without failing: the order always becomes nine modules
// once each with user first; an unreadable arrangement value is kept and
// refused, never overwritten; a readable disabled set reads back as written.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"
#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using tessory::platform::UserDefaultsValue;

// In-memory preference store that counts calls to set and remove, so a write that puts back the
// same value still shows. Entries placed directly in values are not counted.
class Store final : public tessory::app::WorkspacePreferenceStore {
public:
    std::optional<UserDefaultsValue> object(std::string_view key) const override {
        const auto found = values.find(std::string(key));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void set(std::string_view key, UserDefaultsValue value) override {
        ++writes;
        values.insert_or_assign(std::string(key), std::move(value));
    }
    void remove(std::string_view key) override {
        ++writes;
        values.erase(std::string(key));
    }
    std::map<std::string, UserDefaultsValue> values;
    int writes = 0;
};

// The result starts with one empty text, so it is never empty and list.front() is valid even when
// no bytes follow the type byte. Neighbouring NULs give empty texts: the bytes a, NUL, NUL, b
// become "a", "" and "b".
std::vector<std::string> texts(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> result(1);
    for (std::size_t index = 0; index < size; ++index) {
        if (data[index] == 0)
            result.emplace_back();
        else
            result.back().push_back(static_cast<char>(data[index]));
    }
    return result;
}

void checkOrder(const tessory::foundation::WorkspaceModuleOrder& order) {
    using tessory::foundation::WorkspaceModule;
    // The size is tested first, so front() is never called on an empty list. Together with the set
    // comparison below, it rules out duplicates: a module repeated among nine entries would leave
    // another one missing from the set.
    if (order.modules.size() != 9 || order.modules.front() != WorkspaceModule::user) std::abort();
    tessory::foundation::WorkspaceModuleSet seen;
    for (auto module : order.modules) seen.insert(module);
    if (seen != tessory::foundation::WorkspaceModuleSet::all()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::foundation;
    if (size == 0) return 0;
    const auto list = texts(data + 1, size - 1);
    std::optional<UserDefaultsValue> stored;
    // The remainder picks the type, so 7 stores a plain string; case 0 leaves the value absent.
    switch (data[0] % 5) {
    case 0:
        break;
    case 1:
        stored = UserDefaultsValue::stringArray(list);
        break;
    case 2:
        stored = UserDefaultsValue::string(list.front());
        break;
    case 3: {
        UserDefaultsValue::Array mixed;
        // Texts of odd length stay strings and the others become their length, so "abc" and "de"
        // give "abc" and 2. When all lengths are odd, the array holds only strings.
        for (const auto& text : list)
            mixed.push_back(text.size() % 2 ? UserDefaultsValue::string(text)
                                            : UserDefaultsValue::integer(static_cast<std::int64_t>(text.size())));
        stored = UserDefaultsValue::array(std::move(mixed));
        break;
    }
    default:
        stored = UserDefaultsValue::integer(static_cast<std::int64_t>(size));
    }

    checkOrder(WorkspaceModuleOrder(stored ? stored->asStringArray() : std::nullopt));

    if (const auto enablement = WorkspaceModuleEnablement::fromStoredValue(stored)) {
        // Whatever the stored list names, accounts must never end up disabled.
        if (enablement->disabled().contains(WorkspaceModule::accounts)) std::abort();
        const auto back = WorkspaceModuleEnablement::fromStoredValue(UserDefaultsValue::stringArray(enablement->storedValue()));
        if (!back || !(*back == *enablement)) std::abort();
    }

    Store store;
    // Placed straight into the map, so writes is still 0 when the arrangement is created over the
    // store.
    if (stored) store.values.insert_or_assign(std::string(tessory::app::WorkspaceModuleArrangement::preferenceKey), *stored);
    const auto before = store.values;
    auto arrangement = tessory::app::WorkspaceModuleArrangement::create(store, [](bool) {});
    checkOrder(arrangement->order());
    if (arrangement->needsRecovery()) {
        if (arrangement->begin(WorkspaceModule::music)) std::abort();
        // The count covers everything since the store was made, creation of the arrangement
        // included. It catches a rewrite of an equal value, which comparing the contents alone
        // would miss.
        if (store.writes != 0 || !(store.values == before)) std::abort();
    }
    return 0;
}
