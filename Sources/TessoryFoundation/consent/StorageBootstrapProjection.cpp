/*
 * Reduces a bootstrap plan to display values and converts them to and from JSON. The texts depend
 * on the state alone, while the confirmation flag comes from the plan's actions. Decoding takes
 * the stored members as they are and does not go back to the text table.
 */
#include "TessoryFoundation/consent/StorageBootstrapProjection.hpp"

#include <algorithm>
#include <utility>

namespace tessory::foundation {

namespace {

// The pointers refer to string literals, so they stay valid after the return. An unknown state
// reads like unavailable.
std::pair<const char*, const char*> textsOf(StorageBootstrapState state) {
    switch (state) {
    case StorageBootstrapState::unconfigured: return {"未配置", "尚未设置本地存储"};
    case StorageBootstrapState::needsConsent: return {"需确认", "需要明确授权后才能继续"};
    case StorageBootstrapState::ready: return {"可用", "本地存储状态正常"};
    case StorageBootstrapState::migrationRequired: return {"需迁移", "需要确认后迁移数据"};
    case StorageBootstrapState::recoveryRequired: return {"需恢复", "需要确认后执行恢复"};
    case StorageBootstrapState::futureUnsupported: return {"版本过新", "当前版本无法安全读取"};
    case StorageBootstrapState::unavailable: return {"不可用", "暂时无法验证本地存储"};
    case StorageBootstrapState::blocked: return {"已阻止", "当前授权不允许此操作"};
    }
    return {"不可用", "暂时无法验证本地存储"};
}

} // namespace

StorageBootstrapProjection::StorageBootstrapProjection(const StorageBootstrapPlan& plan)
    : state(plan.state), title(textsOf(plan.state).first), detail(textsOf(plan.state).second),
      requiresConfirmation(std::any_of(plan.actions.begin(), plan.actions.end(), [](const auto& action) {
          // The state cannot stand in for this test: needsConsent comes with RequestConsent,
          // giving false, or with ConfirmationRequired, giving true. An empty action list gives
          // false.
          return action.template as<StorageBootstrapAction::ConfirmationRequired>() != nullptr;
      })) {}

nlohmann::json JsonCoding<StorageBootstrapProjection>::encode(const StorageBootstrapProjection& projection) {
    return nlohmann::json{{"state", encodeRawEnum(projection.state)},
                          {"title", projection.title},
                          {"detail", projection.detail},
                          {"requiresConfirmation", projection.requiresConfirmation}};
}

StorageBootstrapProjection JsonCoding<StorageBootstrapProjection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto state = decodeRawEnum<StorageBootstrapState>(object.required("state"));
    // Title and detail are read back rather than looked up, so a stored projection keeps its
    // wording even if the table changes later.
    auto title = object.required("title").readString();
    auto detail = object.required("detail").readString();
    const bool requiresConfirmation = object.required("requiresConfirmation").readBool();
    return StorageBootstrapProjection(state, std::move(title), std::move(detail), requiresConfirmation);
}

} // namespace tessory::foundation
