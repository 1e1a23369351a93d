// Shear, rotation, and the bilinear and perspective warps with the routines
// that compute their coefficients.
//
// Coordinates are those of the images themselves: pixel (x, y) is the point
// (x, y) of the source image, whatever its region, and of the destination
// image, whose origin pDst is. Each destination pixel of the destination
// rectangle is mapped back into the source; it is written only when that
// point lies on the source region, taken as its pixels' unit squares (so
// half a pixel beyond the outer pixel centres), and its value is sampled
// with the taps clamped to the region. So no read leaves the source region
// and no write leaves the destination rectangle, whatever the transform.
// With the smooth-edge flag a band one pixel wider is blended into what the
// destination holds, by how far the point lies inside the region.
//
// Nearest neighbour takes the pixel nearest the point; linear interpolates
// the four around it; cubic fits cubics through the sixteen around it, row
// by row and then down the column.
#include "platform/ipp/src/Common.h"

namespace ipp::KV_IPP_BUILD {
namespace {

constexpr double kPi = 3.14159265358979323846;

enum class TMapKind { Affine, Perspective, Bilinear, BilinearInverse };

// The mapping of a destination point to a source point.
struct TMap {
    TMapKind kind = TMapKind::Affine;
    double m[3][4] = {};
};

struct TRegion {
    int x0, y0, x1, y1;  // inclusive pixel bounds
};

struct TWarpArgs {
    const Ipp8u* src;
    int srcStep;
    Ipp8u* dst;
    int dstStep;
    IppiRect dstRoi;
    TRegion roi;
    int interpolation;  // without the smooth-edge flag
    bool smooth;
};

inline bool AllFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Cosine and sine of an angle in degrees; quarter turns are exact.
inline void CosSin(double angle, double& c, double& s) {
    double r = std::fmod(angle, 360.0);
    if (r < 0) r += 360.0;
    if (r == 0.0) {
        c = 1, s = 0;
    } else if (r == 90.0) {
        c = 0, s = 1;
    } else if (r == 180.0) {
        c = -1, s = 0;
    } else if (r == 270.0) {
        c = 0, s = -1;
    } else {
        c = std::cos(r * kPi / 180.0);
        s = std::sin(r * kPi / 180.0);
    }
}

// The source point (x, y) whose bilinear image is (X, Y), preferring one on
// the region; false when there is none.
inline bool InvertBilinear(const double (&k)[3][4], double X, double Y, const TRegion& r, double& x,
                           double& y) {
    const double a = k[0][0], b = k[0][1], c = k[0][2], d = k[0][3];
    const double e = k[1][0], f = k[1][1], g = k[1][2], h = k[1][3];
    auto onRegion = [&r](double px, double py) {
        return px >= r.x0 - 1.0 && px <= r.x1 + 1.0 && py >= r.y0 - 1.0 && py <= r.y1 + 1.0;
    };
    if (a == 0.0 && e == 0.0) {
        const double det = b * g - c * f;
        if (det == 0.0) return false;
        x = ((X - d) * g - c * (Y - h)) / det;
        y = (b * (Y - h) - f * (X - d)) / det;
        return true;
    }
    // e * (first) - a * (second) has no product term: p x + q y = rr.
    const double p = e * b - a * f, q = e * c - a * g;
    const double rr = e * X - a * Y - (e * d - a * h);
    const bool solveX = (q < 0 ? -q : q) >= (p < 0 ? -p : p);
    if (p == 0.0 && q == 0.0) return false;
    // The quadratic in the unknown that stays, A t^2 + B t + C = 0.
    double A, B, C;
    if (solveX) {
        A = -a * p;
        B = a * rr + b * q - c * p;
        C = c * rr + (d - X) * q;
    } else {
        A = -a * q;
        B = a * rr - b * q + c * p;
        C = b * rr + (d - X) * p;
    }
    double roots[2];
    int n = 0;
    if (A == 0.0) {
        if (B == 0.0) return false;
        roots[n++] = -C / B;
    } else {
        const double disc = B * B - 4 * A * C;
        if (disc < 0.0) return false;
        const double sq = std::sqrt(disc);
        const double qq = -0.5 * (B + (B < 0 ? -sq : sq));
        roots[n++] = qq / A;
        if (qq != 0.0) roots[n++] = C / qq;
    }
    bool found = false;
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        const double px = solveX ? t : (rr - q * t) / p;
        const double py = solveX ? (rr - p * t) / q : t;
        if (!found || onRegion(px, py)) {
            x = px;
            y = py;
            if (onRegion(px, py)) return true;
            found = true;
        }
    }
    return found;
}

// The source point of destination pixel (X, Y).
inline bool MapPoint(const TMap& map, const TRegion& r, double X, double Y, double& x, double& y) {
    const auto& m = map.m;
    switch (map.kind) {
        case TMapKind::Affine:
            x = m[0][0] * X + m[0][1] * Y + m[0][2];
            y = m[1][0] * X + m[1][1] * Y + m[1][2];
            return true;
        case TMapKind::Perspective: {
            const double w = m[2][0] * X + m[2][1] * Y + m[2][2];
            if (w == 0.0) return false;
            x = (m[0][0] * X + m[0][1] * Y + m[0][2]) / w;
            y = (m[1][0] * X + m[1][1] * Y + m[1][2]) / w;
            return true;
        }
        case TMapKind::Bilinear:
            x = m[0][0] * X * Y + m[0][1] * X + m[0][2] * Y + m[0][3];
            y = m[1][0] * X * Y + m[1][1] * X + m[1][2] * Y + m[1][3];
            return true;
        case TMapKind::BilinearInverse:
            return InvertBilinear(m, X, Y, r, x, y);
    }
    return false;
}

inline int ClampI(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Floor of a double known to lie within a few pixels of the region.
inline int FloorI(double v) {
    const int t = static_cast<int>(v);
    return t - (static_cast<double>(t) > v);
}

inline Ipp8u RoundFloat8(float v) {
    const float c = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return static_cast<Ipp8u>(static_cast<int>(c + 0.5f));
}

// How much of the point's pixel lies on the region, 0..1, per axis and
// multiplied; outside the region's squares (no smoothing) 0.
inline float Coverage(const TRegion& r, double x, double y, bool smooth) {
    if (!smooth) {
        return (x >= r.x0 - 0.5 && x < r.x1 + 0.5 && y >= r.y0 - 0.5 && y < r.y1 + 0.5) ? 1.0f
                                                                                        : 0.0f;
    }
    if (!(x > r.x0 - 1.0 && x < r.x1 + 1.0 && y > r.y0 - 1.0 && y < r.y1 + 1.0)) return 0.0f;
    double cx = x - (r.x0 - 1.0), cy = y - (r.y0 - 1.0);
    const double ex = (r.x1 + 1.0) - x, ey = (r.y1 + 1.0) - y;
    if (ex < cx) cx = ex;
    if (ey < cy) cy = ey;
    if (cx > 1.0) cx = 1.0;
    if (cy > 1.0) cy = 1.0;
    return static_cast<float>(cx * cy);
}

// Samples channel values at a source point on the region.
template <int Ch>
inline void Sample(const TWarpArgs& a, double x, double y, float out[Ch]) {
    const TRegion& r = a.roi;
    switch (a.interpolation) {
        case IPPI_INTER_NN: {
            const int ix = ClampI(FloorI(x + 0.5), r.x0, r.x1);
            const int iy = ClampI(FloorI(y + 0.5), r.y0, r.y1);
            const Ipp8u* p = Row(a.src, a.srcStep, iy) + ix * Ch;
            for (int c = 0; c < Ch; ++c) out[c] = p[c];
            return;
        }
        case IPPI_INTER_LINEAR: {
            const int fx = FloorI(x), fy = FloorI(y);
            const float tx = static_cast<float>(x - fx), ty = static_cast<float>(y - fy);
            const int x0 = ClampI(fx, r.x0, r.x1), x1 = ClampI(fx + 1, r.x0, r.x1);
            const Ipp8u* r0 = Row(a.src, a.srcStep, ClampI(fy, r.y0, r.y1));
            const Ipp8u* r1 = Row(a.src, a.srcStep, ClampI(fy + 1, r.y0, r.y1));
            for (int c = 0; c < Ch; ++c) {
                const float i0 = static_cast<float>(r0[x0 * Ch + c]) * (1.0f - tx) +
                                 static_cast<float>(r0[x1 * Ch + c]) * tx;
                const float i1 = static_cast<float>(r1[x0 * Ch + c]) * (1.0f - tx) +
                                 static_cast<float>(r1[x1 * Ch + c]) * tx;
                out[c] = i0 * (1.0f - ty) + i1 * ty;
            }
            return;
        }
        default: {  // cubic
            const int fx = FloorI(x), fy = FloorI(y);
            const double tx = x - fx, ty = y - fy;
            const float wx[4] = {static_cast<float>(-tx * (tx - 1) * (tx - 2) / 6),
                                 static_cast<float>((tx + 1) * (tx - 1) * (tx - 2) / 2),
                                 static_cast<float>(-(tx + 1) * tx * (tx - 2) / 2),
                                 static_cast<float>((tx + 1) * tx * (tx - 1) / 6)};
            const float wy[4] = {static_cast<float>(-ty * (ty - 1) * (ty - 2) / 6),
                                 static_cast<float>((ty + 1) * (ty - 1) * (ty - 2) / 2),
                                 static_cast<float>(-(ty + 1) * ty * (ty - 2) / 2),
                                 static_cast<float>((ty + 1) * ty * (ty - 1) / 6)};
            int xs[4];
            for (int i = 0; i < 4; ++i) xs[i] = ClampI(fx - 1 + i, r.x0, r.x1) * Ch;
            for (int c = 0; c < Ch; ++c) out[c] = 0.0f;
            for (int j = 0; j < 4; ++j) {
                const Ipp8u* row = Row(a.src, a.srcStep, ClampI(fy - 1 + j, r.y0, r.y1));
                for (int c = 0; c < Ch; ++c) {
                    float h = 0.0f;
                    for (int i = 0; i < 4; ++i) h += wx[i] * static_cast<float>(row[xs[i] + c]);
                    out[c] += wy[j] * h;
                }
            }
            return;
        }
    }
}

// One destination pixel: true when written.
template <int Ch>
inline bool WarpPixel(const TWarpArgs& a, const TMap& map, int X, int Y, Ipp8u* out) {
    double x, y;
    if (!MapPoint(map, a.roi, X, Y, x, y)) return false;
    const float cover = Coverage(a.roi, x, y, a.smooth);
    if (!(cover > 0.0f)) return false;
    float v[Ch];
    Sample<Ch>(a, x, y, v);
    for (int c = 0; c < Ch; ++c) {
        const float value =
            cover >= 1.0f ? v[c] : cover * v[c] + (1.0f - cover) * static_cast<float>(out[c]);
        out[c] = RoundFloat8(value);
    }
    return true;
}

// The plain reference: every pixel of the destination rectangle mapped.
template <int Ch>
bool RefWarp(const TWarpArgs& a, const TMap& map) {
    bool any = false;
    for (int Y = a.dstRoi.y; Y < a.dstRoi.y + a.dstRoi.height; ++Y) {
        Ipp8u* row = Row(a.dst, a.dstStep, Y);
        for (int X = a.dstRoi.x; X < a.dstRoi.x + a.dstRoi.width; ++X)
            any |= WarpPixel<Ch>(a, map, X, Y, row + X * Ch);
    }
    return any;
}

// The columns [lo, hi) of row Y whose affine source point may lie on the
// region: the exact interval widened by a pixel each side, so the per-pixel
// test alone decides at the ends.
inline void AffineSpan(const TWarpArgs& a, const TMap& map, int Y, int& lo, int& hi) {
    double from = a.dstRoi.x, to = static_cast<double>(a.dstRoi.x) + a.dstRoi.width;
    const double margin = a.smooth ? 1.0 : 0.5;
    for (int k = 0; k < 2; ++k) {
        const double slope = map.m[k][0];
        const double base = map.m[k][1] * Y + map.m[k][2];
        const double rlo = (k == 0 ? a.roi.x0 : a.roi.y0) - margin;
        const double rhi = (k == 0 ? a.roi.x1 : a.roi.y1) + margin;
        if (slope == 0.0) {
            if (!(base >= rlo && base <= rhi)) {
                lo = hi = a.dstRoi.x;
                return;
            }
            continue;
        }
        double t0 = (rlo - base) / slope, t1 = (rhi - base) / slope;
        if (t0 > t1) {
            const double t = t0;
            t0 = t1;
            t1 = t;
        }
        if (t0 - 1.0 > from) from = t0 - 1.0;
        if (t1 + 2.0 < to) to = t1 + 2.0;
    }
    if (!(to > from)) {
        lo = hi = a.dstRoi.x;
        return;
    }
    lo = static_cast<int>(from);
    hi = static_cast<int>(to);
    if (lo < a.dstRoi.x) lo = a.dstRoi.x;
    if (hi > a.dstRoi.x + a.dstRoi.width) hi = a.dstRoi.x + a.dstRoi.width;
}

template <int Ch, int Interpolation>
KV_IPP_VECTOR_LOOPS bool FastWarpRows(const TWarpArgs& a, const TMap& map) {
    TWarpArgs args = a;
    args.interpolation = Interpolation;
    bool any = false;
    for (int Y = a.dstRoi.y; Y < a.dstRoi.y + a.dstRoi.height; ++Y) {
        Ipp8u* row = Row(a.dst, a.dstStep, Y);
        int lo = a.dstRoi.x, hi = a.dstRoi.x + a.dstRoi.width;
        if (map.kind == TMapKind::Affine) AffineSpan(args, map, Y, lo, hi);
        for (int X = lo; X < hi; ++X) any |= WarpPixel<Ch>(args, map, X, Y, row + X * Ch);
    }
    return any;
}

template <int Ch>
bool FastWarp(const TWarpArgs& a, const TMap& map) {
    switch (a.interpolation) {
        case IPPI_INTER_NN:
            return FastWarpRows<Ch, IPPI_INTER_NN>(a, map);
        case IPPI_INTER_LINEAR:
            return FastWarpRows<Ch, IPPI_INTER_LINEAR>(a, map);
        default:
            return FastWarpRows<Ch, IPPI_INTER_CUBIC>(a, map);
    }
}

// The checks every warp makes, in the library's order, then the run.
template <int Ch>
IppStatus Warp(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
               int dstStep, IppiRect dstRoi, int interpolation, const TMap* map,
               IppStatus mapStatus, bool fast) {
    if (pSrc == nullptr || pDst == nullptr) return ippStsNullPtrErr;
    if (srcSize.width <= 0 || srcSize.height <= 0 || srcRoi.width <= 0 || srcRoi.height <= 0 ||
        dstRoi.width <= 0 || dstRoi.height <= 0 || dstRoi.x < 0 || dstRoi.y < 0)
        return ippStsSizeErr;
    if (srcStep < static_cast<long long>(srcSize.width) * Ch ||
        dstStep < (static_cast<long long>(dstRoi.x) + dstRoi.width) * Ch)
        return ippStsStepErr;
    if (static_cast<long long>(dstRoi.y) + dstRoi.height > 0x7fffffffLL) return ippStsSizeErr;
    const bool smooth = (static_cast<unsigned>(interpolation) & 0x80000000u) != 0;
    const int base = static_cast<int>(static_cast<unsigned>(interpolation) & 0x7fffffffu);
    if (base != IPPI_INTER_NN && base != IPPI_INTER_LINEAR && base != IPPI_INTER_CUBIC)
        return ippStsInterpolationErr;
    if (mapStatus != ippStsNoErr) return mapStatus;
    const long long x0 = srcRoi.x < 0 ? 0 : srcRoi.x, y0 = srcRoi.y < 0 ? 0 : srcRoi.y;
    const long long xe = static_cast<long long>(srcRoi.x) + srcRoi.width;
    const long long ye = static_cast<long long>(srcRoi.y) + srcRoi.height;
    const long long x1 = (xe < srcSize.width ? xe : srcSize.width) - 1;
    const long long y1 = (ye < srcSize.height ? ye : srcSize.height) - 1;
    if (x1 < x0 || y1 < y0) return ippStsWrongIntersectROI;
    TWarpArgs a{
        pSrc,
        srcStep,
        pDst,
        dstStep,
        dstRoi,
        {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)},
        base,
        smooth};
    const bool any = fast ? FastWarp<Ch>(a, *map) : RefWarp<Ch>(a, *map);
    return any ? ippStsNoErr : ippStsWrongIntersectQuad;
}

// ---- the transforms as destination-to-source maps ---------------------------------

IppStatus ShearMap(double xShear, double yShear, double xShift, double yShift, TMap& map) {
    const double v[4] = {xShear, yShear, xShift, yShift};
    if (!AllFinite(v, 4)) return ippStsCoeffErr;
    const double det = 1.0 - xShear * yShear;
    if (det == 0.0 || !std::isfinite(1.0 / det)) return ippStsCoeffErr;
    map.kind = TMapKind::Affine;
    map.m[0][0] = 1.0 / det;
    map.m[0][1] = -xShear / det;
    map.m[0][2] = (-xShift + xShear * yShift) / det;
    map.m[1][0] = -yShear / det;
    map.m[1][1] = 1.0 / det;
    map.m[1][2] = (-yShift + yShear * xShift) / det;
    return AllFinite(&map.m[0][0], 12) ? ippStsNoErr : ippStsCoeffErr;
}

IppStatus RotateMap(double angle, double xShift, double yShift, TMap& map) {
    const double v[3] = {angle, xShift, yShift};
    if (!AllFinite(v, 3)) return ippStsCoeffErr;
    double c, s;
    CosSin(angle, c, s);
    map.kind = TMapKind::Affine;
    map.m[0][0] = c;
    map.m[0][1] = -s;
    map.m[0][2] = -c * xShift + s * yShift;
    map.m[1][0] = s;
    map.m[1][1] = c;
    map.m[1][2] = -s * xShift - c * yShift;
    return ippStsNoErr;
}

IppStatus PerspectiveMap(const double coeffs[3][3], bool inverse, TMap& map) {
    if (coeffs == nullptr) return ippStsNullPtrErr;
    if (!AllFinite(&coeffs[0][0], 9)) return ippStsCoeffErr;
    map.kind = TMapKind::Perspective;
    if (inverse) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) map.m[i][j] = coeffs[i][j];
        return ippStsNoErr;
    }
    const double(&c)[3][3] = *reinterpret_cast<const double(*)[3][3]>(coeffs);
    const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                       c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                       c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
    if (det == 0.0 || !std::isfinite(det)) return ippStsCoeffErr;
    // The adjugate is the inverse up to a scale, which a projective map ignores.
    map.m[0][0] = c[1][1] * c[2][2] - c[1][2] * c[2][1];
    map.m[0][1] = c[0][2] * c[2][1] - c[0][1] * c[2][2];
    map.m[0][2] = c[0][1] * c[1][2] - c[0][2] * c[1][1];
    map.m[1][0] = c[1][2] * c[2][0] - c[1][0] * c[2][2];
    map.m[1][1] = c[0][0] * c[2][2] - c[0][2] * c[2][0];
    map.m[1][2] = c[0][2] * c[1][0] - c[0][0] * c[1][2];
    map.m[2][0] = c[1][0] * c[2][1] - c[1][1] * c[2][0];
    map.m[2][1] = c[0][1] * c[2][0] - c[0][0] * c[2][1];
    map.m[2][2] = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    return AllFinite(&map.m[0][0], 12) ? ippStsNoErr : ippStsCoeffErr;
}

IppStatus BilinearMap(const double coeffs[2][4], bool inverse, TMap& map) {
    if (coeffs == nullptr) return ippStsNullPtrErr;
    if (!AllFinite(&coeffs[0][0], 8)) return ippStsCoeffErr;
    map.kind = inverse ? TMapKind::Bilinear : TMapKind::BilinearInverse;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) map.m[i][j] = coeffs[i][j];
    if (!inverse) {
        // Some point must have a unique preimage: the map may not collapse
        // the plane onto a line.
        const double a = coeffs[0][0], b = coeffs[0][1], c = coeffs[0][2];
        const double e = coeffs[1][0], f = coeffs[1][1], g = coeffs[1][2];
        if (b * g - c * f == 0.0 && e * b - a * f == 0.0 && e * c - a * g == 0.0)
            return ippStsCoeffErr;
    }
    return ippStsNoErr;
}

// ---- coefficients from a region and a quadrangle -------------------------------

// The region's corner pixels: x0..x1, y0..y1 are the outer pixel centres.
IppStatus RegionCorners(IppiRect srcRoi, const double quad[4][2], double& x0, double& y0,
                        double& sx, double& sy) {
    if (quad == nullptr) return ippStsNullPtrErr;
    if (srcRoi.width <= 0 || srcRoi.height <= 0) return ippStsSizeErr;
    if (srcRoi.width < 2 || srcRoi.height < 2) return ippStsCoeffErr;
    if (!AllFinite(&quad[0][0], 8)) return ippStsCoeffErr;
    x0 = srcRoi.x;
    y0 = srcRoi.y;
    sx = 1.0 / (srcRoi.width - 1.0);
    sy = 1.0 / (srcRoi.height - 1.0);
    return ippStsNoErr;
}

IppStatus GetPerspective(IppiRect srcRoi, const double quad[4][2], double coeffs[3][3]) {
    if (coeffs == nullptr) return ippStsNullPtrErr;
    double x0, y0, su, sv;
    if (IppStatus s = RegionCorners(srcRoi, quad, x0, y0, su, sv); s != ippStsNoErr) return s;
    // The unit square to the quadrangle, corners in the order top-left,
    // top-right, bottom-right, bottom-left: (u, v) -> ((a u + b v + c) / w,
    // (d u + e v + f) / w), w = g u + h v + 1.
    const double px = quad[0][0] - quad[1][0] + quad[2][0] - quad[3][0];
    const double py = quad[0][1] - quad[1][1] + quad[2][1] - quad[3][1];
    double a, b, c, d, e, f, g, h;
    if (px == 0.0 && py == 0.0) {
        a = quad[1][0] - quad[0][0];
        b = quad[2][0] - quad[1][0];
        c = quad[0][0];
        d = quad[1][1] - quad[0][1];
        e = quad[2][1] - quad[1][1];
        f = quad[0][1];
        g = h = 0.0;
    } else {
        const double dx1 = quad[1][0] - quad[2][0], dx2 = quad[3][0] - quad[2][0];
        const double dy1 = quad[1][1] - quad[2][1], dy2 = quad[3][1] - quad[2][1];
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0.0) return ippStsCoeffErr;
        g = (px * dy2 - dx2 * py) / den;
        h = (dx1 * py - px * dy1) / den;
        a = quad[1][0] - quad[0][0] + g * quad[1][0];
        b = quad[3][0] - quad[0][0] + h * quad[3][0];
        c = quad[0][0];
        d = quad[1][1] - quad[0][1] + g * quad[1][1];
        e = quad[3][1] - quad[0][1] + h * quad[3][1];
        f = quad[0][1];
    }
    // Composed with u = (x - x0) su, v = (y - y0) sv.
    double m[3][3] = {{a * su, b * sv, c - a * su * x0 - b * sv * y0},
                      {d * su, e * sv, f - d * su * x0 - e * sv * y0},
                      {g * su, h * sv, 1.0 - g * su * x0 - h * sv * y0}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0.0 || !std::isfinite(det) || !AllFinite(&m[0][0], 9)) return ippStsCoeffErr;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) coeffs[i][j] = m[i][j];
    return ippStsNoErr;
}

inline double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

IppStatus GetBilinear(IppiRect srcRoi, const double quad[4][2], double coeffs[2][4]) {
    if (coeffs == nullptr) return ippStsNullPtrErr;
    double x0, y0, su, sv;
    if (IppStatus s = RegionCorners(srcRoi, quad, x0, y0, su, sv); s != ippStsNoErr) return s;
    // P(u, v) = q0 + u A + v B + u v C over the unit square.
    const double ax = quad[1][0] - quad[0][0], ay = quad[1][1] - quad[0][1];
    const double bx = quad[3][0] - quad[0][0], by = quad[3][1] - quad[0][1];
    const double cx = quad[0][0] - quad[1][0] + quad[2][0] - quad[3][0];
    const double cy = quad[0][1] - quad[1][1] + quad[2][1] - quad[3][1];
    // The map is one-to-one on the square only when its Jacobian keeps one
    // sign there; being bilinear in u and v, it does so when it does at the
    // corners. A quadrangle that is folded, crossed or collapsed fails.
    const double j[4] = {Cross(ax, ay, bx, by), Cross(ax, ay, bx + cx, by + cy),
                         Cross(ax + cx, ay + cy, bx + cx, by + cy),
                         Cross(ax + cx, ay + cy, bx, by)};
    const bool positive = j[0] > 0 && j[1] > 0 && j[2] > 0 && j[3] > 0;
    const bool negative = j[0] < 0 && j[1] < 0 && j[2] < 0 && j[3] < 0;
    if (!positive && !negative) return ippStsCoeffErr;
    // With u = su x + tu, v = sv y + tv.
    const double tu = -x0 * su, tv = -y0 * sv;
    const double q0[2] = {quad[0][0], quad[0][1]};
    const double A[2] = {ax, ay}, B[2] = {bx, by}, C[2] = {cx, cy};
    double out[2][4];
    for (int k = 0; k < 2; ++k) {
        out[k][0] = C[k] * su * sv;
        out[k][1] = A[k] * su + C[k] * su * tv;
        out[k][2] = B[k] * sv + C[k] * tu * sv;
        out[k][3] = q0[k] + A[k] * tu + B[k] * tv + C[k] * tu * tv;
    }
    if (!AllFinite(&out[0][0], 8)) return ippStsCoeffErr;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) coeffs[k][i] = out[k][i];
    return ippStsNoErr;
}

IppStatus GetRotateShift(double xCenter, double yCenter, double angle, double* xShift,
                         double* yShift) {
    if (xShift == nullptr || yShift == nullptr) return ippStsNullPtrErr;
    double c, s;
    CosSin(angle, c, s);
    *xShift = xCenter - (xCenter * c + yCenter * s);
    *yShift = yCenter - (-xCenter * s + yCenter * c);
    return ippStsNoErr;
}

}  // namespace

// The public bodies; `fast` picks the row-clipped loops, the reference maps
// every pixel.
#define KV_WARP_BODIES(fast)                                                                       \
    IppStatus ippiShear_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,  \
                               Ipp8u* pDst, int dstStep, IppiRect dstRoi, double xShear,           \
                               double yShear, double xShift, double yShift, int interpolation) {   \
        TMap map;                                                                                  \
        const IppStatus ms = ShearMap(xShear, yShear, xShift, yShift, map);                        \
        return Warp<3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiShear_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,  \
                               Ipp8u* pDst, int dstStep, IppiRect dstRoi, double xShear,           \
                               double yShear, double xShift, double yShift, int interpolation) {   \
        TMap map;                                                                                  \
        const IppStatus ms = ShearMap(xShear, yShear, xShift, yShift, map);                        \
        return Warp<1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiRotate_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, \
                                Ipp8u* pDst, int dstStep, IppiRect dstRoi, double angle,           \
                                double xShift, double yShift, int interpolation) {                 \
        TMap map;                                                                                  \
        const IppStatus ms = RotateMap(angle, xShift, yShift, map);                                \
        return Warp<3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiRotate_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, \
                                Ipp8u* pDst, int dstStep, IppiRect dstRoi, double angle,           \
                                double xShift, double yShift, int interpolation) {                 \
        TMap map;                                                                                  \
        const IppStatus ms = RotateMap(angle, xShift, yShift, map);                                \
        return Warp<1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpPerspective_8u_C3R(                                                          \
        const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,            \
        int dstStep, IppiRect dstRoi, const double coeffs[3][3], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = PerspectiveMap(coeffs, false, map);                                   \
        return Warp<3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpPerspective_8u_C1R(                                                          \
        const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,            \
        int dstStep, IppiRect dstRoi, const double coeffs[3][3], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = PerspectiveMap(coeffs, false, map);                                   \
        return Warp<1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpPerspectiveBack_8u_C3R(                                                      \
        const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,            \
        int dstStep, IppiRect dstRoi, const double coeffs[3][3], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = PerspectiveMap(coeffs, true, map);                                    \
        return Warp<3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpPerspectiveBack_8u_C1R(                                                      \
        const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,            \
        int dstStep, IppiRect dstRoi, const double coeffs[3][3], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = PerspectiveMap(coeffs, true, map);                                    \
        return Warp<1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpBilinear_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,            \
                                      IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiRect dstRoi,  \
                                      const double coeffs[2][4], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = BilinearMap(coeffs, false, map);                                      \
        return Warp<3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpBilinear_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,            \
                                      IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiRect dstRoi,  \
                                      const double coeffs[2][4], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = BilinearMap(coeffs, false, map);                                      \
        return Warp<1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpBilinearBack_8u_C3R(                                                         \
        const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,            \
        int dstStep, IppiRect dstRoi, const double coeffs[2][4], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = BilinearMap(coeffs, true, map);                                       \
        return Warp<3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiWarpBilinearBack_8u_C1R(                                                         \
        const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,            \
        int dstStep, IppiRect dstRoi, const double coeffs[2][4], int interpolation) {              \
        TMap map;                                                                                  \
        const IppStatus ms = BilinearMap(coeffs, true, map);                                       \
        return Warp<1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, interpolation, &map, \
                       ms, fast);                                                                  \
    }                                                                                              \
    IppStatus ippiGetRotateShift(double xCenter, double yCenter, double angle, double* xShift,     \
                                 double* yShift) {                                                 \
        return GetRotateShift(xCenter, yCenter, angle, xShift, yShift);                            \
    }                                                                                              \
    IppStatus ippiGetPerspectiveTransform(IppiRect srcRoi, const double quad[4][2],                \
                                          double coeffs[3][3]) {                                   \
        return GetPerspective(srcRoi, quad, coeffs);                                               \
    }                                                                                              \
    IppStatus ippiGetBilinearTransform(IppiRect srcRoi, const double quad[4][2],                   \
                                       double coeffs[2][4]) {                                      \
        return GetBilinear(srcRoi, quad, coeffs);                                                  \
    }

KV_WARP_BODIES(true)
namespace ref {
KV_WARP_BODIES(false)
}  // namespace ref
#undef KV_WARP_BODIES

}  // namespace ipp::KV_IPP_BUILD
