#pragma once
// The one refusal of the offer catalogue, its reader and the snapshot folder
// check. It carries no text and never says which rule failed: callers treat
// every refusal alike and keep what they held.

#include <exception>

namespace tessory::app {

class PublishedOfferCatalogFailure final : public std::exception {
public:
    enum class Case { invalid };

    PublishedOfferCatalogFailure() noexcept = default;
    Case errorCase() const noexcept { return Case::invalid; }
    const char* what() const noexcept override { return "invalid"; }
    friend bool operator==(const PublishedOfferCatalogFailure&, const PublishedOfferCatalogFailure&) noexcept {
        return true;
    }
};

[[noreturn]] inline void refuseOfferDocument() { throw PublishedOfferCatalogFailure(); }

} // namespace tessory::app
