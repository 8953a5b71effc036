/*
 * Checks how errors met while reaching an external configuration become a fixed set of failures
 * with text for the user, and that the picker and the service report the feature as unsupported.
 * An exception goes through classify to a failure, and label turns that failure into its Chinese
 * text, which is also the key for the English one. Errors that classify does not know end in a
 * general failure, so a caller gets an answer for them too.
 */
#include "CodexAccounts/readers/ExternalConfigurationLocation.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

namespace tessory::app {
namespace {

using Failure = ExternalConfigurationFailure;
using AuthorityError = storage::DesktopExternalConfigurationError;

// The authority's twelve refusals map one to one onto failures of the same name. The failure
// enumeration has two more, invalidAuthorization and selectionExpired, which come from the store's
// errors below.
TEST(ExternalConfigurationLocationTests, AuthorityRefusalsKeepTheirNames) {
    const std::pair<AuthorityError::Case, Failure> cases[] = {
        {AuthorityError::Case::selectionRequired, Failure::selectionRequired},
        {AuthorityError::Case::authorizationUnavailable, Failure::authorizationUnavailable},
        {AuthorityError::Case::authorizationRevoked, Failure::authorizationRevoked},
        {AuthorityError::Case::sourceChanged, Failure::sourceChanged},
        {AuthorityError::Case::unsafeAncestry, Failure::unsafeAncestry},
        {AuthorityError::Case::writableAncestry, Failure::writableAncestry},
        {AuthorityError::Case::unsafeACL, Failure::unsafeACL},
        {AuthorityError::Case::unsafeTarget, Failure::unsafeTarget},
        {AuthorityError::Case::unsupportedVolume, Failure::unsupportedVolume},
        {AuthorityError::Case::accessUnavailable, Failure::accessUnavailable},
        {AuthorityError::Case::invalidLocator, Failure::invalidLocator},
        {AuthorityError::Case::unsupportedLocation, Failure::unsupportedLocation},
    };
    for (const auto& [code, failure] : cases) {
        EXPECT_EQ(classify(std::make_exception_ptr(AuthorityError(code))), failure) << AuthorityError::toRaw(code);
    }
    // Compared literally, because the English table is looked up by this exact text; a changed
    // label needs its table entry changed with it.
    EXPECT_EQ(label(Failure::sourceChanged), "外置配置来源已变化，请重新选择。");
    EXPECT_EQ(label(Failure::unsafeACL), "配置访问权限无法安全核验，未授权访问。");
}

TEST(ExternalConfigurationLocationTests, StoreAndOtherErrors) {
    using StoreCase = ExternalConfigurationStoreError::Case;
    // Unlike the authority's refusals, the store's cases change their names: invalidRecord becomes
    // invalidAuthorization, and staleSelection becomes selectionExpired.
    EXPECT_EQ(classify(std::make_exception_ptr(ExternalConfigurationStoreError(StoreCase::unavailable))),
              Failure::authorizationUnavailable);
    EXPECT_EQ(classify(std::make_exception_ptr(ExternalConfigurationStoreError(StoreCase::invalidRecord))),
              Failure::invalidAuthorization);
    EXPECT_EQ(classify(std::make_exception_ptr(ExternalConfigurationStoreError(StoreCase::staleSelection))),
              Failure::selectionExpired);
    EXPECT_EQ(label(Failure::selectionExpired), "本次配置选择已取消或失效，请重新选择。");
    EXPECT_EQ(classify(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error)))),
              Failure::authorizationUnavailable);
    // A null pointer holds no exception and must not be rethrown, so it needs an answer of its
    // own, the same one as for an unrelated error.
    EXPECT_EQ(classify(nullptr), Failure::authorizationUnavailable);
}

TEST(ExternalConfigurationLocationTests, RawValuesLabelsAndStates) {
    for (const auto failure : platform::allCases<Failure>()) {
        // Each failure has to survive the way to its raw text and back, which also means that no
        // two of them share a raw value.
        EXPECT_EQ(platform::fromRaw<Failure>(platform::toRaw(failure)), failure);
        // Every label has its English text in the product's table.
        EXPECT_TRUE(product::ProductStrings::english(label(failure))) << platform::toRaw(failure);
    }
    // Twelve from the authority and two from the store. A new failure makes this line fail, a
    // reminder to extend the tables above.
    EXPECT_EQ(platform::allCases<Failure>().size(), 14u);
    // Only the lower-case l differs from unsupportedLocation, so raw values are matched by exact
    // case.
    EXPECT_FALSE(platform::fromRaw<Failure>("unsupportedlocation"));

    using State = ExternalConfigurationReadState;
    // Two states are equal only if the failure they carry is equal too, not just their kind.
    EXPECT_EQ(State::sourceUnavailable(Failure::unsafeACL), State::sourceUnavailable(Failure::unsafeACL));
    EXPECT_NE(State::sourceUnavailable(Failure::unsafeACL), State::sourceUnavailable(Failure::unsafeTarget));
    EXPECT_NE(State::of(State::Plain::notSelected), State::of(State::Plain::notSupported));
}

TEST(ExternalConfigurationLocationTests, PickerAndServiceSayUnsupported) {
    MacOSExternalConfigurationFilePicker picker;
    // The request returns at once with a cancelled result, so a caller can treat it like a user
    // who chose nothing.
    EXPECT_EQ(picker.requestSelection(), ExternalConfigurationFilePickerResult::cancelled());
    std::ostringstream text;
    text << picker;
    EXPECT_EQ(text.str(), "ExternalConfigurationFilePicker(unsupported)");

    // Neither path is meant to exist and the third argument is null, yet the service can be built
    // and asked for its state.
    const ExternalConfigurationAuthorizationService service(
        "/nonexistent/.codex", "/nonexistent", nullptr, std::make_shared<storage::DesktopExternalConfigurationAuthority>());
    EXPECT_EQ(service.description(), "ExternalConfigurationAuthorizationService(unsupported)");
    // The answer is notSupported, which differs from notSelected: choosing a file would not help
    // here.
    EXPECT_EQ(service.state(), ExternalConfigurationReadState::of(ExternalConfigurationReadState::Plain::notSupported));
}

} // namespace
} // namespace tessory::app
