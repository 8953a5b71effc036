#include "Surface/settings/DevBaseline.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

namespace tessory::app {

namespace {

std::string textOr(const product::ProductBundle& bundle, std::string_view key, std::string_view fallback) {
    const auto found = bundle.infoDictionary.find(key);
    if (found != bundle.infoDictionary.end()) {
        if (const std::string* text = found->second.asString()) return *text;
    }
    return std::string(fallback);
}

} // namespace

DevBaselineProjection DevBaselineProjection::fromBundle(const product::ProductBundle& bundle) {
    DevBaselineProjection projection;
    projection.identity = {
        .devName = textOr(bundle, "CFBundleDisplayName", "Preview 历史夹具"),
        .candidateVersion = textOr(bundle, "TessoryCandidate", "未标记构建"),
        .buildTimeUTC = textOr(bundle, "TessoryBuildUTC", "未记录"),
        .candidateHashSummary = textOr(bundle, "TessorySourceSHA256", "未记录"),
        .validationStatus = "本地开发构建 · 验证结论见对应候选报告",
        .previousCandidateVersion = "未保存上一有效产物",
        .previousCandidateHashSummary = "不可用",
    };
    projection.rollbackState = DevBaselineRollbackState::unavailable;
    return projection;
}

const DevBaselineProjection& DevBaselineProjection::current() {
    static const DevBaselineProjection projection =
        fromBundle(product::mainProductBundle(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier));
    return projection;
}

DevBaselineProjection DevBaselineProjection::preparingRollback() const {
    DevBaselineProjection next = *this;
    if (next.rollbackState == DevBaselineRollbackState::available) next.rollbackState = DevBaselineRollbackState::prepared;
    return next;
}

std::string_view rollbackText(DevBaselineRollbackState state) {
    switch (state) {
    case DevBaselineRollbackState::unavailable: return "无上一有效产物，回退不可用";
    case DevBaselineRollbackState::available: return "可回退";
    case DevBaselineRollbackState::prepared: return "已准备回退";
    }
    return "";
}

DevBaselineSummaryText devBaselineSummary(const DevBaselineProjection& baseline) {
    const auto& identity = baseline.identity;
    DevBaselineSummaryText text;
    text.rollbackText = std::string(rollbackText(baseline.rollbackState));
    text.lines = {
        "DEV · " + identity.devName,
        "候选 " + identity.candidateVersion + " · 构建 " + identity.buildTimeUTC,
        "hash " + identity.candidateHashSummary + " · " + identity.validationStatus,
        "上一候选 " + identity.previousCandidateVersion + " · " + identity.previousCandidateHashSummary,
        text.rollbackText,
    };
    text.accessibilityLabel = "唯一 DEV 目标 " + identity.devName + "；候选 " + identity.candidateVersion + "；验证 " +
                              identity.validationStatus + "；回退状态 " + text.rollbackText + "；不发布";
    text.rollbackButtonLabel = "准备回退到上一候选；当前状态 " + text.rollbackText;
    text.rollbackButtonEnabled = baseline.rollbackState != DevBaselineRollbackState::unavailable;
    return text;
}

} // namespace tessory::app
