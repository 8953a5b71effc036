// Project scope names, the normal form of scope sets, and the domain owners.

#include "TessoryFoundation/records/FoundationDomain.hpp"
#include "TessoryFoundation/records/ProjectScope.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"
#include "TessoryFoundation/store/StoreLeaseModel.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using Kind = ProjectScopeKind;

// A name is trimmed, may have up to 160 characters and cannot contain a slash, so it never acts as
// a path. The texts "." and ".." are refused as whole names, yet dots are fine in ".cache" and
// "a..b".
TEST(ProjectScopeTests, LogicalNames) {
    const struct {
        std::string name;
        std::optional<std::string> stored;
    } cases[] = {
        {"  src/main  ", std::nullopt},
        {"  src-main  ", "src-main"},
        {std::string(160, 'a'), std::string(160, 'a')},
        {std::string(161, 'a'), std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {".cache", ".cache"},
        {"a..b", "a..b"},
        {"a b", std::nullopt},
        {"~x", std::nullopt},
        {"caf\u00E9", std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            // If a name that should be refused is accepted, this comparison with nullopt fails, so
            // both outcomes are covered without a separate check.
            EXPECT_EQ(ProjectScope(Kind::read, c.name).logicalName(), c.stored) << c.name;
        } catch (const FoundationValidationError& error) {
            EXPECT_EQ(c.stored, std::nullopt) << c.name;
            // The error holds the name as passed, before trimming.
            EXPECT_EQ(error, FoundationValidationError::invalidScope(c.name));
        }
    }
}

TEST(ProjectScopeTests, NormalFormAndOrdering) {
    // Four scopes go in and three come out: the repeated read "b" is dropped, and the rest are
    // sorted by kind and then by name.
    const ProjectContextScopes scopes({ProjectScope(Kind::write, "b"), ProjectScope(Kind::read, "b"),
                                       ProjectScope(Kind::write, "a"), ProjectScope(Kind::read, "b")});
    EXPECT_EQ(scopes.values(),
              (std::vector<ProjectScope>{ProjectScope(Kind::read, "b"), ProjectScope(Kind::write, "a"),
                                         ProjectScope(Kind::write, "b")}));
    // The names run against the kinds here, "z" before "a", to show that kind decides first and
    // the name only breaks ties.
    EXPECT_LT(ProjectScope(Kind::artifact, "z"), ProjectScope(Kind::read, "a"));
    EXPECT_LT(ProjectScope(Kind::read, "z"), ProjectScope(Kind::runtimeResource, "a"));
    EXPECT_LT(ProjectScope(Kind::runtimeResource, "z"), ProjectScope(Kind::write, "a"));
    // Asking for a kind that has no scopes gives an empty result and not an error.
    EXPECT_TRUE(scopes[Kind::dependency].empty());

    const ProjectContextScopes reordered(
        {ProjectScope(Kind::write, "a"), ProjectScope(Kind::write, "b"), ProjectScope(Kind::read, "b")});
    EXPECT_EQ(reordered, scopes);
    // Equal sets must also encode to equal bytes, or the same scopes listed in another order would
    // produce a different digest.
    EXPECT_EQ(platform::canonicalJson(encodeJson(reordered)), platform::canonicalJson(encodeJson(scopes)));

    const auto decode = [](const std::string& text) {
        return decodeJson<ProjectContextScopes>(JsonValueReader(platform::parseStrictJson(text)));
    };
    // Unsorted and repeated entries in JSON are brought to normal form, not refused.
    EXPECT_EQ(decode(R"({"values":[{"kind":"write","logicalName":"b"},{"kind":"read","logicalName":"b"},)"
                     R"({"kind":"write","logicalName":"a"},{"kind":"read","logicalName":"b"}]})"),
              scopes);
    // An unknown kind fails in the reader, while a known kind with a bad name reaches the scope's
    // own validation and raises its error.
    EXPECT_THROW(decode(R"({"values":[{"kind":"execute","logicalName":"b"}]})"), platform::JsonReadError);
    EXPECT_THROW(decode(R"({"values":[{"kind":"read","logicalName":"../x"}]})"), FoundationValidationError);
}

TEST(ProjectScopeTests, DomainOwners) {
    EXPECT_EQ(FoundationAuthority::owner(FoundationDomain::integrationEvidence),
              FoundationComponent::integrationAdapter);
    EXPECT_EQ(FoundationAuthority::owner(FoundationDomain::hostPackaging), FoundationComponent::hostArtifact);
    EXPECT_EQ(FoundationAuthority::owner(FoundationDomain::executionPlacement), FoundationComponent::foundation);
    // Pins the number of domains, so adding one makes this test fail and draws attention to its
    // owner.
    EXPECT_EQ(platform::allCases<FoundationDomain>().size(), 10u);
}

TEST(StoreLeaseCodingTests, RequestDecodingChecksTheDuration) {
    const auto decode = [](const std::string& duration, const std::string& mode = "writer") {
        return decodeJson<StoreLeaseRequest>(
            JsonValueReader(platform::parseStrictJson(R"({"leaseID":"l","ownerID":"o","rootReferenceID":"r","mode":")" +
                                                      mode + R"(","requestedAt":5,"duration":)" + duration + "}")));
    };
    // The longest accepted duration is 300; 301 is refused by the lease rules even though it is
    // valid JSON.
    EXPECT_EQ(decode("300").duration().count(), 300);
    EXPECT_THROW(decode("301"), StoreCoordinationError);
    // The duration 30 is acceptable, so the refusal can only come from the mode.
    EXPECT_THROW(decode("30", "reader"), platform::JsonReadError);
}

} // namespace
} // namespace tessory::foundation
