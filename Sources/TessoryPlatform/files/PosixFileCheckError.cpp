/*
 * Turns each refusal reason into a fixed English phrase and builds the exception's message from
 * it.
 */
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <string>

namespace tessory::platform {

// The views point at string literals, which live as long as the program, so a caller may keep
// them.
std::string_view describe(FileCheckErrorCase reason) noexcept {
    using Reason = FileCheckErrorCase;
    // With no default label, compilers can warn when a new reason lacks a phrase. The return after
    // the switch covers a value outside the enumeration.
    switch (reason) {
    case Reason::invalidName: return "invalid entry name";
    case Reason::invalidPath: return "invalid path";
    case Reason::symbolicLink: return "symbolic link refused";
    case Reason::notDirectory: return "not a directory";
    case Reason::notRegularFile: return "not a regular file";
    case Reason::foreignOwner: return "owned by another user";
    case Reason::unsafePermissions: return "permissions too open";
    case Reason::multipleLinks: return "more than one link";
    case Reason::sizeOutOfRange: return "size out of range";
    case Reason::changed: return "changed while in use";
    case Reason::truncated: return "ended before its size";
    case Reason::tooManyEntries: return "too many entries";
    case Reason::foreignAclEntry: return "access-control entry grants another user or a group";
    case Reason::unsupportedAclEntry: return "unsupported access-control entry";
    case Reason::aclTooLarge: return "access-control list too large";
    }
    return "file check failed";
}

// Reason::changed, for example, passes on "file check failed: changed while in use". The phrase
// becomes a std::string first so that it can be joined to the literal.
FileCheckError::FileCheckError(Case errorCase)
    : CaseError(errorCase, "file check failed: " + std::string(describe(errorCase))) {}

} // namespace tessory::platform
