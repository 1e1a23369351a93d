// The frame change. Each frame after the first of a stream is combined
// byte by byte with the frame kept from before it, through the one-channel
// primitives for grey frames and the three-channel ones otherwise; then the
// frame itself is kept (a view of its bytes, which the sender's next write
// leaves alone). A frame whose size or format differs from the kept one
// starts over as a first frame rather than being read against a frame of
// another shape.
#include "combiners/KXFrameChange.h"

#include <utility>

#include "required/Ipp.h"

namespace kv {

namespace {
const TEnumInfo& FrameChangeOperationNames() {
    static const TEnumInfo names{{"fcoAdd", "fcoSubtractOld", "fcoSubtractNew", "fcoMultiply",
                                  "fcoDivideOld", "fcoDivideNew", "fcoOr", "fcoAnd", "fcoXor",
                                  "fcoAbsDiff"}};
    return names;
}

// Source a and b (each with its step), into dst, over size, by the grey or
// the colour form of one primitive pair.
struct TOperands {
    const uint8_t* a;
    int aStep;
    const uint8_t* b;
    int bStep;
    uint8_t* dst;
    int dstStep;
    IppiSize size;
    bool grey;
};

template <class C1, class C3>
void Scaled(C1& grey, C3& colour, const TOperands& o) {
    // Scale factor 0: the exact result, saturated.
    if (o.grey)
        grey(o.a, o.aStep, o.b, o.bStep, o.dst, o.dstStep, o.size, 0);
    else
        colour(o.a, o.aStep, o.b, o.bStep, o.dst, o.dstStep, o.size, 0);
}

template <class C1, class C3>
void Logic(C1& grey, C3& colour, const TOperands& o) {
    if (o.grey)
        grey(o.a, o.aStep, o.b, o.bStep, o.dst, o.dstStep, o.size);
    else
        colour(o.a, o.aStep, o.b, o.bStep, o.dst, o.dstStep, o.size);
}

// Swaps the two sources, for the operations whose primitive takes the
// current frame second.
TOperands Swapped(TOperands o) {
    std::swap(o.a, o.b);
    std::swap(o.aStep, o.bStep);
    return o;
}

// The primitives take the second source as minuend and dividend, so
// (current, previous) gives previous − current and previous ÷ current.
void Apply(TKXFrameChangeOperation op, const TOperands& o) {
    switch (op) {
        case fcoAdd:
            return Scaled(ippiAdd_8u_C1RSfs, ippiAdd_8u_C3RSfs, o);
        case fcoSubtractOld:
            return Scaled(ippiSub_8u_C1RSfs, ippiSub_8u_C3RSfs, o);
        case fcoSubtractNew:
            return Scaled(ippiSub_8u_C1RSfs, ippiSub_8u_C3RSfs, Swapped(o));
        case fcoMultiply:
            return Scaled(ippiMul_8u_C1RSfs, ippiMul_8u_C3RSfs, o);
        case fcoDivideOld:
            return Scaled(ippiDiv_8u_C1RSfs, ippiDiv_8u_C3RSfs, o);
        case fcoDivideNew:
            return Scaled(ippiDiv_8u_C1RSfs, ippiDiv_8u_C3RSfs, Swapped(o));
        case fcoOr:
            return Logic(ippiOr_8u_C1R, ippiOr_8u_C3R, o);
        case fcoAnd:
            return Logic(ippiAnd_8u_C1R, ippiAnd_8u_C3R, o);
        case fcoXor:
            return Logic(ippiXor_8u_C1R, ippiXor_8u_C3R, o);
        case fcoAbsDiff: {
            // The difference of bytes is the same whatever channel a byte
            // belongs to: a colour frame is one channel three times as wide.
            IppiSize bytes = o.size;
            if (!o.grey) bytes.width *= 3;
            ippiAbsDiff_8u_C1R(o.a, o.aStep, o.b, o.bStep, o.dst, o.dstStep, bytes);
            return;
        }
    }
}

bool SameShape(const TKXImageBuffer& a, const TKXImageBuffer& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.VideoFormat() == b.VideoFormat();
}
}  // namespace

const TClassInfo& TKXFrameChange::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXFrameChange, TKXCommonFilter>("TKXFrameChange")
            .Enum("FrameChangeOperation", &TKXFrameChange::GetFrameChangeOperation,
                  &TKXFrameChange::SetFrameChangeOperation, FrameChangeOperationNames(), fcoAbsDiff)
            .Component()
            .Build();
    return info;
}

// ---- construction ---------------------------------------------------------------

TKXFrameChange::TKXFrameChange(TComponent* owner)
    : TKXCommonFilter(owner), previous_(TKXImageBuffer::Create()) {}

void TKXFrameChange::SetFrameChangeOperation(TKXFrameChangeOperation value) {
    auto guard = Lock().WriteLock();
    operation_ = value;
}

// ---- the stream ---------------------------------------------------------------------

void TKXFrameChange::Reset() {
    TKXCommonFilter::Reset();
    std::lock_guard<std::mutex> guard(previousLock_);
    hasPrevious_ = false;
}

void TKXFrameChange::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonFilter::SetVideoFormat(frame);
}

void TKXFrameChange::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out) return;
    // The kept frame is taken out under the lock and worked on outside it:
    // its bytes are never written, so the reference is enough.
    IKXImageBuffer previous;
    {
        std::lock_guard<std::mutex> guard(previousLock_);
        if (hasPrevious_) previous = previous_;
        previous_ = TKXImageBuffer::CreateCopy(*in);
        hasPrevious_ = true;
    }
    if (!previous || in->IsEmpty() || !SameShape(*previous, *in) || !SameShape(*out, *in)) return;
    const TKXFrameChangeOperation op = operation_;
    if (op > fcoAbsDiff) return;
    const TOperands operands{in->ReadPixels(),
                             in->LineStep(),
                             previous->ReadPixels(),
                             previous->LineStep(),
                             out->WritePixels(),
                             out->LineStep(),
                             IppiSize{in->Width(), in->Height()},
                             in->VideoFormat() == vfGray8};
    Apply(op, operands);
}

namespace KXFrameChange {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXFrameChange::StaticClass()});
}
}  // namespace KXFrameChange

}  // namespace kv
