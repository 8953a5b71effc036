// The published account state: its starting value, equality, and every
// derived member over tables of states.

#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace tessory::testing {
namespace {

using app::ZudoRerazSurfaceState;
using boundary::CodexAccountFacts;
using boundary::CodexAccountLampState;
using Match = boundary::CodexCLIAccountDisplayMatchResult;
using ZudoRerazSurfaceStatePhase = ZudoRerazSurfaceState::Phase;
using Reason = ZudoRerazSurfaceState::LoginObservationReason;

CodexAccountFacts card(std::string seat) {
    CodexAccountFacts facts;
    facts.id = std::move(seat);
    facts.name = "Ada";
    return facts;
}

boundary::CodexCLIAccountMetadata cliReading(double observedAt) {
    boundary::CodexCLIAccountMetadata metadata;
    metadata.mode = boundary::CodexCLIAccountMetadata::Mode::chatGPT;
    metadata.email = "ada@example.com";
    metadata.observedAt = platform::SwiftDate{observedAt};
    return metadata;
}

// Two saved cards, the desktop application running and not yet observed.
ZudoRerazSurfaceState runningState() {
    ZudoRerazSurfaceState state;
    state.loaded = true;
    state.accounts = {card("a"), card("b")};
    state.desktopHostIsRunning = true;
    return state;
}

TEST(ZudoRerazSurfaceStateStart, HoldsTheStartingValues) {
    const ZudoRerazSurfaceState state;
    EXPECT_EQ(state.phase, ZudoRerazSurfaceStatePhase::idle);
    EXPECT_EQ(state.guiDisplayUnavailable, app::ChatGPTDisplayUnavailable::notObserved);
    EXPECT_EQ(state.cliDisplayMatch, Match::unavailable());
    EXPECT_EQ(state.recoveryPresenceDiagnostic, storage::DesktopRecoveryPresenceDiagnostic{});
    EXPECT_EQ(state.externalConfigurationReadState,
              app::ExternalConfigurationReadState::of(app::ExternalConfigurationReadState::Plain::notSelected));
    EXPECT_EQ(state.cliObservationReason, Reason::loading);
    EXPECT_EQ(state.cliSessionState, boundary::CodexCurrentLogin::unknown());
    EXPECT_EQ(state.desktopHostIsRunning, std::nullopt);
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(state.pendingImportCount, 0);
    EXPECT_FALSE(state.accountsDisplaySnapshot().savedAccountList().isLoaded());
    EXPECT_EQ(state.cardSwitchBusyHint(product::ProductLanguage::simplifiedChinese), std::nullopt);
}

TEST(ZudoRerazSurfaceStateEquality, TwoFreshStatesDifferByTheirObservationEpoch) {
    const ZudoRerazSurfaceState first;
    const ZudoRerazSurfaceState second;
    EXPECT_NE(first, second);
    ZudoRerazSurfaceState copy = second;
    EXPECT_EQ(copy, second);
    copy.cliObservationEpoch = first.cliObservationEpoch;
    EXPECT_EQ(copy, first);
}

struct FieldChange {
    const char* name;
    std::function<void(ZudoRerazSurfaceState&)> change;
};

class ZudoRerazSurfaceStateFieldEquality : public ::testing::TestWithParam<FieldChange> {};

TEST_P(ZudoRerazSurfaceStateFieldEquality, AChangeInOneFieldMakesStatesDiffer) {
    const ZudoRerazSurfaceState original;
    ZudoRerazSurfaceState changed = original;
    GetParam().change(changed);
    EXPECT_NE(changed, original);
    ZudoRerazSurfaceState again = original;
    GetParam().change(again);
    EXPECT_EQ(again, changed);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ZudoRerazSurfaceStateFieldEquality,
    ::testing::Values(FieldChange{"phase", [](auto& s) { s.phase = ZudoRerazSurfaceStatePhase::refreshing; }},
                      FieldChange{"importRows", [](auto& s) { s.importRows.push_back({}); }},
                      FieldChange{"accountErrors", [](auto& s) { s.accountErrors["a"] = "x"; }},
                      FieldChange{"cliDisplayMatch", [](auto& s) { s.cliDisplayMatch = Match::matched("a"); }},
                      FieldChange{"matchedSeat", [](auto& s) { s.cliDisplayMatch = Match::unbound(); }},
                      FieldChange{"desktopConfirmation", [](auto& s) { s.desktopConfirmation.emplace(); }},
                      FieldChange{"recoveryPresence",
                                  [](auto& s) { s.recoveryPresenceDiagnostic.sharedMetadataCheckedClear = true; }},
                      FieldChange{"externalState",
                                  [](auto& s) {
                                      s.externalConfigurationReadState =
                                          app::ExternalConfigurationReadState::sourceUnavailable(
                                              app::ExternalConfigurationFailure::unsafeACL);
                                  }},
                      FieldChange{"hostRunningFalse", [](auto& s) { s.desktopHostIsRunning = false; }},
                      FieldChange{"loginHostIsCommandLine", [](auto& s) { s.loginHostIsCommandLine = true; }},
                      FieldChange{
                          "currentSource",
                          [](auto& s) { s.currentSource = ZudoRerazSurfaceState::CurrentSource::cliSharedAuth; }},
                      FieldChange{"qualification",
                                  [](auto& s) {
                                      s.manualActivationQualification = {{"a", true}};
                                  }},
                      FieldChange{"qualificationStopped",
                                  [](auto& s) {
                                      s.manualActivationQualification = {{"", false}};
                                  }}),
    [](const ::testing::TestParamInfo<FieldChange>& info) { return std::string(info.param.name); });

TEST(ZudoRerazSurfaceStateEnumerations, LoginObservationReasonsReadBackFromTheirNames) {
    const auto cases = platform::allCases<Reason>();
    ASSERT_EQ(cases.size(), 26u);
    EXPECT_EQ(cases.front(), Reason::disabled);
    EXPECT_EQ(cases[13], Reason::readFailure);
    EXPECT_EQ(cases.back(), Reason::externalUnsupportedLocation);
    for (const Reason reason : cases) EXPECT_EQ(platform::fromRaw<Reason>(platform::toRaw(reason)), reason);
    EXPECT_EQ(platform::fromRaw<Reason>("Loading"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<Reason>("externalUnsafeAcl"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<Reason>(""), std::nullopt);
    EXPECT_EQ(platform::toRaw(ZudoRerazSurfaceState::CurrentSource::cliSharedAuth), "cliSharedAuth");
}

struct CurrentSeatCase {
    const char* name;
    std::function<void(ZudoRerazSurfaceState&)> arrange;
    std::optional<std::string> expected;
};

class CurrentDisplayMatchedSeat : public ::testing::TestWithParam<CurrentSeatCase> {};

TEST_P(CurrentDisplayMatchedSeat, FollowsTheDisplayOrTheCommandLine) {
    ZudoRerazSurfaceState state = runningState();
    GetParam().arrange(state);
    EXPECT_EQ(state.currentDisplayMatchedSeatID(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentDisplayMatchedSeat,
    ::testing::Values(CurrentSeatCase{"hostRunningUnknown",
                                      [](auto& s) {
                                          s.desktopHostIsRunning.reset();
                                          s.usesDefaultCLIIdentity = true;
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      std::nullopt},
                      CurrentSeatCase{"hostStopped",
                                      [](auto& s) {
                                          s.desktopHostIsRunning = false;
                                          s.usesDefaultCLIIdentity = true;
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      std::nullopt},
                      CurrentSeatCase{"commandLineHostWithNothingRunning",
                                      [](auto& s) {
                                          s.desktopHostIsRunning = false;
                                          s.loginHostIsCommandLine = true;
                                          s.usesDefaultCLIIdentity = true;
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      "a"},
                      CurrentSeatCase{"commandLineHostSwitching",
                                      [](auto& s) {
                                          s.desktopHostIsRunning = false;
                                          s.loginHostIsCommandLine = true;
                                          s.usesDefaultCLIIdentity = true;
                                          s.phase = ZudoRerazSurfaceStatePhase::switching;
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      std::nullopt},
                      CurrentSeatCase{"switching",
                                      [](auto& s) {
                                          s.phase = ZudoRerazSurfaceStatePhase::switching;
                                          s.guiDisplayMatchedSeatID = "a";
                                          s.guiDisplayObservedAt = platform::SwiftDate{1};
                                      },
                                      std::nullopt},
                      CurrentSeatCase{"recoveryWaits",
                                      [](auto& s) {
                                          s.desktopRecoveryAvailable = true;
                                          s.guiDisplayMatchedSeatID = "a";
                                          s.guiDisplayObservedAt = platform::SwiftDate{1};
                                      },
                                      std::nullopt},
                      CurrentSeatCase{"displayObserved",
                                      [](auto& s) {
                                          s.guiDisplayMatchedSeatID = "b";
                                          s.guiDisplayObservedAt = platform::SwiftDate{1};
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      "b"},
                      CurrentSeatCase{"displayNamesNoCardCommandLineIgnored",
                                      [](auto& s) {
                                          s.guiDisplayMatchedSeatID = "gone";
                                          s.guiDisplayObservedAt = platform::SwiftDate{1};
                                          s.usesSharedLocalDisplay = true;
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      std::nullopt},
                      CurrentSeatCase{"displayNotObservedNoSharedDisplay",
                                      [](auto& s) { s.cliDisplayMatch = Match::matched("a"); }, std::nullopt},
                      CurrentSeatCase{"sharedDisplayUsesCommandLine",
                                      [](auto& s) {
                                          s.usesSharedLocalDisplay = true;
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      "a"},
                      CurrentSeatCase{"sharedDisplayReadPending",
                                      [](auto& s) {
                                          s.usesSharedLocalDisplay = true;
                                          s.officialCLIObservationPending = true;
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      std::nullopt},
                      CurrentSeatCase{"defaultIdentityIgnoresDisplay",
                                      [](auto& s) {
                                          s.usesDefaultCLIIdentity = true;
                                          s.guiDisplayMatchedSeatID = "b";
                                          s.guiDisplayObservedAt = platform::SwiftDate{1};
                                          s.cliDisplayMatch = Match::matched("a");
                                      },
                                      "a"},
                      CurrentSeatCase{"defaultIdentityUnbound",
                                      [](auto& s) {
                                          s.usesDefaultCLIIdentity = true;
                                          s.cliDisplayMatch = Match::unbound();
                                      },
                                      std::nullopt}),
    [](const ::testing::TestParamInfo<CurrentSeatCase>& info) { return std::string(info.param.name); });

struct UnboundCase {
    const char* name;
    std::function<void(ZudoRerazSurfaceState&)> arrange;
    bool expected;
};

class VerifiedUnboundDesktop : public ::testing::TestWithParam<UnboundCase> {};

TEST_P(VerifiedUnboundDesktop, NeedsEveryCondition) {
    ZudoRerazSurfaceState state = runningState();
    state.usesSharedLocalDisplay = true;
    state.cliDisplayMatch = Match::unbound();
    state.officialCLIAccount = cliReading(5);
    GetParam().arrange(state);
    EXPECT_EQ(state.verifiedUnboundDesktop().has_value(), GetParam().expected);
    if (GetParam().expected) {
        EXPECT_EQ(state.verifiedUnboundDesktop(), state.officialCLIAccount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifiedUnboundDesktop,
    ::testing::Values(UnboundCase{"allHold", [](auto&) {}, true},
                      UnboundCase{"noSharedDisplay", [](auto& s) { s.usesSharedLocalDisplay = false; }, false},
                      UnboundCase{"hostUnknown", [](auto& s) { s.desktopHostIsRunning.reset(); }, false},
                      UnboundCase{"matched", [](auto& s) { s.cliDisplayMatch = Match::matched("a"); }, false},
                      UnboundCase{"ambiguous", [](auto& s) { s.cliDisplayMatch = Match::ambiguous(); }, false},
                      UnboundCase{"displayObserved", [](auto& s) { s.guiDisplayObservedAt = platform::SwiftDate{1}; },
                                  false},
                      UnboundCase{"readPending", [](auto& s) { s.officialCLIObservationPending = true; }, false},
                      UnboundCase{"nothingRead", [](auto& s) { s.officialCLIAccount.reset(); }, false}),
    [](const ::testing::TestParamInfo<UnboundCase>& info) { return std::string(info.param.name); });

TEST(ZudoRerazSurfaceStateSnapshot, BeforeRestorationTheListIsUnavailableNeverLoading) {
    ZudoRerazSurfaceState state = runningState();
    state.loaded = false;
    const auto snapshot = state.accountsDisplaySnapshot();
    EXPECT_EQ(snapshot.savedAccountList().kind(), boundary::CodexSavedAccountList::Kind::unavailable);
    EXPECT_EQ(snapshot.currentHostState(), boundary::CodexCurrentLogin::unknown());
}

TEST(ZudoRerazSurfaceStateSnapshot, TheDisplayedAccountCarriesTheDisplayTime) {
    ZudoRerazSurfaceState state = runningState();
    state.guiDisplayMatchedSeatID = "b";
    state.guiDisplayObservedAt = platform::SwiftDate{42};
    state.officialCLIAccount = cliReading(7);
    state.officialCLIObservationPending = true;
    state.usesOfficialCLIObservation = true;
    const auto snapshot = state.accountsDisplaySnapshot();
    EXPECT_EQ(snapshot.currentHostState(), boundary::CodexCurrentLogin::signedIn("b"));
    ASSERT_TRUE(snapshot.currentAccount());
    EXPECT_EQ(snapshot.currentAccount()->id, "b");
    EXPECT_EQ(snapshot.observedAt(), platform::SwiftDate{42});
    EXPECT_EQ(snapshot.savedAccounts().size(), 2u);
    // The command line's own reading never reaches the snapshot.
    EXPECT_FALSE(snapshot.usesOfficialCLIObservation());
    EXPECT_FALSE(snapshot.officialCLIAccount());
    EXPECT_FALSE(snapshot.officialCLIObservationPending());
}

TEST(ZudoRerazSurfaceStateSnapshot, TheCommandLinesMatchCarriesItsReadingTime) {
    ZudoRerazSurfaceState state = runningState();
    state.usesDefaultCLIIdentity = true;
    state.guiDisplayMatchedSeatID = "a";
    state.guiDisplayObservedAt = platform::SwiftDate{42};
    state.cliDisplayMatch = Match::matched("a");
    state.officialCLIAccount = cliReading(7);
    const auto snapshot = state.accountsDisplaySnapshot();
    ASSERT_TRUE(snapshot.currentAccount());
    EXPECT_EQ(snapshot.observedAt(), platform::SwiftDate{7});

    state.officialCLIAccount.reset();
    EXPECT_EQ(state.accountsDisplaySnapshot().observedAt(), std::nullopt);
}

TEST(ZudoRerazSurfaceStateSnapshot, NoCurrentAccountMeansNoTime) {
    ZudoRerazSurfaceState state = runningState();
    state.usesSharedLocalDisplay = true;
    state.cliDisplayMatch = Match::matched("missing");
    state.officialCLIAccount = cliReading(7);
    const auto snapshot = state.accountsDisplaySnapshot();
    EXPECT_EQ(snapshot.currentHostState(), boundary::CodexCurrentLogin::signedIn("missing"));
    EXPECT_FALSE(snapshot.currentAccount());
    EXPECT_EQ(snapshot.observedAt(), std::nullopt);
}

struct LampCase {
    const char* name;
    std::function<void(ZudoRerazSurfaceState&)> arrange;
    CodexAccountLampState expected;
};

class AccountLamp : public ::testing::TestWithParam<LampCase> {};

TEST_P(AccountLamp, TakesTheFirstRuleThatApplies) {
    ZudoRerazSurfaceState state = runningState();
    state.usesSharedLocalDisplay = true;
    GetParam().arrange(state);
    EXPECT_EQ(state.accountLampState("a"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountLamp,
                         ::testing::Values(LampCase{"current",
                                                    [](auto& s) {
                                                        s.cliDisplayMatch = Match::matched("a");
                                                        s.connectionFailedSeatIDs = {"a"};
                                                    },
                                                    CodexAccountLampState::running},
                                           LampCase{"failedAndHealthy",
                                                    [](auto& s) {
                                                        s.connectionFailedSeatIDs = {"a"};
                                                        s.healthyBindingSeatIDs = {"a"};
                                                    },
                                                    CodexAccountLampState::connectionFailed},
                                           LampCase{"healthy", [](auto& s) { s.healthyBindingSeatIDs = {"a"}; },
                                                    CodexAccountLampState::standby},
                                           LampCase{"currentButHostStopped",
                                                    [](auto& s) {
                                                        s.cliDisplayMatch = Match::matched("a");
                                                        s.desktopHostIsRunning = false;
                                                        s.healthyBindingSeatIDs = {"a"};
                                                    },
                                                    CodexAccountLampState::standby},
                                           LampCase{"otherSeatCurrent",
                                                    [](auto& s) { s.cliDisplayMatch = Match::matched("b"); },
                                                    CodexAccountLampState::unknown},
                                           LampCase{"nothingKnown", [](auto&) {}, CodexAccountLampState::unknown}),
                         [](const ::testing::TestParamInfo<LampCase>& info) { return std::string(info.param.name); });

struct ReadFailureCase {
    const char* name;
    std::exception_ptr error;
    bool requiredRead;
    bool connectionFailed;
};

class ConnectionReadFailure : public ::testing::TestWithParam<ReadFailureCase> {};

TEST_P(ConnectionReadFailure, MovesTheSeatOnlyForConnectionFailures) {
    ZudoRerazSurfaceState state;
    state.healthyBindingSeatIDs = {"a", "b"};
    state.connectionFailedSeatIDs = {"c"};
    const ZudoRerazSurfaceState before = state;
    const bool answer = state.observeConnectionReadFailure(GetParam().error, "a", GetParam().requiredRead);
    EXPECT_EQ(answer, GetParam().connectionFailed);
    if (GetParam().connectionFailed) {
        EXPECT_EQ(state.healthyBindingSeatIDs, (std::set<std::string>{"b"}));
        EXPECT_EQ(state.connectionFailedSeatIDs, (std::set<std::string>{"a", "c"}));
    } else {
        EXPECT_EQ(state, before);
    }
}

using app::ZudoRerazError;
using app::ZudoRerazJSONImportError;
using app::ZudoRerazReadFailure;

template <class E>
std::exception_ptr errorPointer(E error) {
    return std::make_exception_ptr(std::move(error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionReadFailure,
    ::testing::Values(
        ReadFailureCase{"readFailureTransient", errorPointer(ZudoRerazReadFailure(ZudoRerazReadFailure::Kind::offline)),
                        false, true},
        ReadFailureCase{"readFailureQuota",
                        errorPointer(ZudoRerazReadFailure(ZudoRerazReadFailure::Kind::malformedQuota, 200)), false,
                        true},
        ReadFailureCase{"identityMismatch", errorPointer(ZudoRerazError(ZudoRerazError::Case::identityMismatch)), false,
                        true},
        ReadFailureCase{"unauthorized", errorPointer(ZudoRerazError(ZudoRerazError::Case::unauthorized)), false, true},
        ReadFailureCase{"invalidResponseOptional", errorPointer(ZudoRerazError(ZudoRerazError::Case::invalidResponse)),
                        false, false},
        ReadFailureCase{"invalidResponseRequired", errorPointer(ZudoRerazError(ZudoRerazError::Case::invalidResponse)),
                        true, true},
        ReadFailureCase{"cancelled", errorPointer(ZudoRerazError(ZudoRerazError::Case::cancelled)), true, false},
        ReadFailureCase{"secureStorage", errorPointer(ZudoRerazError(ZudoRerazError::Case::secureStorage)), true,
                        false},
        ReadFailureCase{"invalidIdentity",
                        errorPointer(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::invalidIdentity)), false,
                        true},
        ReadFailureCase{"identityUnavailable",
                        errorPointer(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::identityUnavailable)),
                        false, true},
        ReadFailureCase{"duplicate", errorPointer(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::duplicate)),
                        true, false},
        ReadFailureCase{"otherError", errorPointer(std::runtime_error("x")), true, false},
        ReadFailureCase{"noError", std::exception_ptr(), true, false}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& info) { return std::string(info.param.name); });

struct BusyHintCase {
    const char* name;
    std::function<void(ZudoRerazSurfaceState&)> arrange;
    std::optional<std::string> chinese;
};

class CardSwitchBusyHint : public ::testing::TestWithParam<BusyHintCase> {};

TEST_P(CardSwitchBusyHint, TakesTheFirstRuleThatApplies) {
    ZudoRerazSurfaceState state;
    GetParam().arrange(state);
    EXPECT_EQ(state.cardSwitchBusyHint(product::ProductLanguage::simplifiedChinese), GetParam().chinese);
    const auto english = state.cardSwitchBusyHint(product::ProductLanguage::english);
    EXPECT_EQ(english.has_value(), GetParam().chinese.has_value());
    // Every hint has an English pair.
    if (english) {
        EXPECT_NE(*english, *GetParam().chinese);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardSwitchBusyHint,
    ::testing::Values(BusyHintCase{"idle", [](auto&) {}, std::nullopt},
                      BusyHintCase{"reviewBeforeImport",
                                   [](auto& s) {
                                       s.reviewingAccountRecovery = true;
                                       s.phase = ZudoRerazSurfaceStatePhase::importing;
                                   },
                                   "正在核对账号保护记录…"},
                      BusyHintCase{"launchBeforeOpenResult",
                                   [](auto& s) {
                                       s.appLaunchInProgress = true;
                                       s.appOpenResultPending = true;
                                   },
                                   "正在打开 ChatGPT…"},
                      BusyHintCase{"openResultBeforePhase",
                                   [](auto& s) {
                                       s.appOpenResultPending = true;
                                       s.phase = ZudoRerazSurfaceStatePhase::authorizing;
                                   },
                                   "请先核对上次打开结果。"},
                      BusyHintCase{"authorizing", [](auto& s) { s.phase = ZudoRerazSurfaceStatePhase::authorizing; }, "正在登录授权"},
                      BusyHintCase{"importing", [](auto& s) { s.phase = ZudoRerazSurfaceStatePhase::importing; }, "正在导入账号"},
                      BusyHintCase{"switching", [](auto& s) { s.phase = ZudoRerazSurfaceStatePhase::switching; }, "正在切换账号"},
                      BusyHintCase{"switchWaitsForManualTarget",
                                   [](auto& s) {
                                       s.phase = ZudoRerazSurfaceStatePhase::switching;
                                       s.manualSwitchTargetSeatID = "a";
                                   },
                                   std::nullopt},
                      BusyHintCase{"refreshing", [](auto& s) { s.phase = ZudoRerazSurfaceStatePhase::refreshing; }, std::nullopt}),
    [](const ::testing::TestParamInfo<BusyHintCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing
