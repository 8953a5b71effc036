#pragma once
// The store the arrangement and the module switches keep their values in (the
// foundation's seam over the user's defaults).

#include "TessoryFoundation/workspace/WorkspacePreferenceStore.hpp"

namespace tessory::app {

using foundation::WorkspacePreferenceStore;

} // namespace tessory::app
