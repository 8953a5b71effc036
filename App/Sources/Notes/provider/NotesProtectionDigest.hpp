#pragma once
// The only form in which identifiers of notes, folders and accounts reach the
// notes-deletion store: SHA-256 over "Tessory.NotesDeletion.v1\n" + domain +
// "\n" + value (the value's bytes as given: not trimmed, not normalised), as
// 64 lower-case hexadecimal digits.

#include <string>
#include <string_view>

namespace tessory::notes {

inline constexpr std::string_view kTargetDomain = "target";
inline constexpr std::string_view kFolderDomain = "folder";
inline constexpr std::string_view kAccountDomain = "account";

std::string deletionDigest(std::string_view domain, std::string_view value);

} // namespace tessory::notes
