#pragma once
// What the handoff benchmarks share: a desktop host that quits and launches
// at once, and Codex credential files for a login that stays usable.

#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tessory::bench {

using storage::DesktopAccessHostInstance;

class InstantAccessHost final : public storage::DesktopCurrentAccessHost {
public:
    void preflight() override {}
    bool isRunning() const override { return running.has_value(); }
    platform::Task<void> quitNormally() override {
        running.reset();
        co_return;
    }
    platform::Task<void> launch() override {
        running = next();
        co_return;
    }
    std::string currentAccessDescriptor() override { return R"({"bundle":"/opt/chatgpt"})"; }
    std::vector<DesktopAccessHostInstance> currentAccessInstances() override {
        if (running) return {*running};
        return {};
    }
    platform::Task<void> quitCurrentAccessHost(std::vector<DesktopAccessHostInstance>, Checkpoint checkpoint) override {
        checkpoint();
        running.reset();
        co_return;
    }
    platform::Task<std::optional<storage::DesktopAccessHostInstance>> launchCurrentAccessHost(std::string,
                                                                                      Checkpoint checkpoint) override {
        checkpoint();
        running = next();
        co_return *running;
    }

    std::optional<DesktopAccessHostInstance> running;

private:
    DesktopAccessHostInstance next() {
        ++pid_;
        return {pid_, platform::WallTime(std::chrono::seconds(pid_)), "/opt/chatgpt"};
    }
    std::int32_t pid_ = 100;
};

inline std::string jwt(const std::string& account, std::int64_t expiry) {
    const nlohmann::json claims{
        {"https://api.openai.com/auth",
         {{"chatgpt_account_id", account}, {"chatgpt_user_id", "user-1"}, {"user_id", "user-1"}}},
        {"iss", "https://auth.openai.com"},
        {"exp", expiry}};
    return platform::base64UrlEncode(platform::asBytes(std::string(R"({"alg":"RS256","typ":"JWT"})"))) + "." +
        platform::base64UrlEncode(platform::asBytes(claims.dump())) + ".ZmFrZS1zaWduYXR1cmU";
}

inline std::string authText(const std::string& account, std::int64_t expiry) {
    return nlohmann::json{{"OPENAI_API_KEY", nullptr},
                          {"tokens",
                           {{"id_token", jwt(account, expiry)},
                            {"access_token", jwt(account, expiry)},
                            {"refresh_token", "rt_" + account},
                            {"account_id", account}}},
                          {"last_refresh", "2025-08-06T16:41:36.232Z"}}
        .dump(2);
}

} // namespace tessory::bench
