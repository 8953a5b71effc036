#pragma once
// The account model's error. Defined with the sharing wire, which a sharing
// grant's identifier check needs below the model.

#include "TessorySharingWire/accounts/AccountError.hpp"
