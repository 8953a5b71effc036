#pragma once
// The evidence vocabulary under the short names the evidence tests use.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceFact.hpp"

namespace tessory::foundation::testing::evidence {

using Error = SupportSafeEvidenceError;
using SectionKind = SupportSafeEvidenceSectionKind;
using ItemKind = SupportSafeEvidenceItemKind;
using Provenance = SupportSafeEvidenceProvenance;
using Freshness = SupportSafeEvidenceFreshness;
using Fact = SupportSafeEvidenceFact;

} // namespace tessory::foundation::testing::evidence
