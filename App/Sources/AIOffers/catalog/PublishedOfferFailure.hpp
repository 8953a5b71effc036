#pragma once
// The one refusal of the offer catalogue, its reader and the snapshot folder
// check. It carries no text and never says which rule failed: callers treat
// every refusal alike and keep what they held.

#include "TessoryPlatform/base/CaseError.hpp"

namespace tessory::app {

enum class PublishedOfferCatalogFailureCase { invalid };

class PublishedOfferCatalogFailure final : public platform::CaseError<PublishedOfferCatalogFailureCase> {
public:
    PublishedOfferCatalogFailure() noexcept : CaseError(Case::invalid) {}
    const char* what() const noexcept override { return "invalid"; }
};

[[noreturn]] inline void refuseOfferDocument() { throw PublishedOfferCatalogFailure(); }

} // namespace tessory::app
