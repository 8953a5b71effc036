#include "TessoryFoundation/records/PersistenceEnvelope.hpp"

namespace tessory::foundation {

void EnvelopeHeaderFields::validate() const {
    if (revision == 0) throw FoundationValidationError::invalidRevision();
    // Written so that an unordered (NaN) pair fails as well.
    if (!(createdAt <= updatedAt)) throw FoundationValidationError::invalidTimestampOrder();
    if (schemaVersion.major != 1) throw FoundationValidationError::unsupportedSchemaVersion(schemaVersion.major);
    if (persistenceFormatVersion != 1) {
        throw FoundationValidationError::unsupportedPersistenceVersion(persistenceFormatVersion);
    }
}

} // namespace tessory::foundation
