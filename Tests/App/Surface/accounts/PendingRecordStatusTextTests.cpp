// A pending record's status line, "恢复项 <n> · <detail>", reads whole in
// English for every detail the controller words, the three-part detail of an
// unknown refresh outcome included, and stays as worded in Chinese.

#include "Surface/decisions/AccountNoticeText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::app {
namespace {

using product::ProductLanguage;

// Scans raw bytes without decoding: UTF-8 continuation bytes lie in 0x80 to 0xBF, so they can't be
// mistaken for one of the lead bytes. The separator "·" starts with 0xC2 and a curly quote with
// 0xE2, so English text may hold both.
bool holdsChinese(const std::string& text) {
    // Every CJK ideograph and full-width punctuation mark starts with one of these lead bytes.
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Where char is signed, 0xE6 would read as a negative number and no comparison below would
        // match.
        const auto byte = static_cast<unsigned char>(text[index]);
        // For example, "。" starts with 0xE3, "恢" with 0xE6 and "，" with 0xEF.
        if (byte == 0xE3 || (byte >= 0xE4 && byte <= 0xE9) || byte == 0xEF) return true;
    }
    return false;
}

// Gives 30 details: 21 fixed sentences, then three account parts times three outcomes. A detail
// missing here is not checked by the loop that reads this list.
std::vector<std::string> pendingRecordDetails() {
    std::vector<std::string> details = {
        "最新会话或停止状态仅在内存，请保持 App 打开并重试安全保存。",
        "新登录信息已保全，关联证明尚待安全保存；未刷新或启动。",
        "关联账号已请求移除，恢复不会重新加入；旧会话保护记录保留。",
        "同一账号已有另一会话，原会话未替换，新会话已保全。",
        "身份核验冲突，已隔离且未加入账号池。",
        "已停止此次操作；不会复用原操作权限，保护数据已保全。",
        "账号已保存，等待清理恢复记录。",
        "目标账号已保存，桌面交接尚未确认；未重复刷新或启动。",
        "会话已安全保全，等待继续核验。",
        "返回数据未完成核验，无法安全继续；记录已保全，需要新的有效登录数据。",
        "核验请求尚未发送，可安全清理后重新识别。",
        "更新未提交，原登录信息与输入记录已保留。",
        "登录信息已更新，原登录信息和关联证明已保留。",
        "登录信息更新尚未结算，请从对应账号选择「继续完成登录信息更新」。",
        "刷新请求结果尚未确认，未重复发送。",
        "刷新响应已保全，等待核验当前登录态。",
        "本地保存结果待确认，未覆盖其他登录态。",
        "此次操作已停止，保护数据仍保留。",
        "此绑定的原账号选择已结束。请先清理这次未完成的 DEV2 绑定。",
        "当前无此项切换任务；交接结果尚未确认，保护记录已保留。",
        "当前登录态操作尚未完成，保护数据已保留。",
    };
    // The unknown refresh outcome: every account part with every outcome.
    for (const auto& [account, closing] :
         std::vector<std::pair<std::string, std::string>>{
             {"该账号尚未加入账号池；", "需要新的有效登录数据。"},
             {"该账号已有本地记录，Tessory 暂不重发刷新；", "需要新的有效登录数据。"},
             {"该账号已有本地绑定，原登录态未替换；", "本次新会话未核验，恢复记录保留。"}}) {
        // The closing sentence is paired with the account part, not with the outcome, so only the
        // outcome varies here.
        for (const std::string outcome :
             {"服务响应未知，未重用可能已消耗的旧会话。", "授权服务已拒绝核验（HTTP 401），未重复发送。",
              "授权服务已拒绝核验（HTTP 503），未重复发送。"}) {
            // No separator is added, since each part ends in its own "；" or "。".
            details.push_back(account + outcome + closing);
        }
    }
    return details;
}

TEST(PendingRecordStatusText, EveryDetailReadsWholeInEnglishAndStaysInChinese) {
    for (const auto& detail : pendingRecordDetails()) {
        SCOPED_TRACE(detail);
        const std::string line = "恢复项 12 · " + detail;
        EXPECT_EQ(accountNoticeText(line, ProductLanguage::simplifiedChinese), line);
        const auto english = accountNoticeText(line, ProductLanguage::english);
        EXPECT_TRUE(english.starts_with("Recovery item 12 · ")) << english;
        // Catches a line translated only in part, such as an English account part followed by a
        // Chinese outcome.
        EXPECT_FALSE(holdsChinese(english)) << english;
        // A bare prefix would pass both checks above. The prefix is 20 bytes, because "·" takes
        // two, so the line must exceed 30.
        EXPECT_GT(english.size(), std::string("Recovery item 12 · ").size() + 10) << english;
    }
}

// Compares exact wording, which the looser checks of the previous test can't. The last check uses
// a detail that does translate behind a number, so it is the "x" that leaves the line unchanged.
TEST(PendingRecordStatusText, TheUnknownRefreshOutcomeIsOneEnglishSentenceSequence) {
    struct Case {
        std::string line;
        std::string english;
    };
    // The two cases differ in number, account part, outcome and closing.
    const std::vector<Case> cases = {
        {"恢复项 1 · 该账号尚未加入账号池；授权服务已拒绝核验（HTTP 401），未重复发送。需要新的有效登录数据。",
         "Recovery item 1 · This account is not in the account pool yet; the sign-in service refused the check "
         "(HTTP 401) and it was not sent again. New valid sign-in data is needed."},
        {"恢复项 3 · 该账号已有本地绑定，原登录态未替换；服务响应未知，未重用可能已消耗的旧会话。本次新会话未核验，"
         "恢复记录保留。",
         "Recovery item 3 · This account already has a local binding, and its original sign-in was not replaced; "
         "the service's answer is unknown, and the old session it may have used up was not reused. This new "
         "session is not checked; the recovery record is kept."},
    };
    for (const auto& [line, english] : cases) EXPECT_EQ(accountNoticeText(line, ProductLanguage::english), english);
    // Not a status line: looked up as it is.
    EXPECT_EQ(accountNoticeText("恢复项 x · 会话已安全保全，等待继续核验。", ProductLanguage::english),
              "恢复项 x · 会话已安全保全，等待继续核验。");
}

} // namespace
} // namespace tessory::app
