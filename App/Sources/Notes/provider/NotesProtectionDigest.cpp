/*
 * Hashes a fixed prefix, the domain and the value together, so one value gives different digests
 * in different domains.
 */
#include "Notes/provider/NotesProtectionDigest.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

namespace tessory::notes {

std::string deletionDigest(std::string_view domain, std::string_view value) {
    std::string input = "Tessory.NotesDeletion.v1\n";
    input.append(domain);
    input.push_back('\n');
    input.append(value);
    return platform::sha256Hex(std::string_view(input));
}

} // namespace tessory::notes
