/*
 * Feeds hand-built HTTP request texts to the callback parser and checks how each is classified. A
 * small helper assembles the request head, a table pairs each text with an expected outcome, and
 * one loop reduces the parser's variant result to that outcome. The port and state passed to the
 * parser are shared by all rows, so a row fails to match only through its own text. The table
 * compares the kind of result alone; the decoded code value is checked once, after the loop.
 */
#include "CodexAccounts/signin/ZudoRerazCallbackRequest.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Request = ZudoRerazCallbackRequest;

// Must agree with the port written out in the default Host header below and in the rows that spell
// out their own headers; changing it alone would turn the accepted rows invalid.
constexpr std::uint16_t kPort = 1455;
// Some rows repeat this value by hand: one changes its last character, one stops after "s7aTe",
// and one writes the "-" as %2D. Change them together, or those rows no longer test what their
// names say.
const std::string kState = "s7aTe-_x";

// Each header passed in must bring its own CRLF, because only the blank line that ends the head is
// added here. Empty headers give the request line followed directly by that blank line, as the "no
// host" row needs.
std::string request(std::string_view line, std::string_view headers = "Host: 127.0.0.1:1455\r\n") {
    return std::string(line) + "\r\n" + std::string(headers) + "\r\n";
}

TEST(ZudoRerazCallbackRequestTests, CallbackTable) {
    enum class Outcome { invalid, code, refused };
    struct Case {
        const char* name;
        std::string text;
        Outcome outcome;
    };
    // The longest code accepted: the row that appends one more "c", making 4097 bytes, must be
    // invalid.
    const std::string code4096(4096, 'c');
    const Case cases[] = {
        {"valid", request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.1"), Outcome::code},
        {"host with blanks",
         request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.1", "HOST:\t 127.0.0.1:1455 \r\n"),
         Outcome::code},
        {"localhost", request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.1", "Host: localhost:1455\r\n"),
         Outcome::invalid},
        {"other port", request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.1", "Host: 127.0.0.1:1457\r\n"),
         Outcome::invalid},
        {"two hosts",
         request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.1",
                 "Host: 127.0.0.1:1455\r\nHost: 127.0.0.1:1455\r\n"),
         Outcome::invalid},
        {"no host", request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.1", ""), Outcome::invalid},
        {"origin null",
         request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.1",
                 "Host: 127.0.0.1:1455\r\nOrigin: null\r\n"),
         Outcome::invalid},
        {"no query", request("GET /auth/callback HTTP/1.1"), Outcome::invalid},
        {"longer path", request("GET /auth/callbackx?code=abc&state=" + kState + " HTTP/1.1"), Outcome::invalid},
        {"fragment", request("GET /auth/callback?code=abc&state=" + kState + "#f HTTP/1.1"), Outcome::invalid},
        {"POST", request("POST /auth/callback?code=abc&state=" + kState + " HTTP/1.1"), Outcome::invalid},
        {"HTTP/1.0", request("GET /auth/callback?code=abc&state=" + kState + " HTTP/1.0"), Outcome::invalid},
        {"two spaces", request("GET  /auth/callback?code=abc&state=" + kState + " HTTP/1.1"), Outcome::invalid},
        {"wrong state", request("GET /auth/callback?code=abc&state=s7aTe-_y HTTP/1.1"), Outcome::invalid},
        {"shorter state", request("GET /auth/callback?code=abc&state=s7aTe HTTP/1.1"), Outcome::invalid},
        {"two states", request("GET /auth/callback?code=abc&state=" + kState + "&state=" + kState + " HTTP/1.1"),
         Outcome::invalid},
        {"two codes", request("GET /auth/callback?code=a&code=b&state=" + kState + " HTTP/1.1"), Outcome::invalid},
        {"missing code", request("GET /auth/callback?state=" + kState + " HTTP/1.1"), Outcome::invalid},
        {"empty code", request("GET /auth/callback?code=&state=" + kState + " HTTP/1.1"), Outcome::invalid},
        {"error only", request("GET /auth/callback?error=access_denied&state=" + kState + " HTTP/1.1"),
         Outcome::refused},
        {"error and code", request("GET /auth/callback?error=x&code=abc&state=" + kState + " HTTP/1.1"),
         Outcome::invalid},
        {"percent-encoded state", request("GET /auth/callback?code=a%2Fb&state=s7aTe%2D_x HTTP/1.1"), Outcome::code},
        {"broken escape", request("GET /auth/callback?code=a%2&state=" + kState + " HTTP/1.1"), Outcome::invalid},
        {"code of 4096 bytes", request("GET /auth/callback?code=" + code4096 + "&state=" + kState + " HTTP/1.1"),
         Outcome::code},
        {"code of 4097 bytes", request("GET /auth/callback?code=" + code4096 + "c&state=" + kState + " HTTP/1.1"),
         Outcome::invalid},
        {"garbage", "\r\n\r\n", Outcome::invalid},
    };
    for (const auto& testCase : cases) {
        const auto verdict = Request::callbackCode(testCase.text, kPort, kState);
        // Whatever holds neither Code nor Refused counts as invalid, so an alternative added to
        // the variant later would land there unnoticed.
        const Outcome outcome = std::holds_alternative<Request::Code>(verdict) ? Outcome::code
            : std::holds_alternative<Request::Refused>(verdict)                ? Outcome::refused
                                                                               : Outcome::invalid;
        // A mismatch doesn't stop the loop, so one run reports every failing row by name.
        EXPECT_EQ(outcome, testCase.outcome) << testCase.name;
    }
    const auto decoded =
        Request::callbackCode(request("GET /auth/callback?code=a%2Fb&state=" + kState + " HTTP/1.1"), kPort, kState);
    // std::get throws if the verdict holds no Code, which also fails the test. The escape %2F must
    // come back as "/", so "a%2Fb" gives "a/b".
    EXPECT_EQ(std::get<Request::Code>(decoded).value, "a/b");
}

} // namespace
} // namespace tessory::app
