/*
 * Builds what() from the case alone; revisions and errno stay out of the text.
 */
#include "TessoryFoundation/records/DurableStoreError.hpp"

namespace tessory::foundation {

const char* DurableStoreError::what() const noexcept { return platform::rawText(errorCase(), "DurableStoreError"); }

} // namespace tessory::foundation
