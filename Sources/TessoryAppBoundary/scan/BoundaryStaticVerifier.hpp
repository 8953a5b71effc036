#pragma once
// Checks the repository's own source text against two rules of the identity
// boundary:
//   - no legacy identity of the denylist is written in a file the scan policy
//     classifies `activeValue`;
//   - no forbidden interface marker is written in a production path, unless a
//     reviewed entry of the policy covers that file and that marker.
//
// It is given each file as a value (relative path and whole text), reads and
// writes nothing, keeps no state and never fails: an empty list of findings
// means the files pass. A build or test step collects the files and calls
// `scan`. Pure; any thread.

#include "TessoryAppBoundary/identity/BoundaryDenylist.hpp"
#include "TessoryAppBoundary/scan/BoundaryStaticScanPolicy.hpp"

#include <compare>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tessory::boundary {

struct BoundaryScannableFile {
    std::string relativePath;
    std::string contents;

    friend bool operator==(const BoundaryScannableFile&, const BoundaryScannableFile&) = default;
};

class BoundaryScanFindingKind {
public:
    static BoundaryScanFindingKind deniedIdentity(BoundaryDenylistRuleID rule) { return BoundaryScanFindingKind(rule); }
    static BoundaryScanFindingKind forbiddenAPI(std::string code) { return BoundaryScanFindingKind(std::move(code)); }

    std::optional<BoundaryDenylistRuleID> deniedRule() const noexcept;
    const std::string* forbiddenCode() const noexcept { return std::get_if<std::string>(&value_); }
    // "deniedIdentity(D02)", "forbiddenAPI(filesystem.manager)".
    std::string description() const;

    // Denied identities before forbidden interfaces; rules in ascending order,
    // codes in text order.
    friend auto operator<=>(const BoundaryScanFindingKind&, const BoundaryScanFindingKind&) = default;
    friend bool operator==(const BoundaryScanFindingKind&, const BoundaryScanFindingKind&) = default;

private:
    explicit BoundaryScanFindingKind(BoundaryDenylistRuleID rule) : value_(rule) {}
    explicit BoundaryScanFindingKind(std::string code) : value_(std::move(code)) {}

    std::variant<BoundaryDenylistRuleID, std::string> value_;
};

struct BoundaryScanFinding {
    std::string relativePath;
    BoundaryScanFindingKind kind;

    // By path (code-point order), then by kind.
    friend auto operator<=>(const BoundaryScanFinding&, const BoundaryScanFinding&) = default;
    friend bool operator==(const BoundaryScanFinding&, const BoundaryScanFinding&) = default;
};

std::ostream& operator<<(std::ostream& out, const BoundaryScanFinding& finding);

class BoundaryStaticVerifier {
public:
    BoundaryStaticVerifier() = delete;

    // The findings of all files, each once, sorted.
    static std::vector<BoundaryScanFinding> scan(const std::vector<BoundaryScannableFile>& files);
    // The denied identities of one file, each rule once, sorted; empty unless
    // the file is classified `activeValue`.
    static std::vector<BoundaryScanFinding> scanIdentity(const BoundaryScannableFile& file);
    // The forbidden interfaces of one file, at most one per marker, in the
    // policy's marker order; empty outside the production paths.
    static std::vector<BoundaryScanFinding> scanForbiddenAPIs(const BoundaryScannableFile& file);

    // Whether a reviewed native adapter applies to these exact contents: they
    // begin with "#if ", its scope and a line feed, end with "#endif" and a line
    // feed, and their SHA-256 is the recorded digest.
    static bool nativeAdapterApplies(const BoundaryStaticScanPolicy::ReviewedNativeAdapter& adapter,
                                     std::string_view contents);

private:
    static const BoundaryStaticScanPolicy::ReviewedNativeAdapter*
    reviewedNativeAdapter(const BoundaryScannableFile& file);
    static std::set<std::string> candidateValues(std::string_view text);
    static std::vector<std::string> quotedValues(std::string_view line);
    static std::string outsideDevOnlyBlocks(std::string_view text);
    static bool containsForbiddenMarker(const BoundaryForbiddenAPIMarker& marker, const BoundaryScannableFile& file);
};

} // namespace tessory::boundary

template <>
struct std::hash<tessory::boundary::BoundaryScanFindingKind> {
    std::size_t operator()(const tessory::boundary::BoundaryScanFindingKind& kind) const noexcept;
};

template <>
struct std::hash<tessory::boundary::BoundaryScanFinding> {
    std::size_t operator()(const tessory::boundary::BoundaryScanFinding& finding) const noexcept;
};
