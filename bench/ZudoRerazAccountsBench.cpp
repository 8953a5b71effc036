// The saved Codex accounts: importing a pasted batch of 32 logins filling
// 1 MiB, digesting one account record, and loading 128 saved accounts from the
// owner-only file keychain.

#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tessory::app {
namespace {

using Json = nlohmann::json;

// Only the middle part carries data: the payload's JSON in base64url. The first and last parts are
// the same fixed text for every token, so nothing here signs the payload.
std::string token(const Json& payload) {
    return "eyJhbGciOiJSUzI1NiJ9." + platform::base64UrlEncode(platform::asBytes(payload.dump())) + ".c2ln";
}

// The index goes into the account, user and email, so the logins of a batch never share an
// identity. The padding is counted before encoding: it sits in the ID token's payload, and base64
// turns 3 bytes into 4 characters, so 23,000 bytes add about 30,667 to the text.
Json login(int index, std::size_t padding) {
    const std::string account = "acct-" + std::to_string(index);
    const std::string user = "user-" + std::to_string(index);
    const Json auth = {{"chatgpt_account_id", account}, {"chatgpt_user_id", user}, {"chatgpt_plan_type", "plus"}};
    const Json id = {{"iss", "https://auth.openai.com"},
                     {"sub", "auth0|" + user},
                     {"aud", {"app_EMoamEEZ73f0CkXaXp7hrann"}},
                     {"email", user + "@example.com"},
                     {"name", "User " + std::to_string(index)},
                     {std::string(ZudoRerazTokenClaims::kAuthClaimsName), auth},
                     {"padding", std::string(padding, 'p')}};
    // Both tokens carry the same auth claims, and the account is repeated beside them as
    // account_id, so the parts of a login agree. The expiry is in Unix seconds and falls in 2030.
    const Json access = {{"exp", 1'900'000'000}, {std::string(ZudoRerazTokenClaims::kAuthClaimsName), auth}};
    return {{"OPENAI_API_KEY", nullptr},
            {"auth_mode", "chatgpt"},
            {"last_refresh", "2025-01-02T03:04:05.678Z"},
            {"tokens",
             {{"id_token", token(id)},
              {"access_token", token(access)},
              {"refresh_token", "rt_" + std::to_string(index) + "_refresh_token_value"},
              {"account_id", account}}}};
}

// 32 logins whose text is just under 1 MiB.
std::string megabytePaste() {
    Json list = Json::array();
    // Padding alone takes about 32 × 30,667 = 981,000 characters, which leaves roughly 2,100 per
    // login for everything else before the text passes 1 MiB.
    for (int index = 0; index < 32; ++index) list.push_back(login(index, 23'000));
    std::string text = list.dump();
    // Must come before the resize, which would cut a longer text in the middle of its JSON. A
    // shorter one is filled with trailing spaces, which JSON allows.
    if (text.size() > 1'048'576) std::abort();
    text.resize(1'048'576, ' ');
    return text;
}

void BM_ImportOneMebibytePasteOf32Logins(benchmark::State& state) {
    const std::string text = megabytePaste();
    for (auto _ : state) {
        auto rows = ZudoRerazImportDocument::parse(text);
        // Stops the run if the batch is split into another number of rows or the last login is
        // refused, since the time would then be for different work.
        if (rows.size() != 32 || !rows.back().candidate) std::abort();
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ImportOneMebibytePasteOf32Logins)->Unit(benchmark::kMillisecond);

// Builds the account through the importer, from the same login text as the paste but with little
// padding. The random binding makes two calls with one index return different records, so callers
// that repeat a measurement build the account once, before the loop.
ZudoRerazAccount sampleAccount(int index) {
    auto rows = ZudoRerazImportDocument::parse(login(index, 200).dump());
    if (!rows.at(0).candidate) std::abort();
    auto account = *rows[0].candidate;
    account.queueBindingID = platform::Uuid::random();
    return account;
}

void BM_DigestOfAnAccountRecord(benchmark::State& state) {
    const auto account = sampleAccount(1);
    for (auto _ : state) benchmark::DoNotOptimize(ZudoRerazProtectedValue::digest(account));
}
BENCHMARK(BM_DigestOfAnAccountRecord)->Unit(benchmark::kMicrosecond);

void BM_SeatOfAnAccount(benchmark::State& state) {
    const auto account = sampleAccount(1);
    for (auto _ : state) benchmark::DoNotOptimize(account.seatID());
}
BENCHMARK(BM_SeatOfAnAccount)->Unit(benchmark::kMicrosecond);

void BM_LoadOf128SavedAccountsFromTheFileKeychain(benchmark::State& state) {
    std::string pattern = std::filesystem::temp_directory_path() / "tessory-bench-XXXXXX";
    // mkdtemp writes the final name over the X characters in the string itself, so the folder path
    // can only be taken from it afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path folder(pattern);
    {
        // The inner scope destroys the store and the keychain before their folder is removed.
        auto keychain = std::make_shared<platform::KeychainFileBackend>(folder / "keychain");
        ZudoRerazAccountStore store(keychain, platform::Uuid::random(), std::nullopt);
        // Saving happens before the timed loop. The indices 0 to 127 give 128 distinct accounts,
        // which the count after each load relies on.
        for (int index = 0; index < 128; ++index) store.save(sampleAccount(index));
        for (auto _ : state) {
            const auto loaded = store.load();
            if (loaded.accounts.size() != 128) std::abort();
            benchmark::DoNotOptimize(loaded);
        }
    }
    std::error_code ignored;
    // With an error code the removal reports failure without throwing, so leftover files don't end
    // the run.
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_LoadOf128SavedAccountsFromTheFileKeychain)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessory::app

BENCHMARK_MAIN();
