#pragma once
// Structural walks of a picked avatar's raw bytes, run before any decoder
// sees them. Each compares every length with what remains before using it, so
// no input of any length is read past its end. They refuse what the decoders
// must never be given: more than one image (APNG chunks, a Multi-Picture
// JPEG segment), a header out of place, data after the end marker, a file
// without image data. CRCs and entropy-coded data are not checked here.

#include "TessoryPlatform/base/Bytes.hpp"

namespace tessory::useraccounts::avatar {

// What the walk saw that the normaliser needs later: the first EXIF block
// (a TIFF header onwards; empty when the file has none). A view into the
// walked bytes.
struct AvatarContainerFacts {
    platform::ByteView exif;
};

// Requires: the data begins with the PNG signature. Throws
// ProfileAvatarNormalizationError: animatedOrMultipleImages for acTL, fcTL or
// fdAT, invalidContainer for any other fault.
AvatarContainerFacts checkPNGContainer(platform::ByteView data);

// Requires: the data begins with FF D8. Throws ProfileAvatarNormalizationError:
// animatedOrMultipleImages for an MPF APP2 segment, invalidContainer for any
// other fault.
AvatarContainerFacts checkJPEGContainer(platform::ByteView data);

} // namespace tessory::useraccounts::avatar
