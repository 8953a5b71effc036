#include "App/CodexAccounts/readers/CodexCLIReaderTestSupport.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReader.hpp"
#include "CodexAccounts/readers/CodexDefaultCLILocalIdentityReader.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Metadata = boundary::CodexCLIAccountMetadata;
using QueryError = CodexCLIAccountQueryError;
using ReadFailure = ZudoRerazReadFailure;
using tessory::testing::TestLogin;
using namespace tessory::testing::readers;

struct CodexCLIAccountMetadataReaderFixture {
    platform::ManualTaskRuntime rt;
    std::shared_ptr<FixtureSource> source = std::make_shared<FixtureSource>();
    std::shared_ptr<FixtureTransport> transport = std::make_shared<FixtureTransport>();
    CodexCLIUnauthorizedSources unauthorized{rt.clock};
    platform::WallTime now = kNow;
    bool applicationValid = true;
    CodexCLIAccountMetadataReader reader{{
        source,
        transport,
        [this] { return now; },
        [] { return resolved(); },
        [this](ChatGPTDesktopQualification) { return validate(applicationValid); },
        &unauthorized,
        storage::ProductDiagnostics::create(64, 1 << 20, rt.clock),
    }};

    static platform::Task<ChatGPTDesktopQualification> resolved() {
        co_return ChatGPTDesktopQualification{"/opt/ChatGPT", "/opt/ChatGPT/chatgpt", "/opt/ChatGPT/codex",
                                              generationNamed("generation-1")};
    }
    static platform::Task<bool> validate(bool valid) { co_return valid; }

    Outcome<Metadata> run(platform::Task<Metadata> task) { return runToEnd(rt, std::move(task)); }
    Outcome<Metadata> read() { return run(reader.read()); }
};

TEST(CodexCLIAccountMetadataReaderTests, DefaultReaderReportsTheLoginFile) {
    auto source = std::make_shared<FixtureSource>();
    CodexDefaultCLILocalIdentityReader reader(source, [] { return kNow; });
    platform::ManualTaskRuntime rt;
    const auto out = runToEnd(rt, reader.read());
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->mode, Metadata::Mode::signedOut);
    EXPECT_FALSE(out.value->workspaceID);
    EXPECT_FALSE(out.value->verifiedUserID);

    source->signIn(TestLogin{});
    const auto in = runToEnd(rt, reader.read());
    ASSERT_TRUE(in.value);
    EXPECT_EQ(in.value->mode, Metadata::Mode::chatGPT);
    EXPECT_EQ(in.value->workspaceID, TestLogin{}.accountID);
    EXPECT_EQ(in.value->verifiedUserID, TestLogin{}.userID);
    EXPECT_EQ(in.value->identitySource, Metadata::IdentitySource::defaultCLIFile);
    EXPECT_TRUE(in.value->workspaceVerified);
    EXPECT_FALSE(in.value->email);
    EXPECT_NE(in.value->sourceInstance, out.value->sourceInstance);
    EXPECT_TRUE(reader.permitsScheduledRetry(std::make_exception_ptr(ReadFailure(ReadFailure::Kind::httpRejected, 401))));
    EXPECT_TRUE(reader.failureInvalidatesPreviousObservation(
        std::make_exception_ptr(QueryError(QueryError::Case::sourceChanged))));
    EXPECT_FALSE(reader.failureInvalidatesPreviousObservation(
        std::make_exception_ptr(QueryError(QueryError::Case::timedOut))));
    EXPECT_FALSE(reader.matchesCurrentDisplayCapture(TestLogin{}.account(), *in.value));
    EXPECT_TRUE(dynamic_cast<CodexDefaultCLIIdentityReading*>(&reader));
}

TEST(CodexCLIAccountMetadataReaderTests, VerifiedReadAndItsCapture) {
    CodexCLIAccountMetadataReaderFixture fixture;
    EXPECT_EQ(caseOf<QueryError>(fixture.read().error), QueryError::Case::unavailable);

    const TestLogin login;
    fixture.source->signIn(login);
    const auto out = fixture.read();
    ASSERT_TRUE(out.value);
    const auto& value = *out.value;
    EXPECT_EQ(value.mode, Metadata::Mode::chatGPT);
    EXPECT_EQ(value.email, "ada@example.com");
    EXPECT_EQ(value.displayName, "Ada");
    EXPECT_EQ(value.workspaceID, login.accountID);
    EXPECT_EQ(value.verifiedUserID, login.userID);
    EXPECT_TRUE(value.workspaceVerified);
    EXPECT_EQ(value.identitySource, Metadata::IdentitySource::fileUserInfo);
    ASSERT_TRUE(value.usage);
    EXPECT_EQ(value.usage->remainingPercent, 73);
    EXPECT_EQ(value.usage->plan, "plus");
    EXPECT_EQ(value.usageObservedAt, value.workspaceProofObservedAt);
    EXPECT_TRUE(value.usageObservedAt);
    EXPECT_FALSE(value.plan);

    // The saved account of that very login matches that very observation.
    EXPECT_TRUE(fixture.reader.matchesCurrentDisplayCapture(login.account(), value));
    auto other = value;
    other.sourceInstance = platform::Uuid::random();
    EXPECT_FALSE(fixture.reader.matchesCurrentDisplayCapture(login.account(), other));
    TestLogin rotated;
    rotated.refreshToken = "rt_rotated";
    EXPECT_FALSE(fixture.reader.matchesCurrentDisplayCapture(rotated.account(), value));
    // Once the captured access token is no longer usable.
    fixture.now = platform::WallTime{std::chrono::seconds(1'700'000'000)};
    EXPECT_FALSE(fixture.reader.matchesCurrentDisplayCapture(login.account(), value));
}

TEST(CodexCLIAccountMetadataReaderTests, RefusedLoginsAndHeldRecovery) {
    CodexCLIAccountMetadataReaderFixture fixture;
    const TestLogin login;
    fixture.source->signIn(login);
    fixture.transport->identityError = std::make_exception_ptr(ReadFailure(ReadFailure::Kind::httpRejected, 401));
    const auto refused = fixture.read();
    EXPECT_EQ(statusOf(refused.error), 401);
    EXPECT_FALSE(fixture.reader.permitsScheduledRetry(refused.error));
    EXPECT_TRUE(fixture.reader.failureInvalidatesPreviousObservation(refused.error));
    EXPECT_EQ(fixture.unauthorized.count(), 1u);

    // The same login again: refused without a network read.
    fixture.transport->identityError = nullptr;
    EXPECT_EQ(statusOf(fixture.read().error), 401);
    EXPECT_EQ(fixture.transport->identityReads, 1);
    EXPECT_EQ(fixture.unauthorized.count(), 1u);
    EXPECT_FALSE(fixture.reader.permitsHeldSourceRecovery());

    // Once the refusal has expired the same login may be tried again.
    fixture.rt.clock.advance(CodexCLIUnauthorizedSources::kLifetime);
    EXPECT_TRUE(fixture.reader.permitsHeldSourceRecovery());
    EXPECT_EQ(fixture.unauthorized.count(), 0u);
    fixture.transport->identityError = std::make_exception_ptr(ReadFailure(ReadFailure::Kind::httpRejected, 401));
    EXPECT_EQ(statusOf(fixture.read().error), 401);
    EXPECT_EQ(fixture.transport->identityReads, 2);
    fixture.transport->identityError = nullptr;
    EXPECT_FALSE(fixture.reader.permitsHeldSourceRecovery());

    // Another login that stays the same over two reads lets reads resume.
    TestLogin next;
    next.refreshToken = "rt_next";
    fixture.source->signIn(next, "g2");
    EXPECT_TRUE(fixture.reader.permitsHeldSourceRecovery());
    const auto resumed = fixture.read();
    ASSERT_TRUE(resumed.value);
    // Its success forgets the refusals of the same account and user.
    EXPECT_EQ(fixture.unauthorized.count(), 0u);
}

TEST(CodexCLIAccountMetadataReaderTests, ForbiddenAndMismatchHoldEveryLaterRead) {
    for (const auto& error : {std::make_exception_ptr(ReadFailure(ReadFailure::Kind::accessRejected, 403)),
                              std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::identityMismatch))}) {
        CodexCLIAccountMetadataReaderFixture fixture;
        fixture.source->signIn(TestLogin{});
        fixture.transport->identityError = error;
        const auto first = fixture.read();
        EXPECT_FALSE(fixture.reader.permitsScheduledRetry(first.error));
        fixture.transport->identityError = nullptr;
        TestLogin other;
        other.accountID = "acct-other";
        fixture.source->signIn(other, "g2");
        EXPECT_EQ(statusOf(fixture.read().error), 403);
        EXPECT_EQ(fixture.transport->identityReads, 1);
        EXPECT_FALSE(fixture.reader.permitsHeldSourceRecovery());
    }
}

TEST(CodexCLIAccountMetadataReaderTests, WorkspaceProofOutcomes) {
    using Kind = ReadFailure::Kind;
    {
        CodexCLIAccountMetadataReaderFixture fixture;
        fixture.source->signIn(TestLogin{});
        fixture.transport->workspaceError = std::make_exception_ptr(ReadFailure(Kind::offline));
        const auto out = fixture.read();
        ASSERT_TRUE(out.value);
        EXPECT_EQ(out.value->email, "ada@example.com");
        EXPECT_FALSE(out.value->workspaceVerified);
        EXPECT_FALSE(out.value->usage);
        EXPECT_FALSE(out.value->verifiedUserID);
        EXPECT_FALSE(out.value->usageObservedAt);
    }
    {
        CodexCLIAccountMetadataReaderFixture fixture;
        fixture.source->signIn(TestLogin{});
        fixture.transport->workspaceAccount = "acct-other";
        EXPECT_EQ(caseOf<ZudoRerazError>(fixture.read().error), ZudoRerazError::Case::identityMismatch);
    }
    {
        CodexCLIAccountMetadataReaderFixture fixture;
        fixture.source->signIn(TestLogin{});
        fixture.transport->identity.reset();
        const auto error = fixture.read().error;
        EXPECT_EQ(statusOf(error), std::nullopt);
        EXPECT_TRUE(fixture.reader.permitsScheduledRetry(error));
    }
}

TEST(CodexCLIAccountMetadataReaderTests, RemainingPercentTable) {
    const std::pair<std::optional<std::string>, std::optional<double>> cases[] = {
        {"73%", 73}, {"73", 73}, {"7.5%", 7.5}, {"%%5", 5}, {" 73%", std::nullopt}, {"73 %", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"%", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CodexCLIAccountMetadataReader::remainingPercent(text), expected) << text.value_or("(none)");
    }
}

TEST(CodexCLIAccountMetadataReaderTests, LoginChangedDuringTheRead) {
    CodexCLIAccountMetadataReaderFixture fixture;
    const TestLogin login;
    fixture.source->signIn(login);
    ASSERT_TRUE(fixture.read().value);
    ASSERT_TRUE(fixture.reader.capture());

    // Replaced between the user-information read and the end.
    TestLogin next;
    next.refreshToken = "rt_next";
    fixture.transport->onIdentity = [&] { fixture.source->signIn(next, "g2"); };
    const auto changed = fixture.read();
    EXPECT_EQ(caseOf<QueryError>(changed.error), QueryError::Case::sourceChanged);
    EXPECT_FALSE(fixture.reader.capture());
    EXPECT_TRUE(fixture.reader.failureInvalidatesPreviousObservation(changed.error));

    // The application failing validation reads the same.
    fixture.transport->onIdentity = nullptr;
    fixture.applicationValid = false;
    EXPECT_EQ(caseOf<QueryError>(fixture.read().error), QueryError::Case::sourceChanged);
}

TEST(CodexCLIAccountMetadataReaderTests, FailureWithTheSameLoginKeepsTheCapture) {
    CodexCLIAccountMetadataReaderFixture fixture;
    fixture.source->signIn(TestLogin{});
    const auto first = fixture.read();
    ASSERT_TRUE(first.value);
    fixture.transport->identityError = std::make_exception_ptr(ReadFailure(ReadFailure::Kind::offline));
    const auto offline = fixture.read();
    ASSERT_TRUE(offline.error);
    EXPECT_TRUE(fixture.reader.capture());
    EXPECT_FALSE(fixture.reader.failureInvalidatesPreviousObservation(offline.error));
    EXPECT_TRUE(fixture.reader.permitsScheduledRetry(offline.error));
    EXPECT_TRUE(fixture.reader.matchesCurrentDisplayCapture(TestLogin{}.account(), *first.value));

    // A check that fails during the re-check drops it.
    const auto admitted = fixture.run(fixture.reader.performRead([] { throw QueryError(QueryError::Case::sourceChanged); }));
    EXPECT_EQ(caseOf<QueryError>(admitted.error), QueryError::Case::sourceChanged);
    EXPECT_FALSE(fixture.reader.capture());
}

} // namespace
} // namespace tessory::app
