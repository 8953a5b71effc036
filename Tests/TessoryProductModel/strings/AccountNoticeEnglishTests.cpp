// The account controller words its notices, status lines and refusals in
// Chinese and the views look them up when they show them. This scan reads
// every Chinese string literal of the controller's sources (and of the
// desktop switch's and the import document's user texts) and fails for one
// that English mode would show in Chinese. Pieces that a notice rule of the
// account page composes into a sentence of its own are named below.

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace tessory::product {
namespace {

namespace fs = std::filesystem;

fs::path repositoryRoot() { return fs::path(TESSORY_TEST_SOURCE_DIR).parent_path().parent_path(); }

struct SourceLiteral {
    std::string place;
    std::string text;
};

bool holdsChinese(std::string_view text) {
    bool found = false;
    if (!platform::isValidUtf8(text)) return false;
    platform::forEachCodePoint(text, [&](char32_t scalar) {
        found = (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3000 && scalar <= 0x303F) ||
            (scalar >= 0xFF00 && scalar <= 0xFFEF);
        return !found;
    });
    return found;
}

// The string literals of a C++ source outside its comments; adjacent
// literals are joined as the compiler joins them.
std::vector<SourceLiteral> literalsOf(const std::string& file, std::string_view code) {
    std::vector<SourceLiteral> literals;
    std::size_t line = 1;
    std::optional<SourceLiteral> open;
    std::size_t at = 0;
    const auto close = [&] {
        if (open) literals.push_back(std::move(*open));
        open.reset();
    };
    while (at < code.size()) {
        const char character = code[at];
        if (character == '\n') {
            ++line;
            ++at;
        } else if (code.substr(at, 2) == "//") {
            at = code.find('\n', at);
            if (at == std::string_view::npos) at = code.size();
        } else if (code.substr(at, 2) == "/*") {
            const auto end = code.find("*/", at + 2);
            const auto stop = end == std::string_view::npos ? code.size() : end + 2;
            line += static_cast<std::size_t>(std::count(code.begin() + at, code.begin() + stop, '\n'));
            at = stop;
        } else if (character == '\'') {
            at = code.find('\'', at + (code.substr(at, 3) == "'\\''" ? 3 : 2));
            at = at == std::string_view::npos ? code.size() : at + 1;
            close();
        } else if (character == '"') {
            if (!open) open = SourceLiteral{file + ":" + std::to_string(line), {}};
            ++at;
            while (at < code.size() && code[at] != '"' && code[at] != '\n') {
                if (code[at] == '\\' && at + 1 < code.size()) {
                    open->text += code[at + 1] == 'n' ? '\n' : code[at + 1];
                    at += 2;
                } else {
                    open->text += code[at++];
                }
            }
            ++at;
        } else if (character == ' ' || character == '\t' || character == '\r') {
            ++at;
        } else {
            close();
            ++at;
        }
    }
    close();
    return literals;
}

std::vector<SourceLiteral> accountTextLiterals() {
    const fs::path root = repositoryRoot();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / "App/Sources/AccountController")) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp")) files.push_back(entry.path());
    }
    files.push_back(root / "App/Sources/CodexAccounts/host/DesktopSwitchUserText.cpp");
    files.push_back(root / "App/Sources/CodexAccounts/accounts/ZudoRerazImportDocument.hpp");
    files.push_back(root / "App/Sources/CodexAccounts/accounts/ZudoRerazImportDocument.cpp");
    std::sort(files.begin(), files.end());

    std::vector<SourceLiteral> literals;
    for (const auto& path : files) {
        std::ifstream stream(path, std::ios::binary);
        std::ostringstream contents;
        contents << stream.rdbuf();
        for (auto& literal : literalsOf(path.lexically_relative(root).generic_string(), contents.str())) {
            if (holdsChinese(literal.text)) literals.push_back(std::move(literal));
        }
    }
    return literals;
}

// Pieces the account page's notice rule puts together: the stopped switch
// ("切换停止：" + the step, phase and check that changed, or the quit that
// failed) and the import batch's summaries with their counts. The prefixes
// of a failed or unfinished update or rebind are rules of the lookup itself
// and are checked with a sentence after them.
const std::set<std::string, std::less<>> kComposedPieces{
    "切换停止：", "的状态检查发生变化。已保留登录态与保护记录。", "发生变化。已保留登录态与保护记录。",
    "。未替换登录，也未重复请求退出。", "的",
    "读取桌面状态", "退出前", "退出期间", "退出后", "写入登录态", "启动期间", "启动后", "确认启动结果",
    "来源状态", "配置", "交接记录", "保护文件", "登录态", "应用校验", "运行状态", "账号绑定状态",
    "核验账号登录态", "复查桌面来源", "交接登录态",
    "退出确认准备超时", "退出确认读取超时", "退出状态校验超时", "等待客户端退出超时",
    "客户端已关闭，但后台进程尚未退出", "客户端未接受正常退出请求", "无法定位本次切换的客户端实例",
    "客户端实例在退出期间发生变化",
    "添加完成：", " 个账号。", " 个成功，请查看未添加项的原因。", "添加失败：",
};
const std::string_view kPrefixes[] = {"重新绑定未完成：", "更新失败：", "更新未完成："};

std::optional<std::string> finding(const SourceLiteral& literal) {
    if (kComposedPieces.contains(literal.text)) return std::nullopt;
    std::string text = literal.text;
    if (std::ranges::find(kPrefixes, text) != std::end(kPrefixes)) text += "此账号已不在保存列表中。";
    const auto english = ProductStrings::text(text, ProductLanguage::english);
    if (!holdsChinese(english.view())) return std::nullopt;
    return literal.place + ": \"" + literal.text + "\" reads \"" + english.str() + "\" in English";
}

TEST(AccountNoticeEnglishTests, EveryAccountTextReadsInEnglish) {
    const auto literals = accountTextLiterals();
    ASSERT_GT(literals.size(), 150u) << "the scan no longer finds the controller's texts";
    std::vector<std::string> findings;
    for (const auto& literal : literals) {
        if (auto found = finding(literal)) findings.push_back(std::move(*found));
    }
    std::ostringstream report;
    for (const auto& line : findings) report << "\n  " << line;
    EXPECT_TRUE(findings.empty()) << findings.size() << " text(s) shown in Chinese:" << report.str();
}

TEST(AccountNoticeEnglishTests, TheScanReadsLiteralsAsTheCompilerDoes) {
    const std::string code = "// \"注释里的文字\"\n"
                             "constexpr auto a = \"前半\"\n    \"后半\";\n"
                             "/* \"块注释\" */ auto b = '\"'; auto c = \"保存\";\n"
                             "auto d = f(\"甲\", \"乙\");\n";
    const auto literals = literalsOf("Injected.cpp", code);
    std::vector<std::string> texts;
    for (const auto& literal : literals) texts.push_back(literal.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"前半后半", "保存", "甲", "乙"}));
    EXPECT_EQ(literals.front().place, "Injected.cpp:2");
}

TEST(AccountNoticeEnglishTests, UpdatePrefixesTranslateTheRest) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"更新失败：此账号已不在保存列表中。", "Update failed: This account is no longer in the saved list."},
        {"更新未完成：此账号已不在保存列表中。", "Update incomplete: This account is no longer in the saved list."},
        {"更新失败：未知的内部说明", "Update failed: 未知的内部说明"},
        {"重新绑定未完成：更新失败：此账号已不在保存列表中。",
         "Rebind incomplete: Update failed: This account is no longer in the saved list."},
        {"更新失败：", "Update failed: "},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(ProductStrings::text(source, ProductLanguage::english).view(), expected) << source;
        EXPECT_EQ(ProductStrings::text(source, ProductLanguage::simplifiedChinese).view(), source);
    }
}

} // namespace
} // namespace tessory::product
