#pragma once
// The deployment of the account service a session belongs to.

#include <string>

namespace tessory::useraccounts {

struct AccountEnvironment {
    std::string name;
    std::string audience;

    static AccountEnvironment production() { return {"production", "tessory-user-production-v1"}; }
    static AccountEnvironment dev2() { return {"dev2", "tessory-user-dev2-v1"}; }

    friend bool operator==(const AccountEnvironment&, const AccountEnvironment&) = default;
};

} // namespace tessory::useraccounts
