#pragma once
// A field group of the account controller: which binding reads of each seat are healthy or failed to connect.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"

#include <map>

namespace tessory::app {

struct BindingReadHealthFields {
    std::map<SeatID, BindingReadSubject> connectionFailureSubjects;
    std::map<SeatID, BindingReadSubject> healthyBindingSubjects;
};

} // namespace tessory::app
