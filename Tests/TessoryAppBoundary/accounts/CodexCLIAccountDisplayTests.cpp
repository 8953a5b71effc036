/*
 * Checks how a CLI reading is matched to one of several seats, and how e-mail addresses are
 * normalised for that comparison. Three rules are covered, resolve, resolveSharedLocal and
 * resolveDefaultCLIIdentity, each taking a reading, whether the host is running, the candidate
 * subjects and the current time. They answer with a matched seat, unbound, ambiguous or
 * unavailable. The helpers build a reading and a subject that agree by default, so each case
 * changes the one thing it is about.
 */
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

// An accepted address comes back trimmed and in lower case; missing and rejected input both come
// back as nullopt, so a caller cannot tell them apart.
TEST(CodexCLIAccountDisplayTests, NormalizedEmailTable) {
    struct Case {
        std::optional<std::string> input;
        std::optional<std::string> expected;
    };
    // The length limit is 320 bytes in all: "a@" plus 318 letters is kept, and one more letter is
    // refused. A domain without a dot is fine, but a second "@", an empty side, an inner space, an
    // ellipsis, a control character or a byte that is not valid UTF-8 is refused.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {" Ada@Example.COM\n", "ada@example.com"},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"ada@@example.com", std::nullopt},
        {"@example.com", std::nullopt},
        {"ada@", std::nullopt},
        {"ada example@x.com", std::nullopt},
        {"ada@exam\u2026", std::nullopt},
        {"ada\u0007@x.com", std::nullopt},
        {"a@" + std::string(318, 'b'), "a@" + std::string(318, 'b')},
        {"a@" + std::string(319, 'b'), std::nullopt},
        {"ada@localhost", "ada@localhost"},
        {std::string("ada\xff@x.com"), std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CodexCLIAccountDisplayMatch::normalizedEmail(testCase.input), testCase.expected)
            << testCase.input.value_or("<none>");
    }
}

using platform::SwiftDate;
using Mode = CodexCLIAccountMetadata::Mode;
using Source = CodexCLIAccountMetadata::IdentitySource;
using Result = CodexCLIAccountDisplayMatchResult;

constexpr SwiftDate kCodexCLIAccountDisplayNow{700'000'000};

// Negative seconds give a time in the past; the helper below negates its age argument for that
// reason.
SwiftDate afterCodexCLIAccountDisplay(double seconds) { return {kCodexCLIAccountDisplayNow.secondsSinceReferenceDate + seconds}; }

// The address is in mixed case on purpose of the comparison, since subjects spell it differently.
// The age applies to the reading and to its workspace proof alike, and a negative age puts both in
// the future.
CodexCLIAccountMetadata reading(Source source, double observedAgo = 10) {
    CodexCLIAccountMetadata reading;
    reading.mode = Mode::chatGPT;
    reading.email = "Ada@Example.com";
    reading.workspaceID = "ws";
    reading.observedAt = afterCodexCLIAccountDisplay(-observedAgo);
    reading.identitySource = source;
    reading.verifiedUserID = "user";
    reading.workspaceVerified = true;
    reading.workspaceProofObservedAt = afterCodexCLIAccountDisplay(-observedAgo);
    return CodexCLIAccountMetadata::make(std::move(reading));
}

// The default workspace and user equal those set by reading(), so a subject given just a seat and
// an e-mail already agrees on both. The e-mail is stored as passed, without normalising.
CodexCLIAccountDisplaySubject subject(std::string seat, std::optional<std::string> email, std::string workspace = "ws",
                                      std::optional<std::string> user = "user") {
    return {std::move(seat), std::move(email), std::move(workspace), std::move(user)};
}

// A host that is not running and one whose state is unknown are treated alike. Each rule gets a
// source that it accepts elsewhere in these tests, so the refusal comes from the running flag.
TEST(CodexCLIAccountDisplayTests, EveryRuleNeedsARunningHost) {
    const std::vector<CodexCLIAccountDisplaySubject> subjects{subject("s", "ada@example.com")};
    for (const std::optional<bool> running : {std::optional<bool>(false), std::optional<bool>()}) {
        EXPECT_EQ(CodexCLIAccountDisplayMatch::resolve(reading(Source::officialQuery), running, subjects, kCodexCLIAccountDisplayNow),
                  Result::unavailable());
        EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(reading(Source::fileUserInfo), running, subjects, kCodexCLIAccountDisplayNow),
                  Result::unavailable());
        EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveDefaultCLIIdentity(reading(Source::defaultCLIFile), running,
                                                                         subjects, kCodexCLIAccountDisplayNow),
                  Result::unavailable());
    }
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolve(std::nullopt, true, subjects, kCodexCLIAccountDisplayNow), Result::unavailable());
}

// Unavailable means the reading itself cannot be used; unbound means it can, but no subject fits.
// An officialQuery reading is compared by e-mail and, when it has one, by workspace. A
// fileUserInfo reading is compared by workspace and user, so a different e-mail on the subject
// does not stop the match.
TEST(CodexCLIAccountDisplayTests, QueryRule) {
    struct Case {
        const char* label;
        CodexCLIAccountMetadata metadata;
        std::vector<CodexCLIAccountDisplaySubject> subjects;
        Result expected;
    };
    // Without a workspace the e-mail decides alone. One subject with that address is matched
    // whatever its workspace, and two subjects in workspaces "a" and "b" both fit, which makes the
    // result ambiguous.
    auto noWorkspace = reading(Source::officialQuery);
    noWorkspace.workspaceID.reset();
    // This source is matched by workspace and user, yet the reading must still carry an e-mail to
    // be used at all.
    auto noEmail = reading(Source::fileUserInfo);
    noEmail.email.reset();
    auto oldProof = reading(Source::fileUserInfo);
    // The reading itself stays 10 s old, so the refusal in this case can come only from the proof
    // being 100 s old.
    oldProof.workspaceProofObservedAt = afterCodexCLIAccountDisplay(-100);
    auto signedOut = reading(Source::officialQuery);
    signedOut.mode = Mode::signedOut;
    // The age limit includes 90 s and excludes 90.5 s. An age of -1 dates the reading one second
    // after the current time, which is refused as well.
    const Case cases[] = {
        {"90 s old, e-mail in other case", reading(Source::officialQuery, 90), {subject("s", "ADA@example.com")},
         Result::matched("s")},
        {"90.5 s old", reading(Source::officialQuery, 90.5), {subject("s", "ada@example.com")}, Result::unavailable()},
        {"in the future", reading(Source::officialQuery, -1), {subject("s", "ada@example.com")}, Result::unavailable()},
        {"other workspace", reading(Source::officialQuery), {subject("s", "ada@example.com", "other")}, Result::unbound()},
        {"no workspace, one fit", noWorkspace, {subject("s", "ada@example.com", "other")}, Result::matched("s")},
        {"no workspace, two fits", noWorkspace,
         {subject("s", "ada@example.com", "a"), subject("t", "ada@example.com", "b")}, Result::ambiguous()},
        {"no workspace, no fit", noWorkspace, {subject("s", "bob@example.com")}, Result::unbound()},
        {"subject without e-mail", reading(Source::officialQuery), {subject("s", std::nullopt)}, Result::unbound()},
        {"user-information reading by workspace and user", reading(Source::fileUserInfo),
         {subject("s", "bob@example.com")}, Result::matched("s")},
        {"user-information reading, subject without user", reading(Source::fileUserInfo),
         {subject("s", "ada@example.com", "ws", std::nullopt)}, Result::unbound()},
        {"user-information reading, proof 100 s old", oldProof, {subject("s", "ada@example.com")}, Result::unavailable()},
        {"user-information reading without e-mail", noEmail, {subject("s", "ada@example.com")}, Result::unavailable()},
        {"signed out", signedOut, {subject("s", "ada@example.com")}, Result::unavailable()},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CodexCLIAccountDisplayMatch::resolve(testCase.metadata, true, testCase.subjects, kCodexCLIAccountDisplayNow), testCase.expected)
            << testCase.label;
    }
}

// Both rules use workspace and user, but they accept different sources and ages. The subjects here
// mostly lack an e-mail, to show that it is not needed for a match.
TEST(CodexCLIAccountDisplayTests, SharedLocalAndDefaultFileRules) {
    using Match = CodexCLIAccountDisplayMatch::Subjects;
    const auto shared = reading(Source::fileUserInfo);
    // A conflicting e-mail makes the reading unavailable under this rule, although resolve matches
    // the same pair by workspace and user.
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(shared, true, Match{subject("s", "bob@example.com")}, kCodexCLIAccountDisplayNow),
              Result::unavailable());
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(shared, true, Match{subject("s", std::nullopt)}, kCodexCLIAccountDisplayNow),
              Result::matched("s"));
    // Text that is not a valid address counts as missing and not as a conflict, so the match
    // stands.
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(shared, true, Match{subject("s", "not an address")}, kCodexCLIAccountDisplayNow),
              Result::matched("s"));
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(shared, true, Match{subject("s", "ADA@example.com")}, kCodexCLIAccountDisplayNow),
              Result::matched("s"));
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(shared, true, {}, kCodexCLIAccountDisplayNow), Result::unbound());
    // Two seats with the same workspace and user cannot be told apart, so neither is chosen.
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(
                  shared, true, Match{subject("s", std::nullopt), subject("t", std::nullopt)}, kCodexCLIAccountDisplayNow),
              Result::ambiguous());
    // With no subjects a usable reading would give unbound, as above; unavailable therefore shows
    // that the source is refused before any matching.
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(reading(Source::officialQuery), true, {}, kCodexCLIAccountDisplayNow),
              Result::unavailable());
    auto unverified = shared;
    // The empty subject list serves the same purpose here: the missing verification is what turns
    // unbound into unavailable.
    unverified.workspaceVerified = false;
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveSharedLocal(unverified, true, {}, kCodexCLIAccountDisplayNow), Result::unavailable());

    const Match fit{subject("s", std::nullopt)};
    // This rule has a shorter limit than resolve: 15 s is still accepted and 16 s is not.
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveDefaultCLIIdentity(reading(Source::defaultCLIFile, 15), true, fit, kCodexCLIAccountDisplayNow),
              Result::matched("s"));
    // An officialQuery reading is accepted here as well as a defaultCLIFile one, while
    // fileUserInfo is refused below even at 10 s.
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveDefaultCLIIdentity(reading(Source::officialQuery, 1), true, fit, kCodexCLIAccountDisplayNow),
              Result::matched("s"));
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveDefaultCLIIdentity(reading(Source::defaultCLIFile, 16), true, fit, kCodexCLIAccountDisplayNow),
              Result::unavailable());
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveDefaultCLIIdentity(reading(Source::fileUserInfo), true, fit, kCodexCLIAccountDisplayNow),
              Result::unavailable());
    auto unverifiedFile = reading(Source::defaultCLIFile);
    unverifiedFile.workspaceVerified = false;
    EXPECT_EQ(CodexCLIAccountDisplayMatch::resolveDefaultCLIIdentity(unverifiedFile, true, fit, kCodexCLIAccountDisplayNow),
              Result::unavailable());

    // A seat id exists only on a matched result, so callers must expect nullopt from the other
    // three.
    EXPECT_EQ(Result::unbound().seatID(), std::nullopt);
    EXPECT_EQ(Result::ambiguous().seatID(), std::nullopt);
    EXPECT_EQ(Result::unavailable().seatID(), std::nullopt);
    EXPECT_EQ(Result::matched("s").seatID(), "s");
}

} // namespace
} // namespace tessory::boundary
