#pragma once
// A short list of plain path components that stands for a location and never
// names a real file-system path. 1 to 8 components, each 1 to 64 UTF-8 bytes of
// ASCII letters, digits, "-", "." and "_" (a letter or digit first, no ".."),
// none a legacy identity and none holding a credential word as a whole token.
// Every root that exists passed these rules. Immutable; any thread.

#include <string>
#include <vector>

namespace tessory::boundary {

class SyntheticRoot {
public:
    // Validates the components, or throws BoundaryError: schemaLimitExceeded
    // (field syntheticRoot: 0 or more than 8 components; field
    // syntheticRootComponent: a component above 64 bytes),
    // syntheticRootInvalidGrammar, identityDeniedLegacy or
    // syntheticRootSensitiveMarker (field syntheticRootComponent). The first
    // failure, in component order, is thrown.
    explicit SyntheticRoot(std::vector<std::string> components);

    // The root "fixture" / "projection", made once.
    static const SyntheticRoot& projectionFixture();

    const std::vector<std::string>& components() const noexcept { return components_; }
    // "synthetic://" and the components joined with "/".
    std::string displayLabel() const;

    friend bool operator==(const SyntheticRoot&, const SyntheticRoot&) = default;

private:
    std::vector<std::string> components_;
};

} // namespace tessory::boundary
