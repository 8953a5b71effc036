#pragma once
// The service's record of one code it e-mailed: its flow identifier, when the
// code stops being accepted, and the earliest moment for another code.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <string>

namespace tessory::useraccounts {

struct EmailFlow {
    std::string id;
    platform::SwiftDate expiresAt;
    platform::SwiftDate resendAfter;

    friend bool operator==(const EmailFlow&, const EmailFlow&) = default;
};

} // namespace tessory::useraccounts
