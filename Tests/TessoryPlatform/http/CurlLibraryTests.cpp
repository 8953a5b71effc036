#include "TessoryPlatform/http/CurlLibrary.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"

#include "TestSupport/TestHttpsServer.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using tessory::testing::TestHttpReply;
using tessory::testing::TestHttpsServer;

bool libcurlIsLoaded() {
    void* library = ::dlopen(kCurlLibrarySoname, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

// Exit codes say which step failed: 0 when libcurl came with the first
// request and not before.
int firstRequestLoadsLibcurl() {
    if (libcurlIsLoaded()) return 2; // linked into the program after all
    TestHttpsServer server;
    server.on("/ping", TestHttpReply::text(200, "pong"));
    HttpCurlClient client({.caBundlePath = server.caCertificatePath(), .resolveOverrides = {}});
    if (libcurlIsLoaded()) return 3; // making a client loaded it
    HttpRequest request;
    request.url = server.url("/ping");
    if (client.perform(request, {}).status != 200) return 4;
    return libcurlIsLoaded() ? 0 : 5;
}

TEST(CurlLibraryTests, TheFirstRequestLoadsLibcurlAndMakingAClientDoesNot) {
    // A fresh process of its own: another test of this program may have made
    // a request already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(firstRequestLoadsLibcurl()), ::testing::ExitedWithCode(0), "");
}

TEST(CurlLibraryTests, ALibraryThatCannotServeIsATransportFailureThatSaysWhy) {
    struct Case {
        const char* soname;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"libtessory-no-such-transport.so.4", {"HTTP is unavailable", "libtessory-no-such-transport.so.4"}},
        // Loads, but is no libcurl: the first missing entry point is named.
        {"libc.so.6", {"HTTP is unavailable", "libc.so.6 has no curl_global_init_mem"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.soname);
        try {
            (void)loadCurlLibraryForTesting(item.soname);
            ADD_FAILURE() << "loaded";
        } catch (const HttpTransportError& error) {
            EXPECT_EQ(error.errorCase(), HttpTransportErrorKind::unknown);
            const std::string message = error.what();
            for (const auto& part : item.said) EXPECT_NE(message.find(part), std::string::npos) << message;
        }
    }
}

TEST(CurlLibraryTests, TheSystemLibcurlOffersEveryEntryPoint) {
    const auto curl = loadCurlLibraryForTesting(kCurlLibrarySoname);
    ASSERT_NE(curl.easy_init, nullptr);
    CURL* easy = curl.easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_URL, "https://example.invalid/"), CURLE_OK);
    curl.easy_cleanup(easy);
}

} // namespace
} // namespace tessory::platform
