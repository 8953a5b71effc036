/*
 * Checks a reader that shows the login shared with a running desktop application, using real files
 * and a real worker process but scripted host, login source and transport. Fixture builds a state
 * in which a read succeeds; a test then changes one thing and looks at the outcome of the read or
 * at the reader's later answers. The accepted value is tied to the files and the worker seen
 * during its read, so the tests alter these before, during and after reading. Launch times are set
 * relative to the wall clock, because the age of the login file against the launch decides some
 * outcomes.
 */
#include "App/CodexAccounts/readers/CodexCLIReaderTestSupport.hpp"
#include "App/CodexAccounts/readers/SpawnedProcesses.hpp"
#include "CodexAccounts/readers/CodexSharedLocalDisplayReader.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace tessory::app {
namespace {

using namespace testing::readers;
using Metadata = boundary::CodexCLIAccountMetadata;
using QueryError = CodexCLIAccountQueryError;
namespace fs = std::filesystem;

// Scripted host whose answers a test may change between or during reads. The generation is
// answered from its own field, not from the qualification, so the two can be made to disagree, and
// the counter shows how often the reader asked for a fresh qualification.
class FixtureHost final : public ChatGPTDesktopHostAccess {
public:
    std::vector<ChatGPTRunningApplication> runningApplications() override { return running; }
    platform::Task<ChatGPTDesktopQualification> resolve(fs::path) override {
        ++resolutions;
        co_return qualification;
    }
    DesktopBundleQualification::Generation generation(const fs::path&, std::stop_token) override {
        return generationNamed(currentGeneration);
    }

    std::vector<ChatGPTRunningApplication> running;
    ChatGPTDesktopQualification qualification;
    // Has to name the same generation as the qualification set up in Fixture; changing this one
    // alone to g2 makes the installation look changed since it was qualified.
    std::string currentGeneration = "g1";
    int resolutions = 0;
};

// The desktop application (this test process) with its installation, its
// command line (a copy of sleep) and a worker of it holding the home's files,
// the Codex home with a private login, and the command-line reader behind it.
struct Fixture {
    // Members are destroyed in reverse order, so the order here matters: the reader goes first,
    // then the worker is killed, and the directory that holds its open files is removed last.
    testing::TemporaryDirectory directory{"tessory-shared-display"};
    // Made canonical so that a link in the temporary path cannot by itself cause the refusal that
    // the two link rows of the table look for.
    fs::path base = fs::canonical(directory.path());
    fs::path bundle = base / "ChatGPT";
    fs::path executable = bundle / "chatgpt";
    fs::path cli = bundle / "codex";
    fs::path home = base / "home" / ".codex";
    platform::ManualTaskRuntime rt;
    std::shared_ptr<FixtureHost> host = std::make_shared<FixtureHost>();
    std::shared_ptr<FixtureSource> source = std::make_shared<FixtureSource>();
    std::shared_ptr<FixtureTransport> transport = std::make_shared<FixtureTransport>();
    // The command-line reader keeps a plain pointer to this, so it has to be declared before the
    // reader and after the runtime whose clock it uses.
    CodexCLIUnauthorizedSources unauthorized{rt.clock};
    SpawnedProcesses processes;
    pid_t worker = -1;
    std::unique_ptr<CodexSharedLocalDisplayReader> reader;

    Fixture() {
        fs::create_directories(bundle);
        fs::create_directories(home / "sessions" / "2026");
        testing::writeFixtureFile(executable, "#!");
        ::chmod(executable.c_str(), 0755);
        // A real program is copied so that the worker runs from the very path the qualification
        // names. Started with the argument 600 it stays alive for ten minutes, longer than a read
        // needs.
        fs::copy_file(fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep", cli);
        ::chmod(cli.c_str(), 0755);
        writeAuth("{}");
        testing::writeFixtureFile(home / "config.toml", "");
        ::chmod((home / "config.toml").c_str(), 0644);
        startWorker();
        // The running application is this test process itself. Its launch lies an hour ahead, so
        // every file written by the setup or by a test counts as older than the launch until a
        // test moves the date back.
        host->running = {
            {::getpid(), false, std::chrono::system_clock::now() + std::chrono::hours(1), bundle, executable}};
        host->qualification = {bundle, executable, cli, generationNamed("g1")};
        source->signIn(testing::TestLogin{});
        // The qualification callback captures this fixture's address and copies the qualification
        // on each call, so later changes by a test are seen, and a Fixture must stay where it was
        // built.
        auto cliReader = std::make_shared<CodexCLIAccountMetadataReader>(CodexCLIAccountMetadataReader::Dependencies{
            source,
            transport,
            [] { return kNow; },
            [this] { return resolved(host->qualification); },
            nullptr,
            &unauthorized,
            storage::ProductDiagnostics::create(64, 1 << 20, rt.clock),
        });
        reader = std::make_unique<CodexSharedLocalDisplayReader>(cliReader, home, host);
    }
    // Takes its argument by value because a coroutine keeps its parameters in its own frame; the
    // result then does not depend on the host's field staying unchanged.
    static platform::Task<ChatGPTDesktopQualification> resolved(ChatGPTDesktopQualification qualification) {
        co_return qualification;
    }
    // Writes a sibling file and renames it over the login, so auth.json appears complete, already
    // private, and as a new file instead of an edited one.
    void writeAuth(const std::string& text) {
        testing::writeFixtureFile(home / "auth.new", text);
        ::chmod((home / "auth.new").c_str(), 0600);
        fs::rename(home / "auth.new", home / "auth.json");
    }
    // Overwrites the remembered process id without stopping the former worker, so a test that
    // replaces the worker calls stop first.
    void startWorker() {
        worker = processes.spawn(cli, {home / "sessions" / "2026" / "rollout.jsonl", home / "state_5.sqlite"});
    }
    Outcome<Metadata> read() { return runToEnd(rt, reader->read()); }
};

TEST(CodexSharedLocalDisplayReaderTests, AcceptedReadAndItsDomain) {
    Fixture fixture;
    const auto out = fixture.read();
    ASSERT_TRUE(out.value) << caseOf<QueryError>(out.error).has_value();
    EXPECT_EQ(out.value->email, "ada@example.com");
    EXPECT_TRUE(fixture.reader->usesSharedLocalDisplay());
    // The untouched value matches; a copy that differs only in its source instance does not, so
    // equal account details alone are not enough.
    EXPECT_TRUE(fixture.reader->matchesSharedLocalDisplayDomain(*out.value));
    auto other = *out.value;
    other.sourceInstance = platform::Uuid::random();
    EXPECT_FALSE(fixture.reader->matchesSharedLocalDisplayDomain(other));
    // False even for the login and the metadata of the read just accepted.
    EXPECT_FALSE(fixture.reader->matchesCurrentDisplayCapture(testing::TestLogin{}.account(), *out.value));
    EXPECT_TRUE(fixture.reader->failureInvalidatesPreviousObservation(nullptr));

    // A second read of the same instance does not resolve again.
    ASSERT_TRUE(fixture.read().value);
    EXPECT_EQ(fixture.host->resolutions, 1);

    // Editing config.toml breaks the domain of the accepted value.
    const auto accepted = fixture.read();
    ASSERT_TRUE(accepted.value);
    // The file grows from 0 to 12 bytes after the value was accepted, and no new read takes place
    // before the check.
    testing::writeFixtureFile(fixture.home / "config.toml", "model = \"y\"\n");
    EXPECT_FALSE(fixture.reader->matchesSharedLocalDisplayDomain(*accepted.value));

    // So does a replaced worker.
    const auto again = fixture.read();
    ASSERT_TRUE(again.value);
    // The read after the edit matches again, so the edit ended only the older value and the reader
    // took the new file as its baseline.
    EXPECT_TRUE(fixture.reader->matchesSharedLocalDisplayDomain(*again.value));
    // The new worker runs the same executable with the same files open, so only the process itself
    // differs.
    fixture.processes.stop(fixture.worker);
    fixture.startWorker();
    EXPECT_FALSE(fixture.reader->matchesSharedLocalDisplayDomain(*again.value));
}

// Each row breaks one condition of a working fixture and names the error case expected. Most
// changes happen before the read; the last two are hooked into the transport and happen while the
// read is under way, which turns the outcome into sourceChanged.
TEST(CodexSharedLocalDisplayReaderTests, OutcomesTable) {
    using Case = QueryError::Case;
    struct Row {
        const char* name;
        std::function<void(Fixture&)> change;
        Case expected;
    };
    const Row rows[] = {
        {"not running", [](Fixture& f) { f.host->running.clear(); }, Case::unavailable},
        {"running twice", [](Fixture& f) { f.host->running.push_back(f.host->running[0]); }, Case::unavailable},
        {"bundle through a link",
         [](Fixture& f) {
             // The link leads to the same folder, so only the way the path is written differs from
             // the qualified bundle.
             fs::create_symlink(f.bundle, f.base / "Link");
             f.host->running[0].bundleURL = f.base / "Link";
         },
         Case::unavailable},
        {"home through a link",
         [](Fixture& f) {
             fs::rename(f.home, f.base / "real-home");
             fs::create_symlink(f.base / "real-home", f.home);
         },
         Case::unavailable},
        {"no home", [](Fixture& f) { fs::remove_all(f.home); }, Case::unavailable},
        {"auth.json missing", [](Fixture& f) { fs::remove(f.home / "auth.json"); }, Case::unavailable},
        {"auth.json readable by others", [](Fixture& f) { ::chmod((f.home / "auth.json").c_str(), 0644); },
         Case::unavailable},
        {"auth.json rewritten after the launch",
         [](Fixture& f) { f.host->running[0].launchDate = std::chrono::system_clock::now() - std::chrono::hours(1); },
         Case::unavailable},
        {"config.toml group-writable", [](Fixture& f) { ::chmod((f.home / "config.toml").c_str(), 0664); },
         Case::unavailable},
        {"installation without a command line", [](Fixture& f) { f.host->qualification.bundledCLIURL.reset(); },
         Case::unavailable},
        {"another executable qualified", [](Fixture& f) { f.host->qualification.executableURL = f.bundle / "x"; },
         Case::unavailable},
        {"installation changed since qualification", [](Fixture& f) { f.host->currentGeneration = "g2"; },
         Case::sourceChanged},
        {"worker not started", [](Fixture& f) { f.processes.stop(f.worker); }, Case::sharedDisplayWorkerNotReady},
        {"worker replaced during the read",
         [](Fixture& f) {
             // Compare the row above: a worker gone before the read is reported as not ready,
             // while one exchanged midway is a changed source, even though a fitting worker runs
             // again at the end.
             f.transport->onIdentity = [&f] {
                 f.processes.stop(f.worker);
                 f.startWorker();
             };
         },
         Case::sourceChanged},
        {"login rewritten during the read", [](Fixture& f) { f.transport->onIdentity = [&f] { f.writeAuth("[]"); }; },
         Case::sourceChanged},
    };
    for (const auto& row : rows) {
        // A new fixture for each row, since the changes are not undone and would add up.
        Fixture fixture;
        row.change(fixture);
        const auto out = fixture.read();
        EXPECT_EQ(caseOf<QueryError>(out.error), row.expected) << row.name;
    }
    // A missing config.toml is no failure.
    Fixture fixture;
    // Removed before the first read, so the absent file is part of what gets accepted; a missing
    // auth.json, by contrast, is refused in the table above.
    fs::remove(fixture.home / "config.toml");
    EXPECT_TRUE(fixture.read().value);
}

// Follows the record of a refused login: a 401 stops scheduled retries, and recovery is permitted
// once the login file has been replaced before the application's launch.
TEST(CodexSharedLocalDisplayReaderTests, RefusedLoginHoldsUntilTheLoginFileIsReplaced) {
    Fixture fixture;
    fixture.transport->identityError =
        std::make_exception_ptr(ZudoRerazReadFailure(ZudoRerazReadFailure::Kind::httpRejected, 401));
    const auto refused = fixture.read();
    EXPECT_EQ(statusOf(refused.error), 401);
    EXPECT_FALSE(fixture.reader->permitsScheduledRetry(refused.error));
    // The login file is still the one that was refused, so trying again has nothing new to offer.
    EXPECT_FALSE(fixture.reader->permitsHeldSourceRecovery());

    fixture.writeAuth("{\"replaced\":true}");
    EXPECT_TRUE(fixture.reader->permitsHeldSourceRecovery());
    // Replaced after the launch: still held.
    fixture.host->running[0].launchDate = std::chrono::system_clock::now() - std::chrono::hours(1);
    EXPECT_FALSE(fixture.reader->permitsHeldSourceRecovery());

    // Another failure of the account read that passes the re-check clears the record.
    fixture.host->running[0].launchDate = std::chrono::system_clock::now() + std::chrono::hours(1);
    fixture.transport->identityError =
        std::make_exception_ptr(ZudoRerazReadFailure(ZudoRerazReadFailure::Kind::offline));
    // The source now offers a login with another refresh token, and the transport fails as offline
    // instead of with 401.
    testing::TestLogin next;
    next.refreshToken = "rt_next";
    fixture.source->signIn(next, "g2");
    EXPECT_TRUE(fixture.read().error);
    // The file is still replaced and the launch again lies ahead, the state that gave true above;
    // the answer is false now because no refused login is on record any more.
    EXPECT_FALSE(fixture.reader->permitsHeldSourceRecovery());
}

} // namespace
} // namespace tessory::app
