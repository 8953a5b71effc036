#pragma once
// The command line's login and the account service as the command-line
// account readers see them: a source whose login a test swaps at will and a
// transport whose answers and failures a test chooses.

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReader.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <functional>

namespace tessory::testing::readers {

using namespace std::chrono_literals;
using app::ZudoRerazAccessIdentityProof;
using app::ZudoRerazAccount;
using app::ZudoRerazDisplayIdentity;
using app::ZudoRerazUsage;

inline const platform::WallTime kNow{std::chrono::seconds(1'699'000'000)};

// A stand-in generation of an installation's files: one node named `tag`.
inline app::DesktopBundleQualification::Generation generationNamed(const std::string& tag) { return {{tag, {}}}; }

inline storage::DesktopCachedLoginGrant grantOf(const TestLogin& login) {
    return {login.account().loginGrant(), kNow - 3600s};
}

// The command line's login as the bridge would read it; a test swaps it at will.
class FixtureSource final : public app::CodexCLIAccountSourceReading {
public:
    void signIn(const TestLogin& login, std::string generation = "g1") {
        candidate = storage::DesktopLoginCandidate{login.accountID, login.userID, std::move(generation)};
        grant = grantOf(login);
    }
    std::optional<storage::DesktopLoginCandidate> loginCandidate() override {
        ++candidateReads;
        return candidate;
    }
    storage::DesktopCachedLoginGrant cachedGrant(const storage::DesktopLoginCandidate&) override { return grant; }

    std::optional<storage::DesktopLoginCandidate> candidate;
    storage::DesktopCachedLoginGrant grant;
    int candidateReads = 0;
};

inline ZudoRerazUsage usageOf(const ZudoRerazAccount& account, const std::string& remaining = "27") {
    return ZudoRerazUsage::fromJson(
        nlohmann::json::parse(R"({"account_id":")" + account.accountID + R"(","user_id":")" + account.userID +
                              R"(","plan_type":"plus","rate_limit":{"primary_window":{"used_percent":)" + remaining +
                              R"(}},"rate_limit_reset_credits":{"available_count":2}})"));
}

class FixtureTransport final : public app::CodexCLIAccountIdentityTransporting {
public:
    std::optional<ZudoRerazDisplayIdentity> currentDisplayIdentity(const ZudoRerazAccount& account,
                                                                   std::stop_token) override {
        ++identityReads;
        if (onIdentity) onIdentity();
        if (identityError) std::rethrow_exception(identityError);
        if (!identity) return std::nullopt;
        EXPECT_EQ(account.requiresGrantVerification, true);
        return identity;
    }
    ZudoRerazAccessIdentityProof currentDisplayWorkspace(const ZudoRerazAccount& account, std::stop_token) override {
        ++workspaceReads;
        if (workspaceError) std::rethrow_exception(workspaceError);
        auto reported = account;
        if (workspaceAccount) reported.accountID = *workspaceAccount;
        return ZudoRerazAccessIdentityProof(reported, usageOf(reported));
    }

    std::optional<ZudoRerazDisplayIdentity> identity = ZudoRerazDisplayIdentity{"auth0|ada", "ada@example.com", "Ada"};
    std::exception_ptr identityError;
    std::exception_ptr workspaceError;
    std::optional<std::string> workspaceAccount;
    std::function<void()> onIdentity;
    int identityReads = 0;
    int workspaceReads = 0;
};

// Runs a task to its end on a manual runtime and keeps its value or error.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T>
platform::Task<> into(platform::Task<T> task, Outcome<T>& outcome) {
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

template <class T>
Outcome<T> runToEnd(platform::ManualTaskRuntime& rt, platform::Task<T> task) {
    Outcome<T> outcome;
    platform::spawnDetached(rt.runtime, into(std::move(task), outcome));
    rt.runUntilIdle();
    return outcome;
}

inline std::optional<std::int64_t> statusOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const app::ZudoRerazReadFailure& failure) {
        return failure.statusCode;
    } catch (...) {
        return std::nullopt;
    }
}

template <class E>
std::optional<typename E::Case> caseOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const E& failure) {
        return failure.errorCase();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tessory::testing::readers
