// The platform's own errors share the case error's shape: errorCase() answers
// the class's Case, what() keeps the message callers and logs have always
// seen, a handler of the old base still catches them, and two errors are
// equal only when their cases and the values they carry are.

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/files/CodexHome.hpp"
#include "TessoryPlatform/files/FileBelowRoot.hpp"
#include "TessoryPlatform/files/FileNodeWalk.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/pasteboard/Pasteboard.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/xml/XmlEventReader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace tessory::testing {
namespace {

using namespace tessory::platform;

// The types must match exactly, so an errorCase() returning a reference to its Case gives false. A
// class without a Case or without errorCase() does not give false but fails to compile, since the
// expression stands in the initializer and not in a constraint.
template <typename Error>
constexpr bool kIsCaseError = std::is_same_v<decltype(std::declval<const Error&>().errorCase()), typename Error::Case>;

// The one class here with std::invalid_argument as its base. That type derives from
// std::logic_error, so a handler for std::runtime_error does not catch a UserDefaultsError.
static_assert(kIsCaseError<UserDefaultsError> && std::is_base_of_v<std::invalid_argument, UserDefaultsError>);
// std::is_base_of also accepts a private base, which a handler could not catch; the dynamic_cast
// in the message test covers that for the classes that have a row there.
static_assert(kIsCaseError<ApplicationSupportError> && std::is_base_of_v<std::runtime_error, ApplicationSupportError>);
static_assert(kIsCaseError<CodexHomeError> && std::is_base_of_v<std::runtime_error, CodexHomeError>);
static_assert(kIsCaseError<FileBelowRootError> && std::is_base_of_v<std::runtime_error, FileBelowRootError>);
static_assert(kIsCaseError<FileNodeWalkError> && std::is_base_of_v<std::runtime_error, FileNodeWalkError>);
static_assert(kIsCaseError<FileCheckError> && std::is_base_of_v<std::runtime_error, FileCheckError>);
static_assert(kIsCaseError<PrivateDirectoryError> && std::is_base_of_v<std::runtime_error, PrivateDirectoryError>);
// HttpTransportError is checked by this assertion alone: it has neither a row in the message table
// nor a comparison below.
static_assert(kIsCaseError<HttpTransportError> && std::is_base_of_v<std::runtime_error, HttpTransportError>);
static_assert(kIsCaseError<CanonicalJsonError> && std::is_base_of_v<std::runtime_error, CanonicalJsonError>);
// JsonReadError and ProcessError have no row in the message table either; the equality test builds
// them instead.
static_assert(kIsCaseError<JsonReadError> && std::is_base_of_v<std::runtime_error, JsonReadError>);
static_assert(kIsCaseError<PasteboardError> && std::is_base_of_v<std::runtime_error, PasteboardError>);
static_assert(kIsCaseError<ProcessError> && std::is_base_of_v<std::runtime_error, ProcessError>);
static_assert(kIsCaseError<TextError> && std::is_base_of_v<std::runtime_error, TextError>);
static_assert(kIsCaseError<XmlReadError> && std::is_base_of_v<std::runtime_error, XmlReadError>);

// One row of the message test. The throw sits behind a std::function so that errors of unrelated
// constructors fit in one array; name only labels a failure, and message is compared in full.
struct MessageCase {
    const char* name;
    std::function<void()> raise;
    std::string message;
};

TEST(PlatformErrorsTests, EachKeepsItsMessageAndIsCaughtByItsOldBase) {
    // Two kinds of message are mixed here. Some classes derive the text from the case, so the row
    // pins wording kept in the class. ApplicationSupportError, PasteboardError and TextError are
    // given their text by the thrower and must return it unchanged: the support root row expects
    // just "root", with no trace of the 13.
    const MessageCase cases[] = {
        {"defaults key", [] { throw UserDefaultsError(UserDefaultsError::Case::invalidKey); },
         "invalid user defaults key"},
        {"defaults suite", [] { throw UserDefaultsError(UserDefaultsError::Case::invalidSuiteName); },
         "invalid user defaults suite name"},
        {"defaults value", [] { throw UserDefaultsError(UserDefaultsError::Case::invalidValue); },
         "user defaults value cannot be stored"},
        {"support root", [] { throw ApplicationSupportError(ApplicationSupportError::Case::rootUnusable, "root", 13); },
         "root"},
        {"codex home", [] { throw CodexHomeError(CodexHomeError::Case::invalidCodexHome); },
         "codex home: CODEX_HOME is not an absolute folder path"},
        {"below root", [] { throw FileBelowRootError(FileBelowRootError::Case::storage); }, "storage"},
        {"node walk", [] { throw FileNodeWalkError(FileNodeWalkError::Case::conflict); }, "conflict"},
        {"file check", [] { throw FileCheckError(FileCheckError::Case::foreignOwner); },
         "file check failed: owned by another user"},
        {"private folder", [] { throw PrivateDirectoryError(PrivateDirectoryError::Case::busy); },
         "private folder: busy"},
        {"canonical json", [] { throw CanonicalJsonError(CanonicalJsonError::Case::nonFiniteNumber); },
         "JSON writer: a number is not finite"},
        {"pasteboard", [] { throw PasteboardError(PasteboardError::Case::timedOut, "clipboard timed out"); },
         "clipboard timed out"},
        {"text", [] { throw TextError(TextError::Case::invalidPattern, "bad pattern"); }, "bad pattern"},
        {"xml", [] { throw XmlReadError(XmlReadError::Case::entityDeclarationRefused); },
         "XML document declares an entity"},
    };
    for (const auto& row : cases) {
        try {
            // Each row has to throw. One that returns is reported by name on the next line, and
            // the loop goes on to the other rows.
            row.raise();
            ADD_FAILURE() << row.name << ": nothing thrown";
        } catch (const std::exception& error) {
            // Caught by reference, the error keeps its real type, so what() is the derived class's
            // own and the casts below can see its bases. The std::string makes this a comparison
            // of text, not of pointers.
            EXPECT_EQ(std::string(error.what()), row.message) << row.name;
            // A pointer dynamic_cast gives null for a base that is missing, private or ambiguous,
            // which are also the cases where a handler for that base would not catch the error.
            // Either base is accepted here; which one belongs to which class is settled by the
            // assertions above.
            const bool oldBase = dynamic_cast<const std::runtime_error*>(&error) != nullptr ||
                dynamic_cast<const std::invalid_argument*>(&error) != nullptr;
            EXPECT_TRUE(oldBase) << row.name;
        }
    }
}

TEST(PlatformErrorsTests, ErrorsCarryingValuesAreEqualOnlyWhenTheValuesAre) {
    using Support = ApplicationSupportError;
    // The message does not take part in equality: "a" and "b" differ, yet the errors are equal
    // because case and number agree.
    EXPECT_EQ(Support(Support::Case::rootUnusable, "a", 13), Support(Support::Case::rootUnusable, "b", 13));
    // Same case and message, so only the numbers 13 and 2 can make the difference.
    EXPECT_FALSE(Support(Support::Case::rootUnusable, "a", 13) == Support(Support::Case::rootUnusable, "a", 2));
    EXPECT_FALSE(Support(Support::Case::rootUnusable, "a", 13) == Support(Support::Case::homeUnavailable, "a", 13));

    EXPECT_EQ(JsonReadError(JsonReadErrorCategory::missingKey, "a.b"),
              JsonReadError(JsonReadErrorCategory::missingKey, "a.b"));
    // Same category, so the path alone must tell "a.b" from "a.c"; the next check keeps the path
    // and changes the category.
    EXPECT_FALSE(JsonReadError(JsonReadErrorCategory::missingKey, "a.b") ==
                 JsonReadError(JsonReadErrorCategory::missingKey, "a.c"));
    EXPECT_FALSE(JsonReadError(JsonReadErrorCategory::missingKey, "a") ==
                 JsonReadError(JsonReadErrorCategory::unknownKey, "a"));

    // Here the text does count, unlike that of ApplicationSupportError. Starting from this pair,
    // each of the three checks below changes exactly one value: the text, then the number, then
    // the case. An equality that forgot one of them would fail exactly one check.
    EXPECT_EQ(ProcessError(ProcessError::Case::ioFailed, "poll", 4), ProcessError(ProcessError::Case::ioFailed, "poll", 4));
    EXPECT_FALSE(ProcessError(ProcessError::Case::ioFailed, "poll", 4) ==
                 ProcessError(ProcessError::Case::ioFailed, "wait", 4));
    EXPECT_FALSE(ProcessError(ProcessError::Case::ioFailed, "poll", 4) ==
                 ProcessError(ProcessError::Case::ioFailed, "poll", 5));
    EXPECT_FALSE(ProcessError(ProcessError::Case::ioFailed, "poll", 4) ==
                 ProcessError(ProcessError::Case::launchFailed, "poll", 4));

    // The cases alone decide for the others.
    EXPECT_EQ(TextError(TextError::Case::invalidUtf8, "one"), TextError(TextError::Case::invalidUtf8, "two"));
    // Built from a case and nothing else, these two can differ only in that case.
    EXPECT_FALSE(FileCheckError(FileCheckError::Case::changed) == FileCheckError(FileCheckError::Case::truncated));
}

} // namespace
} // namespace tessory::testing
