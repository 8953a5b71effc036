#pragma once
// A classified failure of a read from OpenAI's services: what went wrong, the
// HTTP status when a response said so, and the earliest time the same endpoint
// may be read again. Carries no body, header, URL or account data. A value
// (equal over all three fields) and an exception; thread-safe.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

namespace tessory::app {

class ZudoRerazReadFailure : public std::exception {
public:
    enum class Kind {
        accessRejected,
        rateLimited,
        serverFailure,
        offline,
        timeout,
        transportFailure,
        invalidResponse,
        malformedQuota,
        httpRejected,
    };

    ZudoRerazReadFailure(Kind kind, std::optional<std::int64_t> statusCode = std::nullopt,
                         std::optional<platform::WallTime> retryNotBefore = std::nullopt) noexcept
        : kind(kind), statusCode(statusCode), retryNotBefore(retryNotBefore) {}

    Kind kind;
    std::optional<std::int64_t> statusCode;
    std::optional<platform::WallTime> retryNotBefore;

    // Rate limits, server failures, no network, time-outs and transport failures.
    bool isTransient() const noexcept;
    // ZudoRerazError::unauthorized or a failure of kind accessRejected; a 403 is not one.
    static bool isAccessRejection(const std::exception_ptr& error) noexcept;
    // Whether `error` is a read the service answered with 403 (a held account).
    static bool isForbidden(const std::exception_ptr& error) noexcept;

    // The kind's name.
    const char* what() const noexcept override;

    friend bool operator==(const ZudoRerazReadFailure& left, const ZudoRerazReadFailure& right) noexcept {
        return left.kind == right.kind && left.statusCode == right.statusCode &&
            left.retryNotBefore == right.retryNotBefore;
    }
};

std::ostream& operator<<(std::ostream& stream, const ZudoRerazReadFailure& failure);

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ZudoRerazReadFailure::Kind> {
    using Kind = tessory::app::ZudoRerazReadFailure::Kind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 9> entries{{
        {Kind::accessRejected, "accessRejected"},
        {Kind::rateLimited, "rateLimited"},
        {Kind::serverFailure, "serverFailure"},
        {Kind::offline, "offline"},
        {Kind::timeout, "timeout"},
        {Kind::transportFailure, "transportFailure"},
        {Kind::invalidResponse, "invalidResponse"},
        {Kind::malformedQuota, "malformedQuota"},
        {Kind::httpRejected, "httpRejected"},
    }};
};
