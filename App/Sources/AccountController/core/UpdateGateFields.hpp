#pragma once
// A field group of the account controller: the software update held back while account work runs.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.


namespace tessory::app {

struct UpdateGateFields {
    bool updateInstallationLocked = false;
    bool reviewingUpdateAccountRecovery = false;
};

} // namespace tessory::app
