/*
 * Keeps two published HPKE runs as hex text in one table built on first use. A test walks the
 * table, decodes each text and compares the derived secrets, exports and ciphertexts with it. The
 * order of the table matters: the refusal tests take entry 0 and pair it with P-256 keys. The
 * texts are views of string literals, so they stay valid for the whole program.
 */
#pragma once
// RFC 9180's base-mode vectors A.3 (the sharing KEM and KDF, AES-128-GCM) and
// A.6 (AES-256-GCM, with P-521 and SHA-512), as the RFC prints them.

#include "TessorySharing/primitives/Hpke.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace tessory::sharing::testing {

// One message sealed under the key of the enclosing vector. The plaintext is not repeated here
// because all six messages of a vector share it. The ciphertext text includes the tag: 29 bytes of
// plaintext give 45 bytes, or 90 hex digits.
struct HpkeEncryptionVector {
    // Passed to seal and open as it stands. The rows use 0, 1, 2, 4, 255 and 256, so a gap and the
    // carry into a second byte are both covered.
    std::uint64_t sequence;
    std::string_view aad;
    std::string_view ciphertext;
};

// One exported secret. The context is hex and may be empty; the value has 64 digits because the
// test asks for 32 bytes, so a row of another length would need a length of its own.
struct HpkeExportVector {
    std::string_view context;
    std::string_view value;
};

// Filled by position. Neighbouring fields share one type, so two swapped texts still compile and
// show up only as a failing comparison; keep the order of the declarations and of the rows the
// same.
struct HpkeVector {
    std::string_view name;
    // Also selects the curve in the test, which must match the width of the key texts: 64 digits
    // for a P-256 scalar and 132 for a P-521 one, leading zeros included.
    hpke::Suite suite;
    // The enc text equals pkEm in both vectors, because this kind of KEM sends the ephemeral
    // public key itself. The key has 32 digits for AES-128 and 64 for AES-256, while the base
    // nonce has 24 in both.
    std::string_view info, skEm, pkEm, skRm, pkRm, enc, sharedSecret, key, baseNonce, exporterSecret, plaintext;
    // The size is fixed. A seventh row fails to compile, but a missing one is silently filled with
    // sequence 0 and empty texts.
    std::array<HpkeEncryptionVector, 6> encryptions;
    std::array<HpkeExportVector, 3> exports;
};

// Returns a reference to a local static, so callers may keep references to its entries, as the
// tests do with entry 0. The language makes its first initialisation thread-safe.
inline const std::array<HpkeVector, 2>& rfc9180Vectors() {
    // The second brace opens the plain array inside std::array. Long values are split into
    // adjacent literals that the compiler joins, so a P-256 point on two lines is still one text
    // of 130 digits; a comma between the pieces would shift the later fields.
    static const std::array<HpkeVector, 2> vectors{{
        {"A.3",
         {hpke::Kem::p256Sha256, hpke::Kdf::sha256, hpke::Aead::aes128Gcm},
         "4f6465206f6e2061204772656369616e2055726e",
         "4995788ef4b9d6132b249ce59a77281493eb39af373d236a1fe415cb0c2d7beb",
         "04a92719c6195d5085104f469a8b9814d5838ff72b60501e2c4466e5e67b325ac98536d7b61a1af4b78e5b7f951c0900be863c403ce65"
         "c9bfcb9382657222d18c4",
         "f3ce7fdae57e1a310d87f1ebbde6f328be0a99cdbcadf4d6589cf29de4b8ffd2",
         "04fe8c19ce0905191ebc298a9245792531f26f0cece2460639e8bc39cb7f706a826a779b4cf969b8a0e539c7f62fb3d30ad6aa8f80e30"
         "f1d128aafd68a2ce72ea0",
         "04a92719c6195d5085104f469a8b9814d5838ff72b60501e2c4466e5e67b325ac98536d7b61a1af4b78e5b7f951c0900be863c403ce65"
         "c9bfcb9382657222d18c4",
         "c0d26aeab536609a572b07695d933b589dcf363ff9d93c93adea537aeabb8cb8",
         "868c066ef58aae6dc589b6cfdd18f97e",
         "4e0bc5018beba4bf004cca59",
         "14ad94af484a7ad3ef40e9f3be99ecc6fa9036df9d4920548424df127ee0d99f",
         "4265617574792069732074727574682c20747275746820626561757479",
         {{{0, "436f756e742d30",
            "5ad590bb8baa577f8619db35a36311226a896e7342a6d836d8b7bcd2f20b6c7f9076ac232e3ab2523f39513434"},
           {1, "436f756e742d31",
            "fa6f037b47fc21826b610172ca9637e82d6e5801eb31cbd3748271affd4ecb06646e0329cbdf3c3cd655b28e82"},
           {2, "436f756e742d32",
            "895cabfac50ce6c6eb02ffe6c048bf53b7f7be9a91fc559402cbc5b8dcaeb52b2ccc93e466c28fb55fed7a7fec"},
           {4, "436f756e742d34",
            "8787491ee8df99bc99a246c4b3216d3d57ab5076e18fa27133f520703bc70ec999dd36ce042e44f0c3169a6a8f"},
           {255, "436f756e742d323535",
            "2ad71c85bf3f45c6eca301426289854b31448bcf8a8ccb1deef3ebd87f60848aa53c538c30a4dac71d619ee2cd"},
           {256, "436f756e742d323536",
            "10f179686aa2caec1758c8e554513f16472bd0a11e2a907dde0b212cbe87d74f367f8ffe5e41cd3e9962a6afb2"}}},
         {{{"", "5e9bc3d236e1911d95e65b576a8a86d478fb827e8bdfe77b741b289890490d4d"},
           {"00", "6cff87658931bda83dc857e6353efe4987a201b849658d9b047aab4cf216e796"},
           {"54657374436f6e74657874", "d8f1ea7942adbba7412c6d431c62d01371ea476b823eb697e1f6e6cae1dab85a"}}}},
        {"A.6",
         {hpke::Kem::p521Sha512, hpke::Kdf::sha512, hpke::Aead::aes256Gcm},
         "4f6465206f6e2061204772656369616e2055726e",
         "014784c692da35df6ecde98ee43ac425dbdd0969c0c72b42f2e708ab9d535415a8569bdacfcc0a114c85b8e3f26acf4d68115f8c91a66"
         "178cdbd03b7bcc5291e374b",
         "040138b385ca16bb0d5fa0c0665fbbd7e69e3ee29f63991d3e9b5fa740aab8900aaeed46ed73a49055758425a0ce36507c54b29cc5b85"
         "a5cee6bae0cf1c21f2731ece2013dc3fb7c8d21654bb161b463962ca19e8c654ff24c94dd2898de12051f1ed0692237fb02b2f8d1dc1c"
         "73e9b366b529eb436e98a996ee522aef863dd5739d2f29b0",
         "01462680369ae375e4b3791070a7458ed527842f6a98a79ff5e0d4cbde83c27196a3916956655523a6a2556a7af62c5cadabe2ef9da37"
         "60bb21e005202f7b2462847",
         "0401b45498c1714e2dce167d3caf162e45e0642afc7ed435df7902ccae0e84ba0f7d373f646b7738bbbdca11ed91bdeae3cdcba3301f2"
         "457be452f271fa6837580e661012af49583a62e48d44bed350c7118c0d8dc861c238c72a2bda17f64704f464b57338e7f40b60959480c"
         "0e58e6559b190d81663ed816e523b6b6a418f66d2451ec64",
         "040138b385ca16bb0d5fa0c0665fbbd7e69e3ee29f63991d3e9b5fa740aab8900aaeed46ed73a49055758425a0ce36507c54b29cc5b85"
         "a5cee6bae0cf1c21f2731ece2013dc3fb7c8d21654bb161b463962ca19e8c654ff24c94dd2898de12051f1ed0692237fb02b2f8d1dc1c"
         "73e9b366b529eb436e98a996ee522aef863dd5739d2f29b0",
         "776ab421302f6eff7d7cb5cb1adaea0cd50872c71c2d63c30c4f1d5e43653336fef33b103c67e7a98add2d3b66e2fda95b5b2a667aa9d"
         "ac7e59cc1d46d30e818",
         "751e346ce8f0ddb2305c8a2a85c70d5cf559c53093656be636b9406d4d7d1b70",
         "55ff7a7d739c69f44b25447b",
         "e4ff9dfbc732a2b9c75823763c5ccc954a2c0648fc6de80a58581252d0ee3215388a4455e69086b50b87eb28c169a52f42e71de4ca61c"
         "920e7bd24c95cc3f992",
         "4265617574792069732074727574682c20747275746820626561757479",
         {{{0, "436f756e742d30",
            "170f8beddfe949b75ef9c387e201baf4132fa7374593dfafa90768788b7b2b200aafcc6d80ea4c795a7c5b841a"},
           {1, "436f756e742d31",
            "d9ee248e220ca24ac00bbbe7e221a832e4f7fa64c4fbab3945b6f3af0c5ecd5e16815b328be4954a05fd352256"},
           {2, "436f756e742d32",
            "142cf1e02d1f58d9285f2af7dcfa44f7c3f2d15c73d460c48c6e0e506a3144bae35284e7e221105b61d24e1c7a"},
           {4, "436f756e742d34",
            "3bb3a5a07100e5a12805327bf3b152df728b1c1be75a9fd2cb2bf5eac0cca1fb80addb37eb2a32938c7268e3e5"},
           {255, "436f756e742d323535",
            "4f268d0930f8d50b8fd9d0f26657ba25b5cb08b308c92e33382f369c768b558e113ac95a4c70dd60909ad1adc7"},
           {256, "436f756e742d323536",
            "dbbfc44ae037864e75f136e8b4b4123351d480e6619ae0e0ae437f036f2f8f1ef677686323977a1ccbb4b4f16a"}}},
         {{{"", "05e2e5bd9f0c30832b80a279ff211cc65eceb0d97001524085d609ead60d0412"},
           {"00", "fca69744bb537f5b7a1596dbf34eaa8d84bf2e3ee7f1a155d41bd3624aa92b63"},
           {"54657374436f6e74657874", "f389beaac6fcf6c0d9376e20f97e364f0609a88f1bc76d7328e9104df8477013"}}}},
    }};
    return vectors;
}

} // namespace tessory::sharing::testing
