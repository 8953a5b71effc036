#pragma once
// The account model's values that the storage keeps, and the vault protocols
// it implements, with the platform's UUID and date under their model names.

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/input/AccountEnvironment.hpp"
#include "TessoryUserAccounts/input/FlowVerifier.hpp"
#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/service/ProtectedSessionVault.hpp"
#include "TessoryUserAccounts/session/EmailFlow.hpp"
#include "TessoryUserAccounts/session/PendingRevocation.hpp"
#include "TessoryUserAccounts/session/ProtectedLoginContext.hpp"
#include "TessoryUserAccounts/session/ProtectedSession.hpp"
#include "TessoryUserAccounts/session/ProtectedVaultContents.hpp"
#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

namespace tessory::useraccounts {

using platform::SwiftDate;
using platform::Uuid;

} // namespace tessory::useraccounts
