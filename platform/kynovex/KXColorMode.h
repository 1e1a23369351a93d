// The colour space selector of the components that work on the three
// channels of a frame. Stored by ordinal; the form files name the members.
#pragma once

#include <cstdint>

#include "platform/vcl/TypInfo.h"

namespace kx {

enum TKXColorMode : uint8_t {
    cmRGB,
    cmHLS,
    cmHSV,
    cmYUV,
    cmLUV,
    cmXYZ,
    cmYCbCr,
    cmYCC,
    cmLab,
};

// The members' names, in order, for published properties.
inline const vcl::TEnumInfo& KXColorModeNames() {
    static const vcl::TEnumInfo names{
        {"cmRGB", "cmHLS", "cmHSV", "cmYUV", "cmLUV", "cmXYZ", "cmYCbCr", "cmYCC", "cmLab"}};
    return names;
}

}  // namespace kx
