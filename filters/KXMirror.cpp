// The mirror writes the flipped input into the output frame, which has the
// input's size and format; a type outside the three axes leaves the copy of
// the input the base provides.
#include "filters/KXMirror.h"

#include "required/Ipp.h"

namespace kv {

namespace {
const TEnumInfo& MirrorTypeNames() {
    static const TEnumInfo names{{"mtHorizontal", "mtVertical", "mtBoth"}};
    return names;
}
}  // namespace

const TClassInfo& TKXMirror::StaticClass() {
    static const TClassInfo info = TClassBuilder<TKXMirror, TKXCommonFilter>("TKXMirror")
                                       .Enum("MirrorType", &TKXMirror::GetMirrorType,
                                             &TKXMirror::SetMirrorType, MirrorTypeNames())
                                       .Component()
                                       .Build();
    return info;
}

void TKXMirror::SetMirrorType(TKXMirrorType value) {
    if (value == mirrorType_) return;
    auto guard = Lock().WriteLock();
    mirrorType_ = value;
}

void TKXMirror::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonFilter::SetVideoFormat(frame);
}

void TKXMirror::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out || in->IsEmpty()) return;
    const TKXMirrorType type = mirrorType_;
    if (type > mtBoth) return;
    const IppiSize size{in->Width(), in->Height()};
    uint8_t* dst = out->WritePixels();
    const auto axis = static_cast<IppiAxis>(type);
    if (in->VideoFormat() == vfGray8)
        ippiMirror_8u_C1R(in->ReadPixels(), in->LineStep(), dst, out->LineStep(), size, axis);
    else
        ippiMirror_8u_C3R(in->ReadPixels(), in->LineStep(), dst, out->LineStep(), size, axis);
}

namespace KXMirror {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXMirror::StaticClass()});
}
}  // namespace KXMirror

}  // namespace kv
