#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"

#include <gtest/gtest.h>

namespace tessory::storage {
namespace {

using namespace storage::testing;

bool scanAccepts(const std::string& text) {
    try {
        DesktopCLIConfigurationPolicy(text).validate();
        return true;
    } catch (const DesktopSwitchError& error) {
        EXPECT_EQ(error.errorCase(), DesktopSwitchError::Case::unsupportedConfiguration);
        return false;
    }
}

bool lineCheckAccepts(const std::string& text) {
    try {
        DesktopAccountSwitcher::checkConfiguration(platform::toBytes(text));
        return true;
    } catch (const DesktopSwitchError& error) {
        EXPECT_EQ(error.errorCase(), DesktopSwitchError::Case::unsupportedConfiguration);
        return false;
    }
}

std::string nested(char open, char close, int depth) {
    return "a = " + std::string(static_cast<std::size_t>(depth), open) + "1" +
        std::string(static_cast<std::size_t>(depth), close) + "\n";
}

std::string dottedKey(int segments) {
    std::string key = "k0";
    for (int index = 1; index < segments; ++index) key += ".k" + std::to_string(index);
    return key;
}

TEST(DesktopCLIConfigurationPolicyTests, StructuralScan) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"", true},
        {"# only a comment\n\n   \r\n", true},
        {"model = \"gpt-5\"\napproval_policy = \"never\"\n[sandbox]\nmode = 'workspace-write'\n", true},
        {"cli_auth_credentials_store = \"file\"\n", true},
        {"cli_auth_credentials_store = 'file'  # stored in auth.json\n", true},
        {"cli_auth_credentials_store = \"\"\"file\"\"\"\n", true},
        {"cli_auth_credentials_store = \"fil\\u0065\"\n", true},
        {"cli_auth_credentials_store = \"keyring\"\n", false},
        {"cli_auth_credentials_store = file\n", false},
        {"cli_auth_credentials_store = [\"file\"]\n", false},
        {"cli_auth_credentials_store = { a = \"file\" }\n", false},
        {"auth.cli_auth_credentials_store = \"file\"\n", false},
        {"[auth]\ncli_auth_credentials_store = \"file\"\n", true},
        {"profile = \"work\"\n", false},
        {"[profiles.work]\nmodel_provider = \"azure\"\n", false},
        {"\"forced_login_method\" = \"api\"\n", false},
        {"a.\"forced_chatgpt_workspace_id\" = \"ws\"\n", false},
        {"openai_base_url = \"https://proxy\"\n", false},
        {"x = { profile = \"p\" }\n", true},
        {"profiles = { work = { model_provider = \"azure\" } }\n", false},
        {"model_providers = { azure = { base_url = \"https://x\" } }\n", false},
        {"model_providers = { b = { aws = { profile = \"p\" } } }\n", false},
        {"[[profiles]]\n[profiles.work]\nx = { model_provider = \"azure\" }\n", true},
        {"x = { forced_login_method = \"api\" }\n", false},
        {"x = { a = 1,\n # comment\n b = [1, 2,], }\n", true},
        {"when = 2024-01-01 10:00:00\n", true},
        {"when = 2024-01-01 10:00:00.123+02:00\n", true},
        {"when = 2024-01-01\t10:00:00\n", false},
        {"when = 2024-01-01  10:00:00\n", false},
        {"word = two words\n", false},
        {"bad = \"line\nbreak\"\n", false},
        {"ok = \"\"\"a\"\"\"\"\n", true}, // four closing quotes: one is content
        {"ok = \"\"\"a\"\"\"\"\"\n", true}, // five
        {"bad = \"\"\"a\"\"\"\"\"\"\n", false}, // six
        {"a = 1\rb = 2\n", false},
        {"a = 1 # comment\r", false},
        {"a = \"\\q\"\n", false},
        {"a = \"\\uD800\"\n", false},
        {"a = \"\"\"one \\\n    two\"\"\"\n", true},
        {"a = \"\"\"one \\  x\"\"\"\n", false},
        {"\"\"\"key\"\"\" = 1\n", false},
        {"a = 1 b = 2\n", false},
        {"ä = 1\n", false},
        {"a = \"ä\" # ü\n", true},
        {nested('[', ']', 64), true},
        {nested('[', ']', 65), false},
        {dottedKey(256) + " = 1\n", true},
        {dottedKey(257) + " = 1\n", false},
        {"[" + dottedKey(200) + "]\n" + dottedKey(57) + " = 1\n", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text.substr(0, 120));
        EXPECT_EQ(scanAccepts(entry.text), entry.accepted);
    }
}

TEST(DesktopCLIConfigurationPolicyTests, SizeLimit) {
    const std::string exact = "#" + std::string(DesktopCLIConfigurationPolicy::kMaximumBytes - 1, 'x');
    EXPECT_TRUE(scanAccepts(exact));
    EXPECT_FALSE(scanAccepts(exact + "x"));
}

TEST(DesktopCLIConfigurationPolicyTests, LineCheck) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"", true},
        {"model = \"gpt-5\"\n", true},
        {"cli_auth_credentials_store = \"file\"\n", true},
        {"  cli_auth_credentials_store='file'   # keep it in auth.json\n", true},
        {"# cli_auth_credentials_store = \"keyring\"\n", true},
        {"cli_auth_credentials_store = \"keyring\"\n", false},
        {"cli_auth_credentials_store\n", false},
        {"cli_auth_credentials_store =\n", false},
        {"cli_auth_credentials_store = \"fil\\u0065\"\n", false},
        {"=cli_auth_credentials_store = \"file\"\n", true}, // an "=" with nothing before it is no split
        {"model = \"x\" # forced_login_method\n", false},
        {"forced_chatgpt_workspace_id = \"ws\"\n", false},
        {"a = 1\u2028forced_login_method = \"api\"\n", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(lineCheckAccepts(entry.text), entry.accepted);
    }
    EXPECT_NO_THROW(DesktopAccountSwitcher::checkConfiguration(std::nullopt));
    EXPECT_FALSE(lineCheckAccepts(std::string("a = \xff\n")));
}

} // namespace
} // namespace tessory::storage
