/*
 * Turns integration records and their parts into short Chinese texts and computes the list's
 * height. Each function works from its arguments alone and gives a value the code does not know
 * the wording for "unknown" or its most cautious label. The capability view is made in two steps:
 * capabilityDetail() cuts the list to three and counts the rest, then summary() joins what was
 * kept into one line.
 */
#include "CollaborationControlCenter/presentation/IntegrationPresentation.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::collaboration {

namespace IntegrationListLayout {

// Clamped at both ends, so the height stops growing after the third row: 2 records give 36, 7 give
// 54, and a negative count gives 0.
double stableHeight(std::int64_t recordCount) noexcept {
    return rowHeight * static_cast<double>(std::clamp<std::int64_t>(recordCount, 0, maximumVisibleRows));
}

} // namespace IntegrationListLayout

std::string IntegrationCapabilityDetail::summary() const {
    if (items.empty()) return "暂无已声明能力";
    std::string text;
    for (const auto& item : items) {
        // Each item adds at least " · ", so text is empty only before the first one. Two items
        // with an overflow of 2 read "A · 就绪；B · 预览；另有 2 项".
        if (!text.empty()) text += "；";
        text += item.displayName + " · " + item.statusLabel;
    }
    if (overflowCount >= 1) text += "；另有 " + std::to_string(overflowCount) + " 项";
    return text;
}

namespace IntegrationSnapshotPresentation {

namespace {

// Wording for the one-line summary, which names the host in each phrase. hostConditionLabel()
// covers the same conditions in a shorter form, so a new condition needs a text in both.
std::string hostText(LocalIntegrationHostCondition condition) {
    using Condition = LocalIntegrationHostCondition;
    switch (condition) {
    case Condition::installed: return "宿主已检测";
    case Condition::notInstalled: return "宿主未检测";
    case Condition::metadataUnavailable: return "宿主状态未知";
    case Condition::incompatible: return "宿主不兼容";
    }
    return "宿主状态未知";
}

std::string aiText(IntegrationAIAvailability availability) {
    switch (availability) {
    case IntegrationAIAvailability::available: return "AI 可用";
    case IntegrationAIAvailability::unavailable: return "AI 不可用";
    case IntegrationAIAvailability::unknown: break;
    }
    return "AI 身份未验证";
}

std::string maturityLabel(IntegrationCapabilityMaturity maturity) {
    switch (maturity) {
    case IntegrationCapabilityMaturity::ready: return "就绪";
    case IntegrationCapabilityMaturity::preview: return "预览";
    // Planned shares the final return with any value outside the enum, so an unlisted maturity
    // reads as not executable.
    case IntegrationCapabilityMaturity::planned: break;
    }
    return "计划中（不可执行）";
}

// The literal "unknown" counts as missing, just like an empty text. The comparison is exact, so
// "Unknown" would be shown as a real version.
bool usable(std::string_view value) { return !value.empty() && value != "unknown"; }

} // namespace

std::string compactSummary(const LocalIntegrationRecord& record) {
    return record.displayName + " · " + hostText(record.hostCondition) + " · " +
           aiText(record.aiAvailabilityEvidence.availability());
}

std::string aiAvailabilityLabel(IntegrationAIAvailability availability) {
    switch (availability) {
    case IntegrationAIAvailability::available: return "可用";
    case IntegrationAIAvailability::unavailable: return "不可用";
    case IntegrationAIAvailability::unknown: break;
    }
    return "状态未知";
}

std::string aiEvidenceSummary(const IntegrationAIAvailabilityEvidence& evidence) {
    using Provenance = IntegrationAIEvidenceProvenance;
    using Freshness = IntegrationAIEvidenceFreshness;
    using Confidence = IntegrationAIEvidenceConfidence;
    // The three parts are chosen independently, each starting from the text for "nothing observed"
    // and replaced only by a listed value. Evidence with no match in any part reads "无可信身份来源 · 未观测
    // · 无置信度".
    std::string provenance = "无可信身份来源";
    switch (evidence.provenance()) {
    case Provenance::notObserved: break;
    case Provenance::trustedLocalIdentityEvidence: provenance = "受信任本地身份依据"; break;
    case Provenance::trustedServiceAvailabilityEvidence: provenance = "受信任服务可用性依据"; break;
    case Provenance::syntheticFixture: provenance = "合成示例依据"; break;
    }
    std::string freshness = "未观测";
    if (evidence.freshness() == Freshness::fresh) freshness = "新近观测";
    if (evidence.freshness() == Freshness::stale) freshness = "观测已过期";
    std::string confidence = "无置信度";
    if (evidence.confidence() == Confidence::low) confidence = "低置信度";
    if (evidence.confidence() == Confidence::medium) confidence = "中置信度";
    if (evidence.confidence() == Confidence::high) confidence = "高置信度";
    return provenance + " · " + freshness + " · " + confidence;
}

std::string versionBuildLabel(std::string_view version, std::string_view build) {
    if (usable(version) && usable(build)) return "版本 " + std::string(version) + " · 构建 " + std::string(build);
    if (usable(version)) return "版本 " + std::string(version);
    if (usable(build)) return "构建 " + std::string(build);
    return "版本或构建未知";
}

std::string hostConditionLabel(LocalIntegrationHostCondition condition) {
    using Condition = LocalIntegrationHostCondition;
    switch (condition) {
    case Condition::installed: return "已安装";
    case Condition::notInstalled: return "未安装";
    case Condition::metadataUnavailable: return "元数据不可用";
    case Condition::incompatible: return "候选不兼容";
    }
    return "元数据不可用";
}

std::string checkedAtLabel(const std::optional<platform::SystemTime>& checkedAt, platform::SystemTime now) {
    if (!checkedAt) return "检查时间未知";
    // Each time counted on its own: far-apart times overflow a difference in nanoseconds.
    const double age = std::chrono::duration<double>(now.time_since_epoch()).count() -
                       std::chrono::duration<double>(checkedAt->time_since_epoch()).count();
    // Must come before the next test, or a check time later than now would pass as just checked.
    if (age < 0) return "检查时间未知";
    if (age < 60) return "刚刚检查";
    if (age >= 3600) return "较早检查";
    // Age is from 60 up to, but not including, 3600 here and the cast drops the fraction: 90
    // seconds give 1 minute, 3599 give 59.
    return std::to_string(std::max<long long>(static_cast<long long>(age / 60), 1)) + " 分钟前";
}

IntegrationCapabilityDetail capabilityDetail(const std::vector<LocalIntegrationCapability>& capabilities) {
    IntegrationCapabilityDetail detail;
    for (std::size_t index = 0; index < capabilities.size() && index < 3; ++index) {
        const auto& capability = capabilities[index];
        // The last field, claimsExecution, is false whatever the maturity, even for a ready
        // capability.
        detail.items.push_back({capability.id, capability.displayName, capability.maturity,
                                maturityLabel(capability.maturity), false});
    }
    // The size is compared before subtracting because it is unsigned: 2 - 3 would wrap to a huge
    // number. Five capabilities give three items and an overflow of 2.
    detail.overflowCount = capabilities.size() > 3 ? static_cast<std::int64_t>(capabilities.size() - 3) : 0;
    return detail;
}

} // namespace IntegrationSnapshotPresentation

} // namespace tessory::collaboration
