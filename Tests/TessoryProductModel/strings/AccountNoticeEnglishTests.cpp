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
#include <cctype>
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

bool isIdentifierCharacter(char character) {
    return std::isalnum(static_cast<unsigned char>(character)) != 0 || character == '_' ||
        static_cast<unsigned char>(character) >= 0x80;
}

// The character an escape stands for; an escape the scan does not decode
// (an octal, hexadecimal or universal one) keeps its letter.
char escaped(char letter) {
    switch (letter) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '0': return '\0';
    default: return letter;
    }
}

// The string literals of a C++ source outside its comments and character
// literals, read as the compiler reads them: an identifier or a number is one
// token (so a digit separator's quote, as in 262'144, starts no character
// literal, and the quote of u8"" or R"" follows its prefix), a raw string
// ends only at its closing delimiter and decodes no escape. Adjacent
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
    // Moves past code[from, to), counting its lines.
    const auto skipTo = [&](std::size_t to) {
        to = std::min(to, code.size());
        line += static_cast<std::size_t>(std::count(code.begin() + at, code.begin() + to, '\n'));
        at = to;
    };
    const auto openLiteral = [&] {
        if (!open) open = SourceLiteral{file + ":" + std::to_string(line), {}};
    };
    while (at < code.size()) {
        const char character = code[at];
        if (character == '\n' || character == ' ' || character == '\t' || character == '\r') {
            skipTo(at + 1);
        } else if (code.substr(at, 2) == "//") {
            skipTo(code.find('\n', at));
        } else if (code.substr(at, 2) == "/*") {
            const auto end = code.find("*/", at + 2);
            skipTo(end == std::string_view::npos ? code.size() : end + 2);
        } else if (std::isdigit(static_cast<unsigned char>(character)) ||
                   (character == '.' && at + 1 < code.size() && std::isdigit(static_cast<unsigned char>(code[at + 1])))) {
            // A number: digits, letters, points, an exponent's sign and
            // digit separators between digits.
            close();
            ++at;
            while (at < code.size()) {
                const char next = code[at];
                if ((next == '+' || next == '-') && std::string_view("eEpP").find(code[at - 1]) != std::string_view::npos)
                    ++at;
                else if (next == '\'' && at + 1 < code.size() && isIdentifierCharacter(code[at + 1]))
                    at += 2;
                else if (isIdentifierCharacter(next) || next == '.')
                    ++at;
                else
                    break;
            }
        } else if (isIdentifierCharacter(character)) {
            std::size_t end = at;
            while (end < code.size() && isIdentifierCharacter(code[end])) ++end;
            const std::string_view word = code.substr(at, end - at);
            const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
            const bool rawPrefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            if (end < code.size() && code[end] == '"' && rawPrefix) {
                // R"delimiter( ... )delimiter"
                const auto parenthesis = code.find('(', end + 1);
                if (parenthesis == std::string_view::npos) {
                    skipTo(code.size());
                    break;
                }
                const std::string closing =
                    ")" + std::string(code.substr(end + 1, parenthesis - end - 1)) + "\"";
                const auto stop = code.find(closing, parenthesis + 1);
                const auto bodyEnd = stop == std::string_view::npos ? code.size() : stop;
                openLiteral();
                open->text += code.substr(parenthesis + 1, bodyEnd - parenthesis - 1);
                skipTo(stop == std::string_view::npos ? code.size() : stop + closing.size());
            } else if (end < code.size() && (code[end] == '"' || code[end] == '\'') && prefix) {
                at = end; // the literal itself follows
            } else {
                close();
                at = end;
            }
        } else if (character == '\'') {
            // A character literal, its escapes included ('\'', '\\').
            close();
            ++at;
            while (at < code.size() && code[at] != '\'' && code[at] != '\n') at += code[at] == '\\' ? 2 : 1;
            if (at < code.size() && code[at] == '\'') ++at;
        } else if (character == '"') {
            openLiteral();
            ++at;
            while (at < code.size() && code[at] != '"' && code[at] != '\n') {
                if (code[at] == '\\' && at + 1 < code.size()) {
                    open->text += escaped(code[at + 1]);
                    at += 2;
                } else {
                    open->text += code[at++];
                }
            }
            if (at < code.size() && code[at] == '"') ++at;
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
    struct Case {
        const char* name;
        std::string code;
        std::vector<std::string> texts;
        // Where the first literal found stands.
        std::string place;
    };
    const Case cases[] = {
        {"comments hide their quotes; adjacent literals join",
         "// \"注释里的文字\"\nconstexpr auto a = \"前半\"\n    \"后半\";\n/* \"块注释\" */ auto c = \"保存\";\n"
         "auto d = f(\"甲\", \"乙\");\n",
         {"前半后半", "保存", "甲", "乙"},
         "Injected.cpp:2"},
        {"a digit separator starts no character literal",
         "constexpr std::size_t kBytes = 262'144;\nconstexpr std::size_t kMore = 1'048'576;\n"
         "constexpr auto kText = \"同批重复\";\n",
         {"同批重复"},
         "Injected.cpp:3"},
        {"separators in hexadecimal, binary and floating numbers",
         "auto a = 0xFF'FF; auto b = 0b1010'0101; auto c = 1'000.5e+1'0; auto d = 9'223'372'036'854'775'808.0;\n"
         "auto e = \"之后\";\n",
         {"之后"},
         "Injected.cpp:2"},
        {"character literals, quotes and escapes in them",
         "auto a = '\"'; auto b = '\\''; auto c = '\\\\'; auto d = u8'x'; auto e = L'\"';\nauto f = \"保存\";\n",
         {"保存"},
         "Injected.cpp:2"},
        {"a raw string keeps its quotes, backslashes and comment marks",
         "auto a = R\"(他说 \"好\" // 不是注释 \\n)\";\nauto b = \"后\";\n",
         {"他说 \"好\" // 不是注释 \\n", "后"},
         "Injected.cpp:1"},
        {"a raw string ends only at its own delimiter, over lines",
         "auto a = R\"x(甲)\"\n乙)x\"; auto b = \"丙\";\n",
         {"甲)\"\n乙", "丙"},
         "Injected.cpp:1"},
        {"a prefixed literal is a literal; an identifier ending in R or u8 is not a prefix",
         "auto a = u8\"前\"; auto b = LR\"(后)\"; auto c = fooR; auto d = \"丁\";\n",
         {"前", "后", "丁"},
         "Injected.cpp:1"},
        {"escapes in a plain string",
         "auto a = \"引号\\\"内\\\\斜线\\n\";\n",
         {"引号\"内\\斜线\n"},
         "Injected.cpp:1"},
        {"lines counted across a raw string and a block comment",
         "auto a = R\"(\n\n)\"; /* \n */\nauto b = \"第五行\";\n",
         {"\n\n", "第五行"},
         "Injected.cpp:1"},
    };
    for (const auto& [name, code, expected, place] : cases) {
        SCOPED_TRACE(name);
        const auto literals = literalsOf("Injected.cpp", code);
        std::vector<std::string> texts;
        for (const auto& literal : literals) texts.push_back(literal.text);
        EXPECT_EQ(texts, expected);
        if (!literals.empty()) {
            EXPECT_EQ(literals.front().place, place);
        }
    }
    // The lines of the last literal after a raw string and a comment.
    const auto last = literalsOf("Injected.cpp", cases[8].code);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[1].place, "Injected.cpp:5");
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
