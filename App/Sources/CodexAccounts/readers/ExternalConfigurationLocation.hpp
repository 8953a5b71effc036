#pragma once
// The vocabulary of a Codex configuration kept outside the user's home folder
// (an external configuration): why one cannot be used, with the user text of
// each reason; the read state the account controller publishes; and the file
// picker and authorization service, which this system does not support and
// which say so. Nothing here reads or writes a file.
//
// classify() turns any error into a reason and never fails: the external
// configuration authority's refusals keep their names, the locator store's
// errors map to the stored-selection reasons, and anything else reads as a
// temporary authorization problem that invites a retry. Values; any thread.

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationAuthority.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessory::app {

enum class ExternalConfigurationFailure {
    selectionRequired,
    authorizationUnavailable,
    authorizationRevoked,
    sourceChanged,
    unsafeAncestry,
    writableAncestry,
    unsafeACL,
    unsafeTarget,
    unsupportedVolume,
    accessUnavailable,
    invalidLocator,
    invalidAuthorization,
    selectionExpired,
    unsupportedLocation,
};

// The user text (Simplified Chinese source text; the product's text table
// holds the English).
std::string_view label(ExternalConfigurationFailure failure) noexcept;
ExternalConfigurationFailure classify(const std::exception_ptr& error) noexcept;

enum class ExternalConfigurationStoreErrorCase { unavailable, invalidRecord, staleSelection };

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ExternalConfigurationStoreErrorCase> {
    using Case = tessory::app::ExternalConfigurationStoreErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 3> entries{{
        {Case::unavailable, "unavailable"},
        {Case::invalidRecord, "invalidRecord"},
        {Case::staleSelection, "staleSelection"},
    }};
};

namespace tessory::app {

class ExternalConfigurationStoreError : public platform::CaseError<ExternalConfigurationStoreErrorCase> {
public:
    using Case = ExternalConfigurationStoreErrorCase;
    using CaseError::CaseError;
    const char* what() const noexcept override;
};

// The state of the external configuration as the account controller publishes it.
struct ExternalConfigurationReadState {
    struct SourceUnavailable {
        ExternalConfigurationFailure failure;
        bool operator==(const SourceUnavailable&) const = default;
    };
    enum class Plain { notSupported, notSelected, authorized, storageUnavailable, revocationUnconfirmed,
                       selectionUnconfirmed };

    std::variant<SourceUnavailable, Plain> state = Plain::notSupported;

    static ExternalConfigurationReadState sourceUnavailable(ExternalConfigurationFailure failure) {
        return {SourceUnavailable{failure}};
    }
    static ExternalConfigurationReadState of(Plain plain) { return {plain}; }

    bool operator==(const ExternalConfigurationReadState&) const = default;
};

// The answer to a selection request.
struct ExternalConfigurationFilePickerResult {
    // The chosen file; nothing when the request was cancelled.
    std::optional<std::filesystem::path> selected;

    static ExternalConfigurationFilePickerResult cancelled() { return {}; }
    bool operator==(const ExternalConfigurationFilePickerResult&) const = default;
};

class ExternalConfigurationFilePicking {
public:
    virtual ~ExternalConfigurationFilePicking() = default;
    // Asks the user for the configuration file in use.
    virtual ExternalConfigurationFilePickerResult requestSelection() = 0;
    // Withdraws a request still open.
    virtual void cancelPendingSelection() = 0;
};

// The picker of this system: every request is answered at once as cancelled.
class MacOSExternalConfigurationFilePicker final : public ExternalConfigurationFilePicking {
public:
    ExternalConfigurationFilePickerResult requestSelection() override {
        return ExternalConfigurationFilePickerResult::cancelled();
    }
    void cancelPendingSelection() override {}
    std::string description() const { return "ExternalConfigurationFilePicker(unsupported)"; }
};

// Keeps the chosen location. Every operation throws ExternalConfigurationStoreError.
class ExternalConfigurationLocatorStoring {
public:
    virtual ~ExternalConfigurationLocatorStoring() = default;
    virtual std::optional<std::string> load() = 0;
    virtual void save(const std::string& locator) = 0;
    virtual void remove() = 0;
};

// Holds the authority over an external location and the published state; this
// system authorizes no location, so the state stays notSupported.
class ExternalConfigurationAuthorizationService {
public:
    ExternalConfigurationAuthorizationService(std::filesystem::path loginRoot, std::filesystem::path home,
                                              std::shared_ptr<ExternalConfigurationLocatorStoring> store,
                                              std::shared_ptr<storage::DesktopExternalConfigurationAuthority> authority);

    const ExternalConfigurationReadState& state() const noexcept { return state_; }
    const storage::DesktopExternalConfigurationAuthority& authority() const noexcept { return *authority_; }
    std::string description() const { return "ExternalConfigurationAuthorizationService(unsupported)"; }

private:
    std::filesystem::path loginRoot_;
    std::filesystem::path home_;
    std::shared_ptr<ExternalConfigurationLocatorStoring> store_;
    std::shared_ptr<storage::DesktopExternalConfigurationAuthority> authority_;
    ExternalConfigurationReadState state_;
};

std::ostream& operator<<(std::ostream& stream, ExternalConfigurationFailure failure);
std::ostream& operator<<(std::ostream& stream, const MacOSExternalConfigurationFilePicker& picker);
std::ostream& operator<<(std::ostream& stream, const ExternalConfigurationAuthorizationService& service);

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ExternalConfigurationFailure> {
    using Case = tessory::app::ExternalConfigurationFailure;
    static constexpr std::array<std::pair<Case, std::string_view>, 14> entries{{
        {Case::selectionRequired, "selectionRequired"},
        {Case::authorizationUnavailable, "authorizationUnavailable"},
        {Case::authorizationRevoked, "authorizationRevoked"},
        {Case::sourceChanged, "sourceChanged"},
        {Case::unsafeAncestry, "unsafeAncestry"},
        {Case::writableAncestry, "writableAncestry"},
        {Case::unsafeACL, "unsafeACL"},
        {Case::unsafeTarget, "unsafeTarget"},
        {Case::unsupportedVolume, "unsupportedVolume"},
        {Case::accessUnavailable, "accessUnavailable"},
        {Case::invalidLocator, "invalidLocator"},
        {Case::invalidAuthorization, "invalidAuthorization"},
        {Case::selectionExpired, "selectionExpired"},
        {Case::unsupportedLocation, "unsupportedLocation"},
    }};
};
