// The geometric primitives on parameters taken from the input: image and
// region sizes and origins, angles, shifts, factors, coefficients and
// interpolation codes, any bit pattern of a double included. Every call
// works on small images inside guard bands; the sanitizers catch any read or
// write outside them, and the bands must keep their bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/KXDispatcher.h"
#include "frame/KXResizeDispatcher.h"

namespace {

struct TReader {
    const uint8_t* p;
    size_t n;
    template <class T>
    T Take() {
        T v{};
        const size_t k = n < sizeof(T) ? n : sizeof(T);
        if (k == 0) return v;
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    int Small(int lo, int hi) { return lo + int(Take<uint8_t>() % uint8_t(hi - lo + 1)); }
    int Any() { return Take<int32_t>(); }
    // A double that is often ordinary and sometimes any bit pattern.
    double Real() {
        const uint8_t kind = Take<uint8_t>();
        if (kind < 160) return double(Take<int16_t>()) / 16.0;
        if (kind < 220) return double(Take<int8_t>()) / 100.0;
        return Take<double>();
    }
};

constexpr int kBand = 64;
constexpr uint8_t kGuard = 0xC3;

// An image of w x h pixels inside a guard band of kBand bytes on each side.
struct TImage {
    int w, h, ch, step;
    std::vector<uint8_t> bytes;
    TImage(int w_, int h_, int ch_, int pad)
        : w(w_),
          h(h_),
          ch(ch_),
          step(w_ * ch_ + pad),
          bytes(size_t(step) * h_ + 2 * kBand, kGuard) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * ch; ++x) Origin()[y * step + x] = uint8_t(x * 7 + y * 13);
    }
    uint8_t* Origin() { return bytes.data() + kBand; }
    bool BandsIntact() const {
        for (int i = 0; i < kBand; ++i)
            if (bytes[i] != kGuard || bytes[bytes.size() - 1 - i] != kGuard) return false;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader r{data, size};
    const int ch = r.Take<uint8_t>() & 1 ? 3 : 1;
    TImage src(r.Small(1, 24), r.Small(1, 24), ch, r.Small(0, 5));
    TImage dst(r.Small(1, 24), r.Small(1, 24), ch, r.Small(0, 5));
    const IppiSize srcSize{src.w, src.h};
    const IppiRect srcRoi{r.Small(-3, 26), r.Small(-3, 26), r.Small(-1, 30), r.Small(-1, 30)};
    // Destination rectangles stay inside the destination image (the step
    // check covers the width, the rows are the caller's to supply).
    const int dx = r.Small(0, dst.w - 1), dy = r.Small(0, dst.h - 1);
    const IppiRect dstRoi{dx, dy, r.Small(0, dst.w - dx), r.Small(0, dst.h - dy)};
    int interpolation = r.Small(0, 9);
    if (r.Take<uint8_t>() & 1) interpolation |= IPPI_SMOOTH_EDGE;
    if (r.Take<uint8_t>() == 0xFF) interpolation = r.Any();
    const bool c3 = ch == 3;
    switch (r.Take<uint8_t>() % 8) {
        case 0: {
            const double a = r.Real(), xs = r.Real(), ys = r.Real();
            (c3 ? ippiRotate_8u_C3R : ippiRotate_8u_C1R)(src.Origin(), srcSize, src.step, srcRoi,
                                                         dst.Origin(), dst.step, dstRoi, a, xs, ys,
                                                         interpolation);
            break;
        }
        case 1: {
            const double a = r.Real(), b = r.Real(), xs = r.Real(), ys = r.Real();
            (c3 ? ippiShear_8u_C3R : ippiShear_8u_C1R)(src.Origin(), srcSize, src.step, srcRoi,
                                                       dst.Origin(), dst.step, dstRoi, a, b, xs, ys,
                                                       interpolation);
            break;
        }
        case 2:
        case 3: {
            double c[3][3];
            for (auto& row : c)
                for (double& v : row) v = r.Real();
            if (r.Take<uint8_t>() & 1) {
                double quad[4][2];
                for (auto& q : quad)
                    for (double& v : q) v = r.Real() * 4;
                ippiGetPerspectiveTransform(srcRoi, quad, c);
            }
            auto& fn = r.Take<uint8_t>() & 1
                           ? (c3 ? ippiWarpPerspectiveBack_8u_C3R : ippiWarpPerspectiveBack_8u_C1R)
                           : (c3 ? ippiWarpPerspective_8u_C3R : ippiWarpPerspective_8u_C1R);
            fn(src.Origin(), srcSize, src.step, srcRoi, dst.Origin(), dst.step, dstRoi, c,
               interpolation);
            break;
        }
        case 4:
        case 5: {
            double c[2][4];
            for (auto& row : c)
                for (double& v : row) v = r.Real();
            if (r.Take<uint8_t>() & 1) {
                double quad[4][2];
                for (auto& q : quad)
                    for (double& v : q) v = r.Real() * 4;
                ippiGetBilinearTransform(srcRoi, quad, c);
            }
            auto& fn = r.Take<uint8_t>() & 1
                           ? (c3 ? ippiWarpBilinearBack_8u_C3R : ippiWarpBilinearBack_8u_C1R)
                           : (c3 ? ippiWarpBilinear_8u_C3R : ippiWarpBilinear_8u_C1R);
            fn(src.Origin(), srcSize, src.step, srcRoi, dst.Origin(), dst.step, dstRoi, c,
               interpolation);
            break;
        }
        default: {
            const double fx = r.Real(), fy = r.Real();
            (c3 ? ippiResize_8u_C3R : ippiResize_8u_C1R)(
                src.Origin(), srcSize, src.step, srcRoi, dst.Origin() + dy * dst.step + dx * ch,
                dst.step, {dstRoi.width, dstRoi.height}, fx, fy, interpolation);
            break;
        }
    }
    if (!src.BandsIntact() || !dst.BandsIntact()) std::abort();
    return 0;
}
