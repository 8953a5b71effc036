#include "TessoryFoundation/FoundationTestSupport.hpp"

#include <algorithm>

namespace tessory::foundation::testing {

std::vector<std::string> entryNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

StoreLeaseOutcome::Writer acquireWriter(StoreCoordinating& coordinator,
                                        const DomainID<StorageRootReferenceDomain>& root, FoundationDate at,
                                        FoundationSeconds duration, const std::string& leaseID,
                                        const std::string& ownerID) {
    const StoreLeaseRequest request(DomainID<StoreLeaseDomain>(leaseID), DomainID<StoreOwnerDomain>(ownerID), root,
                                    StoreAccessMode::writer, at, duration);
    return std::get<StoreLeaseOutcome::Writer>(coordinator.acquire(request).value);
}

} // namespace tessory::foundation::testing
