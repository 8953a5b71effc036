/*
 * Reads the running build's bundle into an identity with a rollback state, then composes the rows,
 * labels and sizes of a summary from it. Data goes one way: fromBundle fills a projection, current
 * keeps one for the process, and devBaselineSummary turns a projection into strings without
 * changing it. The Chinese fallback texts double as translation keys: an English summary looks
 * each value up by its exact Chinese text. A fallback or rollback text reworded in one place must
 * therefore be reworded in the table too, or it stays Chinese in the English summary.
 */
#include "Surface/settings/DevBaseline.hpp"


#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include <utility>

namespace tessory::app {

namespace {

// The fallback covers a missing key and a value that is not text; a key present with an empty
// string gives that empty string.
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
    // No bundle key feeds the state, so a projection made here leaves preparingRollback without
    // effect and the summary's button disabled.
    projection.rollbackState = DevBaselineRollbackState::unavailable;
    return projection;
}

const DevBaselineProjection& DevBaselineProjection::current() {
    // A function's static is initialised once even when threads arrive together, and the others
    // wait for it. The returned reference is to that one object, so it stays good between calls.
    static const DevBaselineProjection projection =
        fromBundle(product::mainProductBundle(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier));
    return projection;
}

// Works on a copy: the projection shared through current() is not altered, and the new state
// exists only in the returned value.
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
    // Reached only by a value outside the three enumerators. With no default case, a compiler can
    // warn when a state is added without a text.
    return "";
}

namespace {

// The baseline's fixed texts in English; the bundle's own values stay as
// they are.
std::string inLanguage(std::string_view text, bool english) {
    // The left sides must equal, byte for byte, the texts given by fromBundle and rollbackText,
    // separators included.
    static constexpr std::pair<std::string_view, std::string_view> kEnglish[] = {
        {"Preview 历史夹具", "Preview history fixture"},
        {"未标记构建", "Unmarked build"},
        {"未记录", "Not recorded"},
        {"本地开发构建 · 验证结论见对应候选报告", "Local development build · validation in the candidate's report"},
        {"未保存上一有效产物", "No previous valid build saved"},
        {"不可用", "Unavailable"},
        {"无上一有效产物，回退不可用", "No previous valid build; rollback unavailable"},
        {"可回退", "Rollback available"},
        {"已准备回退", "Rollback prepared"},
    };
    if (english) {
        for (const auto& [chinese, translated] : kEnglish) {
            if (chinese == text) return std::string(translated);
        }
    }
    // A text with no entry passes through unchanged, which is how a version or hash from the
    // bundle reaches an English summary.
    return std::string(text);
}

} // namespace

DevBaselineSummaryText devBaselineSummary(const DevBaselineProjection& baseline, product::ProductLanguage language) {
    const bool english = product::resolvedForSystem(language) == product::ProductLanguage::english;
    const auto& identity = baseline.identity;
    // Each piece is translated before the rows are joined, since a joined row would match no
    // entry. With no hash in the bundle, "未记录" becomes "Not recorded" here and the row begins
    // "hash Not recorded".
    const auto name = inLanguage(identity.devName, english);
    const auto candidate = inLanguage(identity.candidateVersion, english);
    const auto built = inLanguage(identity.buildTimeUTC, english);
    const auto hash = inLanguage(identity.candidateHashSummary, english);
    const auto validation = inLanguage(identity.validationStatus, english);
    const auto previous = inLanguage(identity.previousCandidateVersion, english);
    const auto previousHash = inLanguage(identity.previousCandidateHashSummary, english);
    DevBaselineSummaryText text;
    text.rollbackText = inLanguage(rollbackText(baseline.rollbackState), english);
    if (english) {
        // The order of the rows is tied to linePixels below: the name comes first and takes the
        // larger size. A row added here needs one in the other language and a size as well.
        text.lines = {
            "DEV · " + name,
            "Candidate " + candidate + " · built " + built,
            "hash " + hash + " · " + validation,
            "Previous candidate " + previous + " · " + previousHash,
            text.rollbackText,
        };
        text.accessibilityLabel = "Only DEV target " + name + "; candidate " + candidate + "; validation " + validation +
                                  "; rollback state " + text.rollbackText + "; not published";
        text.rollbackButtonTitle = "Prepare rollback to the previous candidate";
        text.rollbackButtonLabel = "Prepare rollback to the previous candidate; current state " + text.rollbackText;
    } else {
        text.lines = {
            "DEV · " + name,
            "候选 " + candidate + " · 构建 " + built,
            "哈希 " + hash + " · " + validation,
            "上一候选 " + previous + " · " + previousHash,
            text.rollbackText,
        };
        text.accessibilityLabel = "唯一 DEV 目标 " + name + "；候选 " + candidate + "；验证 " + validation + "；回退状态 " +
                                  text.rollbackText + "；不发布";
        text.rollbackButtonTitle = "准备回退到上一候选";
        text.rollbackButtonLabel = "准备回退到上一候选；当前状态 " + text.rollbackText;
    }
    // Stays true for `prepared` as well as `available`; only `unavailable` turns the button off.
    text.rollbackButtonEnabled = baseline.rollbackState != DevBaselineRollbackState::unavailable;
    // A page of its own, the summary is read there: its facts at the
    // caption size rather than the 9 of a corner of the settings, which read
    // as 6 to 8 pixels of ink; the build's name a step above them.
    text.linePixels = {kBaselineNamePixels, kBaselineFactPixels, kBaselineFactPixels, kBaselineFactPixels,
                       kBaselineFactPixels};
    text.rollbackButtonPixels = kBaselineFactPixels;
    return text;
}

} // namespace tessory::app
