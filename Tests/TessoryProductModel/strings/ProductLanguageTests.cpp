// The language preference's raw values and how "system" resolves, including
// the Linux locale variables that stand for the preferred-language list.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessory::product {
namespace {

using Language = ProductLanguage;

// Follows the language preference from its stored raw value to the language shown: the raw text
// becomes a ProductLanguage, "system" is resolved against a list of preferred languages, and that
// list is built from the locale variables. Most cases pass hand-made lists or
// ProductLocaleEnvironment values and so do not depend on the machine. Two tests read the real
// environment. One of them also changes it, which affects the whole process, so it puts the
// variables back through ScopedVariable and must not run while another thread reads the
// environment.
TEST(ProductLanguageTests, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(platform::toRaw(Language::system), "system");
    EXPECT_EQ(platform::toRaw(Language::simplifiedChinese), "zh-Hans");
    EXPECT_EQ(platform::toRaw(Language::english), "en");
    EXPECT_EQ(platform::fromRaw<Language>("zh-Hans"), Language::simplifiedChinese);
    EXPECT_EQ(platform::fromRaw<Language>("en"), Language::english);
    // Raw values are neither trimmed nor case-folded, and an unknown one gives nullopt instead of
    // falling back to system.
    for (const auto raw : {"zh-hans", "EN", "fr", "", "system "})
        EXPECT_EQ(platform::fromRaw<Language>(raw), std::nullopt) << raw;
    // The order is compared too, so adding or moving a language means changing this line.
    EXPECT_EQ(platform::allCases<Language>(),
              (std::array{Language::system, Language::simplifiedChinese, Language::english}));
}

TEST(ProductLanguageTests, SystemTakesTheFirstPreferredLanguageOnly) {
    struct Case {
        std::vector<std::string> preferred;
        Language expected;
    };
    // The first entry alone decides: fr-FR gives English although zh-Hans follows. Chinese of any
    // listed script or region, in either letter case, gives simplified Chinese, so ZH-Hant does as
    // well. The single letter "z" checks an entry shorter than the "zh" looked for, and an empty
    // list gives English.
    const Case cases[] = {
        {{"en-US", "zh-Hans-CN"}, Language::english},
        {{"ZH-Hant"}, Language::simplifiedChinese},
        {{"zh"}, Language::simplifiedChinese},
        {{"zh-HK", "en"}, Language::simplifiedChinese},
        {{"fr-FR", "zh-Hans"}, Language::english},
        {{"z"}, Language::english},
        {{}, Language::english},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(resolved(Language::system, std::span<const std::string>(testCase.preferred)), testCase.expected)
            << (testCase.preferred.empty() ? "(empty)" : testCase.preferred.front());
    }
    // A concrete language ignores the list.
    const std::vector<std::string> chinese{"zh-Hans"};
    EXPECT_EQ(resolved(Language::english, std::span<const std::string>(chinese)), Language::english);
    EXPECT_EQ(resolved(Language::simplifiedChinese, std::span<const std::string>()), Language::simplifiedChinese);
}

TEST(ProductLanguageTests, LocaleVariablesFollowPosixPrecedence) {
    struct Case {
        ProductLocaleEnvironment environment;
        std::vector<std::string> expected;
    };
    // The values stand for LC_ALL, LC_MESSAGES and LANG, and the first that is set and not empty
    // is used. Its encoding and modifier are cut off and the underscore becomes a hyphen: with two
    // empty strings before it, de_DE@euro becomes de-DE.
    const Case cases[] = {
        {{"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8"}, {"zh-CN"}},
        {{std::nullopt, "zh_TW.UTF-8", "en_GB.UTF-8"}, {"zh-TW"}},
        {{"", "", "de_DE@euro"}, {"de-DE"}},
        {{std::nullopt, std::nullopt, "zh_CN.GB18030"}, {"zh-CN"}},
        {{std::nullopt, std::nullopt, "en"}, {"en"}},
        // A set variable decides even when it names no language.
        {{"C", std::nullopt, "zh_CN.UTF-8"}, {}},
        {{"C.UTF-8", std::nullopt, "zh_CN.UTF-8"}, {}},
        {{std::nullopt, "POSIX", "zh_CN.UTF-8"}, {}},
        {{std::nullopt, std::nullopt, std::nullopt}, {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.environment.preferredLanguages(), testCase.expected)
            << testCase.environment.lcAll.value_or("-") << " " << testCase.environment.lcMessages.value_or("-") << " "
            << testCase.environment.lang.value_or("-");
    }
    const ProductLocaleEnvironment chinese{std::nullopt, std::nullopt, "zh_HK.UTF-8"};
    EXPECT_EQ(resolved(Language::system, std::span<const std::string>(chinese.preferredLanguages())),
              Language::simplifiedChinese);
    const ProductLocaleEnvironment plain{"C", std::nullopt, std::nullopt};
    EXPECT_EQ(resolved(Language::system, std::span<const std::string>(plain.preferredLanguages())), Language::english);
}

TEST(ProductLanguageTests, TheProcessLocaleIsReadAsTheLocaleVariablesSay) {
    // The expected list comes from the same environment, so the test holds under any locale: it
    // compares two ways of reading, not a particular language.
    const auto expected = ProductLocaleEnvironment::current().preferredLanguages();
    const auto actual = systemPreferredLanguages();
    EXPECT_EQ(std::vector<std::string>(actual.begin(), actual.end()), expected);
    EXPECT_EQ(resolvedForSystem(Language::system),
              resolved(Language::system, std::span<const std::string>(actual)));
    EXPECT_EQ(resolvedForSystem(Language::english), Language::english);
}

TEST(ProductLanguageTests, TheGnuLanguageListComesFirstAndSkipsWhatNamesNoLanguage) {
    struct Case {
        const char* name;
        ProductLocaleEnvironment environment;
        std::vector<std::string> expected;
        Language resolvedAs;
    };
    // The fourth value is LANGUAGE, a list split at colons. Its entries come first and the locale
    // follows: "::C:POSIX:en_GB" with LANG zh_CN.UTF-8 loses its empty, C and POSIX entries and
    // gives en-GB, zh-CN. Duplicates are judged after conversion, so zh_CN and zh_CN.UTF-8 count
    // as one. C in the list is merely skipped, whereas C in LC_ALL ends the search among the
    // locale variables but leaves the list in force.
    const Case cases[] = {
        {"list before the locale", {"en_US.UTF-8", std::nullopt, std::nullopt, "zh_CN:en_US"},
         {"zh-CN", "en-US"}, Language::simplifiedChinese},
        {"empty and C entries skipped", {std::nullopt, std::nullopt, "zh_CN.UTF-8", "::C:POSIX:en_GB"},
         {"en-GB", "zh-CN"}, Language::english},
        {"an empty list is no list", {std::nullopt, std::nullopt, "zh_TW.UTF-8", ""}, {"zh-TW"},
         Language::simplifiedChinese},
        {"only C in the list", {std::nullopt, "en_US.UTF-8", std::nullopt, "C"}, {"en-US"}, Language::english},
        {"duplicates dropped", {"zh_CN.UTF-8", std::nullopt, std::nullopt, "zh_CN:zh_CN.UTF-8"}, {"zh-CN"},
         Language::simplifiedChinese},
        {"list without a locale", {std::nullopt, std::nullopt, std::nullopt, "de"}, {"de"}, Language::english},
        {"locale names no language, list does", {"C", std::nullopt, std::nullopt, "zh"}, {"zh"},
         Language::simplifiedChinese},
    };
    for (const auto& testCase : cases) {
        const auto languages = testCase.environment.preferredLanguages();
        EXPECT_EQ(languages, testCase.expected) << testCase.name;
        EXPECT_EQ(resolved(Language::system, std::span<const std::string>(languages)), testCase.resolvedAs)
            << testCase.name;
    }
}

// Restores one environment variable as the test found it.
class ScopedVariable {
public:
    explicit ScopedVariable(const char* name) : name_(name) {
        // The value is copied because a later setenv may invalidate getenv's pointer. Null means
        // unset and leaves saved_ empty, which keeps it apart from a variable set to "".
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    // A variable that was unset is removed again; setting it to "" would leave a different
    // environment behind.
    ~ScopedVariable() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }
    void set(const char* value) const { ::setenv(name_, value, 1); }
    void unset() const { ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(ProductLanguageTests, AChangedEnvironmentIsSeenOnTheNextRead) {
    // All four are saved before the first change, and the destructors restore them even when an
    // expectation fails.
    const ScopedVariable language("LANGUAGE");
    const ScopedVariable all("LC_ALL");
    const ScopedVariable messages("LC_MESSAGES");
    const ScopedVariable lang("LANG");
    // LC_ALL and LC_MESSAGES outrank LANG, so values left from the machine would hide the one set
    // next.
    all.unset();
    messages.unset();
    lang.set("en_US.UTF-8");
    language.unset();
    EXPECT_EQ(resolvedForSystem(Language::system), Language::english);
    language.set("zh_CN:en");
    // "en" and "en-US" are different entries, so the locale is still appended. A list cached by
    // the read above would fail here.
    EXPECT_EQ(systemPreferredLanguages(), (std::vector<std::string>{"zh-CN", "en", "en-US"}));
    EXPECT_EQ(resolvedForSystem(Language::system), Language::simplifiedChinese);
    language.unset();
    // LANG still says en_US.UTF-8, so Chinese can only come from LC_ALL.
    all.set("zh_TW.UTF-8");
    EXPECT_EQ(resolvedForSystem(Language::system), Language::simplifiedChinese);
    // C names no language and LANG is not consulted after it, so English comes from the empty
    // list.
    all.set("C");
    EXPECT_EQ(resolvedForSystem(Language::system), Language::english);
}

} // namespace
} // namespace tessory::product
