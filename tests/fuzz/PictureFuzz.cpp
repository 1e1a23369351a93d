// Picture files and "Data" values from outside: every decoder, and the
// picture's form-file value, either reads the bytes or refuses them with an
// error; none reads outside them or crashes.

#include <cstdint>
#include <vector>

#include "platform/vcl/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    auto attempt = [&](auto decode) {
        try {
            const vcl::TBitmap b = decode(bytes, "fuzz");
            (void)b;
        } catch (const vcl::EInvalidGraphic&) {
        }
    };
    attempt(vcl::DecodeBmp);
    attempt(vcl::DecodePng);
    attempt(vcl::DecodeJpeg);
    vcl::TPicture picture;
    try {
        picture.LoadData(bytes);
        // What was read saves and reads again.
        vcl::TPicture again;
        again.LoadData(picture.SaveData());
    } catch (const vcl::EInvalidGraphic&) {
    }
    return 0;
}
