#include "Surface/accounts/CredentialImportForm.hpp"

#include "Surface/decisions/AccountNoticeText.hpp"

#include "TessoryAppStorageRuntime/codexhome/SelectedCredentialJSONFile.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

// Nothing but white space and line breaks, Unicode's as well as ASCII's. A
// text that is not UTF-8 is not blank: the import itself refuses it.
bool blankOnly(std::string_view text) noexcept {
    try {
        return platform::trimWhitespaceAndNewlines(text).empty();
    } catch (const std::exception&) {
        return false;
    }
}

using product::ProductLanguage;
using product::ProductStrings;

// `format` with its first "%@" replaced by `value`.
std::string formFilled(std::string_view format, std::string_view placeholder, std::string_view value) {
    std::string text(format);
    if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

} // namespace

CredentialImportFormPresentation CredentialImportFormPresentation::of(const CredentialImportFormInputs& inputs) {
    const auto language = inputs.language;
    const auto text = [language](std::string_view key) { return ProductStrings::text(key, language).str(); };
    CredentialImportFormPresentation form;
    if (inputs.updatingName) {
        form.title = formFilled(ProductStrings::text("更新 %@ 的登录信息", language).view(), "%@", *inputs.updatingName);
        form.subtitle = text(ProductStrings::source("粘贴这个账号的一份完整 JSON 后点确定，核验后更新已有账号的登录信息。"));
    } else {
        form.title = text(ProductStrings::source("导入账号 JSON"));
        form.subtitle = text(ProductStrings::source("粘贴完整 JSON 后点确定，自动识别并核验添加。支持单账号或账号数组，最多 32 项。"));
    }
    form.hint = text(ProductStrings::source("直接核验已有登录态，不重新登录，也不刷新会话。"));
    if (inputs.isImporting) {
        form.cancelLabel = inputs.updatingName ? text(ProductStrings::source("取消更新")) : text(ProductStrings::source("取消添加"));
        form.confirmLabel = inputs.updatingName ? text(ProductStrings::source("正在更新…")) : text(ProductStrings::source("正在添加…"));
    } else {
        form.cancelLabel = text(ProductStrings::source("关闭"));
        form.confirmLabel = text(ProductStrings::source("确定"));
    }
    form.chooseLabel = text(ProductStrings::source("选择 JSON 文件"));
    form.editorLabel = text(ProductStrings::source("账号 JSON"));
    form.chooseFileEnabled = inputs.canSubmit;
    return form;
}

bool CredentialImportFormPresentation::confirmEnabled(const CredentialImportFormInputs& inputs,
                                                      std::string_view input) noexcept {
    return inputs.canSubmit && !blankOnly(input);
}

bool CredentialImportFormPresentation::editReportsChange(const CredentialImportFormInputs& inputs,
                                                         std::string_view input) noexcept {
    return !inputs.isImporting && !input.empty();
}

std::vector<CredentialImportFormLine>
CredentialImportFormPresentation::resultLines(const CredentialImportFormInputs& inputs,
                                              const std::optional<std::string>& fileError) {
    const auto language = inputs.language;
    std::vector<CredentialImportFormLine> lines;
    if (inputs.notice) lines.push_back({accountNoticeText(*inputs.notice, language), "tessory.account.json-result"});
    if (!inputs.isImporting && inputs.blockReason && inputs.blockReason != inputs.notice) {
        lines.push_back({accountNoticeText(*inputs.blockReason, language), "tessory.account.json-blocked"});
    }
    const auto rowFormat = ProductStrings::text("第 %d 项 · %@", language);
    for (const auto& row : inputs.rows) {
        lines.push_back({formFilled(formFilled(rowFormat.view(), "%d", std::to_string(row.id)), "%@",
                                accountNoticeText(row.result, language)),
                         "tessory.account.json-row-" + std::to_string(row.id)});
    }
    if (fileError) lines.push_back({ProductStrings::text(*fileError, language).str(), {}});
    return lines;
}

namespace {

double importFormFrame(double titles) noexcept {
    using H = CredentialImportFormHeights;
    return 2 * H::kMargin + std::max(titles, 0.0) + 3 * H::kSpacing + H::kButtons;
}

double importResultsLeast(double resultsContent) noexcept {
    return std::clamp(resultsContent, 0.0, CredentialImportFormHeights::kResultsLeast);
}

} // namespace

double CredentialImportFormHeights::least(double titles, double resultsContent) noexcept {
    return importFormFrame(titles) + kEditorLeast + importResultsLeast(resultsContent);
}

double CredentialImportFormHeights::natural(double titles, double resultsContent) noexcept {
    return importFormFrame(titles) + kEditor + std::max(resultsContent, 0.0);
}

CredentialImportFormHeights CredentialImportFormHeights::fit(double room, double titles,
                                                             double resultsContent) noexcept {
    CredentialImportFormHeights heights;
    heights.form = std::max(room, least(titles, resultsContent));
    const double left = heights.form - importFormFrame(titles);
    heights.editor = std::clamp(left - importResultsLeast(resultsContent), kEditorLeast, kEditor);
    heights.results = std::max(left - heights.editor, 0.0);
    return heights;
}

CredentialFileRead readCredentialFile(const std::filesystem::path& file) {
    try {
        return {storage::SelectedCredentialJSONFile::read(file, storage::SelectedCredentialJSONFile::kImportBound),
                std::nullopt};
    } catch (const std::exception&) {
        return {std::nullopt, std::string(kCredentialFileUnreadable)};
    }
}

} // namespace tessory::app
