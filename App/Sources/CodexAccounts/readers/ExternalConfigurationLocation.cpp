#include "CodexAccounts/readers/ExternalConfigurationLocation.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"

namespace tessory::app {

std::string_view label(ExternalConfigurationFailure failure) noexcept {
    using Failure = ExternalConfigurationFailure;
    switch (failure) {
    case Failure::selectionRequired: return "请选择当前使用的外置配置文件。";
    case Failure::authorizationUnavailable: return "外置配置授权暂不可用，请重试读取。";
    case Failure::authorizationRevoked: return "外置配置访问已撤销，请重新选择。";
    case Failure::sourceChanged: return "外置配置来源已变化，请重新选择。";
    case Failure::unsafeAncestry: return "配置目录结构或所有权不符合只读访问要求。";
    case Failure::writableAncestry: return "配置目录可被其他用户写入，未授权访问。";
    case Failure::unsafeACL: return "配置访问权限无法安全核验，未授权访问。";
    case Failure::unsafeTarget: return "配置文件类型、所有权或权限不符合访问要求。";
    case Failure::unsupportedVolume: return "此配置所在卷不支持受保护的只读访问。";
    case Failure::accessUnavailable: return "配置位置暂不可用，请确认挂载和读取权限。";
    case Failure::invalidLocator: return "保存的配置定位信息无效，请重新选择。";
    case Failure::invalidAuthorization: return "保存的配置授权信息无效，请重新选择或撤销。";
    case Failure::selectionExpired: return "本次配置选择已取消或失效，请重新选择。";
    case Failure::unsupportedLocation: return "不支持此配置位置。请使用主目录内的本机配置。";
    }
    return "外置配置授权暂不可用，请重试读取。";
}

ExternalConfigurationFailure classify(const std::exception_ptr& error) noexcept {
    using Failure = ExternalConfigurationFailure;
    if (!error) return Failure::authorizationUnavailable;
    try {
        std::rethrow_exception(error);
    } catch (const storage::DesktopExternalConfigurationError& refusal) {
        // The authority's twelve cases carry the names of failures.
        const auto name = storage::DesktopExternalConfigurationError::toRaw(refusal.errorCase());
        return platform::fromRaw<Failure>(name).value_or(Failure::authorizationUnavailable);
    } catch (const ExternalConfigurationStoreError& storeError) {
        switch (storeError.errorCase()) {
        case ExternalConfigurationStoreError::Case::unavailable: return Failure::authorizationUnavailable;
        case ExternalConfigurationStoreError::Case::invalidRecord: return Failure::invalidAuthorization;
        case ExternalConfigurationStoreError::Case::staleSelection: return Failure::selectionExpired;
        }
    } catch (...) {
    }
    return Failure::authorizationUnavailable;
}

const char* ExternalConfigurationStoreError::what() const noexcept { return platform::toRaw(errorCase()).data(); }

ExternalConfigurationAuthorizationService::ExternalConfigurationAuthorizationService(
    std::filesystem::path loginRoot, std::filesystem::path home,
    std::shared_ptr<ExternalConfigurationLocatorStoring> store,
    std::shared_ptr<storage::DesktopExternalConfigurationAuthority> authority)
    : loginRoot_(std::move(loginRoot)), home_(std::move(home)), store_(std::move(store)),
      authority_(std::move(authority)), state_(ExternalConfigurationReadState::of(
                                             ExternalConfigurationReadState::Plain::notSupported)) {}

std::ostream& operator<<(std::ostream& stream, ExternalConfigurationFailure failure) {
    return stream << platform::toRaw(failure);
}

std::ostream& operator<<(std::ostream& stream, const MacOSExternalConfigurationFilePicker& picker) {
    return stream << picker.description();
}

std::ostream& operator<<(std::ostream& stream, const ExternalConfigurationAuthorizationService& service) {
    return stream << service.description();
}

} // namespace tessory::app
