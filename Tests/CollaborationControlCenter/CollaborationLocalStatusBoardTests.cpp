/*
 * Feeds board documents held in strings to the status board parser, and project folders made on
 * disk to the metadata file adapter, then compares the result or the error code. The parser takes
 * the current time as an argument, so ages and freshness here come from fixed instants and not
 * from the wall clock. The two error helpers turn a success into an empty optional, which lets
 * tables and single checks state the expected outcome in one value. The file tests use real links,
 * a FIFO and file modes, because the adapter's answer depends on what the file system reports. The
 * last test loads the board as another account.
 */
#include "CollaborationControlCenter/console/CollaborationLocalStatusBoard.hpp"
#include "CollaborationStatusBoardTestFolders.hpp"

#include "TestSupport/TemporaryDirectory.hpp"
#include "TestSupport/SystemAccounts.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessory::collaboration::localStatusBoardTests {
namespace {

using namespace statusboardtest;
using ParseError = CollaborationLocalStatusBoardParseError;
using FileError = CollaborationLocalMetadataFileError;
using State = CollaborationConsoleState;
using Freshness = CollaborationMetadataFreshness;
namespace Parser = CollaborationLocalStatusBoardParser;
namespace Adapter = CollaborationLocalMetadataFileAdapter;

// The rows of the update time test spell this instant out as text and offset `now` from it, so the
// number and those strings have to change together.
const platform::SystemTime kUpdated = platform::fromUnixMilliseconds(1'746'088'200'000); // 2025-05-01T08:30:00Z

// An empty optional means the board parsed. The default `now` equals the update time that the
// tests give boardJson, so such a board has age zero.
std::optional<ParseError> parseError(const std::string& bytes, platform::SystemTime now = kUpdated) {
    const auto parsed = Parser::parse(bytes, now);
    if (parsed) return std::nullopt;
    return parsed.error();
}

TEST(CollaborationStatusBoardParserTest, StructuralFaultsFailTheWholeBoard) {
    // 257 tiny lanes stay under the byte limit, so the lane count is what gets refused, even
    // though each lane is marked archived. The comma goes in front of every element but the first,
    // which keeps the array valid JSON.
    const auto lanes257 = [] {
        std::string lanes = "[";
        for (int index = 0; index < 257; ++index) lanes += std::string(index ? "," : "") + R"({"status":"archived"})";
        return lanes + "]";
    }();
    // A board of exactly maximumBytes parses and one byte more is oversized. The schema name is
    // compared with its case, so "CVT" is a mismatch and not malformed. The updatedAt value "x" is
    // not what fails in these rows: a time that can't be read still parses and gives unknown
    // freshness, as the "yesterday" row further down shows. A single lane without a status, or
    // with a blocked flag that is not a boolean, fails the whole board.
    const std::vector<std::pair<std::string, std::optional<ParseError>>> cases{
        {boardJson(kUpdated), std::nullopt},
        {boardJson(kUpdated, "[]"), std::nullopt},
        {paddedTo(boardJson(kUpdated), Parser::maximumBytes), std::nullopt},
        {paddedTo(boardJson(kUpdated), Parser::maximumBytes + 1), ParseError::oversized},
        {R"({"schemaVersion":"CVT.status_board.v1","project":"p","updatedAt":"x","lanes":[]})", ParseError::schemaMismatch},
        {R"({"schemaVersion":"cvt.status_board.v1","project":"p","updatedAt":"x"})", ParseError::malformed},
        {R"({"schemaVersion":"cvt.status_board.v1","project":null,"updatedAt":"x","lanes":[]})", ParseError::malformed},
        {boardJson(kUpdated, R"([{"status":"active","blocked":"yes"}])"), ParseError::malformed},
        {boardJson(kUpdated, R"([{"title":"t"}])"), ParseError::malformed},
        {"[1]", ParseError::malformed},
        {"not json", ParseError::malformed},
        {boardJson(kUpdated, lanes257), ParseError::modelLimitExceeded},
    };
    // The message is cut to 120 bytes because the padded boards are as long as the size limit.
    for (const auto& [bytes, error] : cases) EXPECT_EQ(parseError(bytes), error) << bytes.substr(0, 120);
}

TEST(CollaborationStatusBoardParserTest, LanesAreMappedAndOrderedByUrgency) {
    struct Case {
        const char* lane;
        // Empty when the lane is dropped. The board itself must still parse, unlike the structural
        // faults above.
        std::optional<CollaborationLocalMetadataLane> expected;
    };
    // Status ignores case but is not trimmed, so "Active" counts and "active " drops the lane.
    // Completed or archived wins over blocked, and a true blocked or needsUserConfirmation flag
    // wins over an active status; null counts as not blocked. A null title falls back to the name
    // and then to a generic text, but an empty title is replaced by the restricted text without
    // looking at the name. Titles with a path, a backslash or "auth.json" in whatever case get
    // that same text, while runs of white space become one space.
    const std::vector<Case> cases{
        {R"({"title":"A","status":"Active"})", CollaborationLocalMetadataLane{"A", State::active}},
        {R"({"title":"A","status":"active "})", std::nullopt},
        {R"({"title":"A","status":"Completed","blocked":true})", std::nullopt},
        {R"({"title":"A","status":"active","archived":true})", std::nullopt},
        {R"({"title":"A","status":"active","blocked":true})", CollaborationLocalMetadataLane{"A", State::blocked}},
        {R"({"title":"A","status":"active","blocked":false,"needsUserConfirmation":true})",
         CollaborationLocalMetadataLane{"A", State::awaiting}},
        {R"({"title":"A","status":"needs-confirmation"})", CollaborationLocalMetadataLane{"A", State::awaiting}},
        {R"({"title":"A","status":"stale","blocked":null})", CollaborationLocalMetadataLane{"A", State::stale}},
        {R"({"title":"","name":"Build","status":"active"})", CollaborationLocalMetadataLane{"受限协作项", State::active}},
        {R"({"title":null,"name":"Build","status":"active"})", CollaborationLocalMetadataLane{"Build", State::active}},
        {R"({"status":"active"})", CollaborationLocalMetadataLane{"协作项", State::active}},
        {R"({"title":"  Fix\tthe   parser \n","status":"active"})",
         CollaborationLocalMetadataLane{"Fix the parser", State::active}},
        {R"({"title":"see /Users/me","status":"active"})", CollaborationLocalMetadataLane{"受限协作项", State::active}},
        {R"({"title":"Auth.JSON copy","status":"active"})", CollaborationLocalMetadataLane{"受限协作项", State::active}},
        {R"({"title":"a\\b","status":"active"})", CollaborationLocalMetadataLane{"受限协作项", State::active}},
    };
    // Parsed at the update time itself, because an out-of-date board would turn active lanes stale
    // and hide the mapping under test.
    for (const auto& [lane, expected] : cases) {
        const auto parsed = Parser::parse(boardJson(kUpdated, std::string("[") + lane + "]"), kUpdated);
        ASSERT_TRUE(parsed) << lane;
        if (expected) {
            EXPECT_EQ(parsed.value().lanes, std::vector{*expected}) << lane;
        } else {
            EXPECT_TRUE(parsed.value().lanes.empty()) << lane;
        }
    }
    // The limit counts characters with the ellipsis included: 47 letters and "…" make 48, although
    // "…" takes three bytes in UTF-8.
    EXPECT_EQ(Parser::safeText(std::string(60, 'x'), "f", 48), std::string(47, 'x') + "…");

    // Blocked comes first, then awaiting, stale and active, so A, B, C, D, E come out as B, C, E,
    // A, D. The two active lanes A and D keep their order. The empty last argument is the project
    // name, which the parser replaces with a default title.
    const auto ordered = Parser::parse(boardJson(kUpdated, R"([{"title":"A","status":"active"},)"
                                                           R"({"title":"B","status":"blocked"},)"
                                                           R"({"title":"C","status":"awaiting"},)"
                                                           R"({"title":"D","status":"active"},)"
                                                           R"({"title":"E","status":"stale"}])",
                                                 ""),
                                       kUpdated);
    ASSERT_TRUE(ordered);
    std::string titles;
    for (const auto& lane : ordered.value().lanes) titles += lane.title;
    EXPECT_EQ(titles, "BCEAD");
    EXPECT_EQ(ordered.value().projectTitle, "本地项目");
}

TEST(CollaborationStatusBoardParserTest, TheUpdateTimeGivesFreshnessAndAge) {
    using namespace std::chrono;
    struct Case {
        std::string updatedAt;
        platform::SystemTime now;
        Freshness freshness;
        std::string age;
    };
    // Both limits are inclusive: 300 seconds is still fresh and 1800 is still degraded, while 1801
    // is stale. A board dated one minute ahead of `now` is unknown, not fresh. An offset is
    // applied before comparing, so 10:30+02:00 is the same instant as 08:30Z. From 1717 to 2025 is
    // 308 years, more than the roughly 292 years that a signed 64-bit count of nanoseconds can
    // hold.
    const std::vector<Case> cases{
        {"2025-05-01T08:30:00Z", kUpdated + minutes(10), Freshness::degraded, "10 分钟前"},
        {"2025-05-01T08:30:00Z", kUpdated + seconds(300), Freshness::fresh, "5 分钟内"},
        {"2025-05-01T08:30:00Z", kUpdated + seconds(1800), Freshness::degraded, "30 分钟前"},
        {"2025-05-01T08:30:00Z", kUpdated + seconds(1801), Freshness::stale, "超过 30 分钟"},
        {"2025-05-01T08:30:00.250Z", kUpdated + seconds(1), Freshness::fresh, "5 分钟内"},
        {"2025-05-01T10:30:00+02:00", kUpdated, Freshness::fresh, "5 分钟内"},
        {"2025-05-01T08:30:00Z", kUpdated - minutes(1), Freshness::unknown, "更新时间未知"},
        {"yesterday", kUpdated, Freshness::unknown, "更新时间未知"},
        // Further apart than the clock's nanoseconds can subtract.
        {"1717-05-01T08:30:00Z", kUpdated, Freshness::stale, "超过 30 分钟"},
    };
    for (const auto& testCase : cases) {
        // Written out here because boardJson formats a clock value and could not produce an
        // offset, a fraction or the word "yesterday".
        const auto bytes = R"({"schemaVersion":"cvt.status_board.v1","project":"P","updatedAt":")" + testCase.updatedAt +
                           R"(","lanes":[{"title":"A","status":"active"},{"title":"B","status":"blocked"}]})";
        const auto parsed = Parser::parse(bytes, testCase.now);
        ASSERT_TRUE(parsed) << testCase.updatedAt;
        EXPECT_EQ(parsed.value().freshness, testCase.freshness) << testCase.updatedAt;
        EXPECT_EQ(parsed.value().ageSummary, testCase.age) << testCase.updatedAt;
        const bool outOfDate = testCase.freshness == Freshness::stale || testCase.freshness == Freshness::unknown;
        // On a board that is up to date, blocked B sorts ahead of A, so the last lane is A and
        // keeps its active state. On a stale or unknown board the last lane has to be stale, so
        // old data is not shown as running work.
        EXPECT_EQ(parsed.value().lanes.back().state, outOfDate ? State::stale : State::active) << testCase.updatedAt;
    }
}

std::optional<FileError> loadError(const std::filesystem::path& root) {
    const auto loaded = Adapter::load(root.string());
    if (loaded) return std::nullopt;
    return loaded.error();
}

TEST(CollaborationStatusBoardFileTest, TheBoardIsReadOnlyFromARegularFileOfTheProject) {
    testing::TemporaryDirectory folder("status-board");
    const auto board = boardJson(kUpdated);
    const auto valid = projectWithBoard(folder / "valid", board);
    const auto loaded = Adapter::load(valid.string());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.value(), board);
    // A root with ".." in it is accepted when it leads back to a real folder.
    EXPECT_TRUE(Adapter::load((folder / "valid" / ".." / "valid").string()));

    // These are refused for their text, before the disk is looked at: a well-formed path to a
    // folder that does not exist gives missing instead, as "absent" does below.
    for (const auto* root : {"", "relative/project", "/Users/me/~work"})
        EXPECT_EQ(Adapter::load(root).error(), FileError::invalidRoot) << root;

    // A project without the folder, a project that does not exist and a folder without the file
    // all give the same error.
    std::filesystem::create_directories(folder / "bare");
    EXPECT_EQ(loadError(folder / "bare"), FileError::missing);
    EXPECT_EQ(loadError(folder / "absent"), FileError::missing);
    std::filesystem::create_directories(folder / "no-file" / ".veltrane");
    EXPECT_EQ(loadError(folder / "no-file"), FileError::missing);

    // The link is placed in turn at the folder, at the file and at the project root. Each one
    // points to the valid project, so the link itself is the sole reason for the refusal.
    std::filesystem::create_directories(folder / "linked-folder");
    std::filesystem::create_directory_symlink(valid / ".veltrane", folder / "linked-folder" / ".veltrane");
    EXPECT_EQ(loadError(folder / "linked-folder"), FileError::symbolicLinkRejected);
    std::filesystem::create_directories(folder / "linked-file" / ".veltrane");
    std::filesystem::create_symlink(valid / ".veltrane" / "status-board.json",
                                    folder / "linked-file" / ".veltrane" / "status-board.json");
    EXPECT_EQ(loadError(folder / "linked-file"), FileError::symbolicLinkRejected);
    std::filesystem::create_directory_symlink(valid, folder / "linked-root");
    EXPECT_EQ(loadError(folder / "linked-root"), FileError::symbolicLinkRejected);

    // Creates a directory that bears the board's file name.
    std::filesystem::create_directories(folder / "folder-file" / ".veltrane" / "status-board.json");
    EXPECT_EQ(loadError(folder / "folder-file"), FileError::notRegularFile);
    std::filesystem::create_directories(folder / "fifo" / ".veltrane");
    ASSERT_EQ(::mkfifo((folder / "fifo" / ".veltrane" / "status-board.json").c_str(), 0600), 0);
    // Nothing writes to the FIFO: a reader that opened it blocking would hang here.
    EXPECT_EQ(loadError(folder / "fifo"), FileError::notRegularFile);

    // The adapter has the same inclusive size limit as the parser, so a file it loads is not
    // refused for its size afterwards.
    const auto atLimit = projectWithBoard(folder / "at-limit", paddedTo(board, Parser::maximumBytes));
    EXPECT_EQ(loadError(atLimit), std::nullopt);
    const auto over = projectWithBoard(folder / "over", paddedTo(board, Parser::maximumBytes + 1));
    EXPECT_EQ(loadError(over), FileError::oversized);
}

TEST(CollaborationStatusBoardFileTest, ABoardTheUserMayNotReadIsUnreadable) {
    const auto root = testing::traversableFolderChain() / "unreadable-board";
    // The path is the same on each run, so whatever an interrupted run left behind has to go
    // first.
    std::filesystem::remove_all(root);
    projectWithBoard(root, boardJson(kUpdated));
    // The folders are opened to everyone and the file to its owner alone. The other account can
    // then reach the file, and the refusal comes from the file's own mode and not from a folder on
    // the way.
    std::filesystem::permissions(root, std::filesystem::perms(0755));
    std::filesystem::permissions(root / ".veltrane", std::filesystem::perms(0755));
    std::filesystem::permissions(root / ".veltrane" / "status-board.json", std::filesystem::perms(0600));
    std::string why;
    // The check throws instead of using EXPECT; its outcome comes back as the return value and the
    // reason through `why`.
    const auto outcome = testing::runAs(
        testing::systemAccounts().privateGroup,
        [&] {
            const auto loaded = Adapter::load(root.string());
            if (loaded || loaded.error() != FileError::unreadable) throw std::runtime_error("not unreadable");
        },
        &why);
    EXPECT_EQ(outcome, testing::CheckOutcome::accepted) << why;
    // Still reached when the check above fails, since EXPECT does not end the test.
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace tessory::collaboration::localStatusBoardTests
