#pragma once
// Reads a credential JSON file that the user picked for import. The file may
// lie anywhere, so the read walks its path from "/" one component at a time
// through descriptors without following any symbolic link, accepts only
// directories owned by root or the current user and a regular file of the
// current user with one link, none of them writable by group or others and
// none carrying an ACL entry that grants another user or a group write,
// reads at most `maximumBytes`, proves afterwards that nothing on the path was
// replaced or changed, and returns the content only when it is UTF-8. It knows
// nothing of the JSON inside.
//
// Linux stand-ins: the picked file is given as an absolute path (the open
// panel's file URL, already turned into a local path by the caller); the ACL
// is the POSIX ACL read through libacl and its text form is part of each
// object's identity. Nothing is written, locked or cached; the call may run
// on any thread.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace tessory::storage {

enum class SelectedCredentialJSONFileErrorCase {
    unsafePath, // the path, a directory, the file or an ACL is not acceptable
    changed, // something on the path changed during the read, or the read failed
    tooLarge, // larger than the bound, or its size cannot be read
    invalidUTF8,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::SelectedCredentialJSONFileErrorCase> {
    static constexpr std::array<std::pair<storage::SelectedCredentialJSONFileErrorCase, std::string_view>, 4> entries{
        {
            {storage::SelectedCredentialJSONFileErrorCase::unsafePath, "unsafePath"},
            {storage::SelectedCredentialJSONFileErrorCase::changed, "changed"},
            {storage::SelectedCredentialJSONFileErrorCase::tooLarge, "tooLarge"},
            {storage::SelectedCredentialJSONFileErrorCase::invalidUTF8, "invalidUTF8"},
        }};
};

namespace tessory::storage {

class SelectedCredentialJSONFileError
    : public platform::CaseError<SelectedCredentialJSONFileErrorCase, std::runtime_error> {
public:
    explicit SelectedCredentialJSONFileError(Case code);
};

namespace SelectedCredentialJSONFile {

// The bound the account import form uses.
inline constexpr std::int64_t kImportBound = 1'048'576;

// Throws SelectedCredentialJSONFileError.
std::string read(const std::filesystem::path& file, std::int64_t maximumBytes);
// afterRead runs once, after the content was read and before the path is
// verified; its error passes unchanged.
std::string capture(const std::filesystem::path& file, std::int64_t maximumBytes,
                    const std::function<void()>& afterRead);

} // namespace SelectedCredentialJSONFile

} // namespace tessory::storage
