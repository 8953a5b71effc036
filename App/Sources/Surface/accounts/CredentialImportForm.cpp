#include "Surface/accounts/CredentialImportForm.hpp"

#include "TessoryAppStorageRuntime/codexhome/SelectedCredentialJSONFile.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

bool blankOnly(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

} // namespace

CredentialImportFormPresentation CredentialImportFormPresentation::of(const CredentialImportFormInputs& inputs) {
    CredentialImportFormPresentation form;
    if (inputs.updatingName) {
        form.title = "更新 " + *inputs.updatingName + " 的登录信息";
        form.subtitle = "粘贴这个账号的一份完整 JSON 后点确定，核验后更新已有账号的登录信息。";
    } else {
        form.title = "导入账号 JSON";
        form.subtitle = "粘贴完整 JSON 后点确定，自动识别并核验添加。支持单账号或账号数组，最多 32 项。";
    }
    form.hint = "直接核验已有登录态，不重新登录，也不刷新会话。";
    if (inputs.isImporting) {
        form.cancelLabel = inputs.updatingName ? "取消更新" : "取消添加";
        form.confirmLabel = inputs.updatingName ? "正在更新…" : "正在添加…";
    } else {
        form.cancelLabel = "关闭";
        form.confirmLabel = "确定";
    }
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
    std::vector<CredentialImportFormLine> lines;
    if (inputs.notice) lines.push_back({*inputs.notice, "tessory.account.json-result"});
    if (!inputs.isImporting && inputs.blockReason && inputs.blockReason != inputs.notice) {
        lines.push_back({*inputs.blockReason, "tessory.account.json-blocked"});
    }
    for (const auto& row : inputs.rows) {
        lines.push_back({"第 " + std::to_string(row.id) + " 项 · " + row.result,
                         "tessory.account.json-row-" + std::to_string(row.id)});
    }
    if (fileError) lines.push_back({*fileError, {}});
    return lines;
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
