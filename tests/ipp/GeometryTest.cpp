// The geometric primitives: mirror, copies, resize, shear, rotation and the
// warps with their coefficient routines. Exact fixtures where the result is
// exact, a double-precision reference and OpenCV elsewhere, and the rule
// that no transform reads outside the source region or writes outside the
// destination rectangle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame/KXDispatcher.h"
#include "frame/KXResizeDispatcher.h"
#include "platform/kynovex/Kxbasicdispatcher.h"
#include "platform/sonaric/Zqbasicdispatcher.h"
#include "tests/ipp/IppTestSupport.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using ipptest::TImage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

IppiRect Whole(const TImage& im) {
    return {0, 0, im.width, im.height};
}

// ---- every build gives the reference's bytes --------------------------------------

struct TRun {
    IppStatus status;
    std::vector<Ipp8u> bytes;
};

// Runs `call` with the reference and each runnable build on fresh copies.
template <class Sig, class Call>
void ExpectBuildsAgree(const char* what, Sig* ref, const std::array<Sig*, 4>& builds,
                       const TImage& src, TImage dst, Call call) {
    auto run = [&](Sig* fn) {
        TImage s = src, d = dst;
        const IppStatus st = call(fn, s, d);
        EXPECT_TRUE(s.bytes == src.bytes) << what << ": the source was changed";
        return TRun{st, d.bytes};
    };
    const TRun want = run(ref);
    for (int b : ipptest::RunnableBuilds()) {
        const TRun got = run(builds[b]);
        EXPECT_EQ(got.status, want.status) << what << " build " << ipptest::BuildName(b);
        EXPECT_TRUE(got.bytes == want.bytes) << what << " build " << ipptest::BuildName(b);
    }
}

#define KV_GEO_REF_AND_BUILDS(name) \
    &::ipp::px::ref::name, std::array<::ipp::sig::name*, 4> KV_IPP_BUILDS_OF(name)

// The C3 or C1 form of a primitive (their signatures are the same).
#define KV_GEO_FORM(c3, name)                                                            \
    (c3 ? &::ipp::px::ref::name##_8u_C3R : &::ipp::px::ref::name##_8u_C1R),              \
        (c3 ? std::array<::ipp::sig::name##_8u_C3R*, 4> KV_IPP_BUILDS_OF(name##_8u_C3R) \
            : std::array<::ipp::sig::name##_8u_C1R*, 4> KV_IPP_BUILDS_OF(name##_8u_C1R))

// Rotation (angle, shifts), shear (factors, shifts) and, given coefficients,
// the four warps, each build against the reference.
void ExpectWarpsAgree(const TImage& src, const TImage& dst, IppiRect roi, IppiRect dstRoi,
                      int interp, const std::array<double, 3>& rotation,
                      const std::array<double, 4>& shearing, const double (*bil)[4],
                      const double (*per)[3]) {
    const bool c3 = src.channels == 3;
    auto rot = [&](ipp::sig::ippiRotate_8u_C3R* fn, TImage& s, TImage& d) {
        return fn(s.Roi(), s.Size(), s.step, roi, d.Roi(), d.step, dstRoi, rotation[0],
                  rotation[1], rotation[2], interp);
    };
    auto shear = [&](ipp::sig::ippiShear_8u_C3R* fn, TImage& s, TImage& d) {
        return fn(s.Roi(), s.Size(), s.step, roi, d.Roi(), d.step, dstRoi, shearing[0],
                  shearing[1], shearing[2], shearing[3], interp);
    };
    auto persp = [&](ipp::sig::ippiWarpPerspective_8u_C3R* fn, TImage& s, TImage& d) {
        return fn(s.Roi(), s.Size(), s.step, roi, d.Roi(), d.step, dstRoi, per, interp);
    };
    auto bilin = [&](ipp::sig::ippiWarpBilinear_8u_C3R* fn, TImage& s, TImage& d) {
        return fn(s.Roi(), s.Size(), s.step, roi, d.Roi(), d.step, dstRoi, bil, interp);
    };
    const char* form = c3 ? " C3" : " C1";
    ExpectBuildsAgree((std::string("rotate") + form).c_str(), KV_GEO_FORM(c3, ippiRotate), src,
                      dst, rot);
    ExpectBuildsAgree((std::string("shear") + form).c_str(), KV_GEO_FORM(c3, ippiShear), src, dst,
                      shear);
    if (bil == nullptr || per == nullptr) return;
    ExpectBuildsAgree((std::string("persp") + form).c_str(), KV_GEO_FORM(c3, ippiWarpPerspective),
                      src, dst, persp);
    ExpectBuildsAgree((std::string("persp back") + form).c_str(),
                      KV_GEO_FORM(c3, ippiWarpPerspectiveBack), src, dst, persp);
    ExpectBuildsAgree((std::string("bilinear") + form).c_str(), KV_GEO_FORM(c3, ippiWarpBilinear),
                      src, dst, bilin);
    ExpectBuildsAgree((std::string("bilinear back") + form).c_str(),
                      KV_GEO_FORM(c3, ippiWarpBilinearBack), src, dst, bilin);
}

const int kInterpolations[] = {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC,
                               IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE};

TEST(IppGeometryBuildsAgree, ResizeAndWarps) {
    std::uint32_t seed = 1;
    for (IppiSize size : {IppiSize{1, 1}, IppiSize{7, 5}, IppiSize{33, 17}, IppiSize{64, 48}}) {
        for (int ch : {1, 3}) {
            TImage src(size.width, size.height, ch);
            src.Randomise(seed++);
            const IppiRect roi{size.width > 2 ? 1 : 0, 0, size.width > 2 ? size.width - 2 : 1,
                               size.height};
            for (double f : {0.4, 1.0, 1.7, 3.0}) {
                const int dw = std::max(1, int(roi.width * f)),
                          dh = std::max(1, int(roi.height * f));
                TImage dst(dw, dh, ch);
                dst.Randomise(seed++);
                for (int interp :
                     {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC, IPPI_INTER_SUPER}) {
                    auto call = [&](ipp::sig::ippiResize_8u_C3R* fn, TImage& s, TImage& d) {
                        return fn(s.Roi(), s.Size(), s.step, roi, d.Roi(), d.step, d.Size(), f,
                                  f * 1.1, interp);
                    };
                    ExpectBuildsAgree(ch == 3 ? "resize C3" : "resize C1",
                                      KV_GEO_FORM(ch == 3, ippiResize), src, dst, call);
                }
            }
            TImage dst(size.width + 6, size.height + 4, ch);
            dst.Randomise(seed++);
            const IppiRect dstRoi{1, 1, dst.width - 2, dst.height - 2};
            const double quad[4][2] = {{2, 1},
                                       {size.width + 3.5, 0},
                                       {size.width + 1.0, size.height + 2.5},
                                       {0.5, size.height - 1.0}};
            double bil[2][4] = {}, per[3][3] = {};
            const bool quadOk = size.width > 1;
            if (quadOk) {
                ASSERT_EQ(ipp::px::ref::ippiGetBilinearTransform(roi, quad, bil), ippStsNoErr);
                ASSERT_EQ(ipp::px::ref::ippiGetPerspectiveTransform(roi, quad, per), ippStsNoErr);
            }
            for (int interp : kInterpolations)
                ExpectWarpsAgree(src, dst, roi, dstRoi, interp, {33.0, 2.5, -1.25},
                                 {0.3, -0.2, 1.5, 2.0}, quadOk ? bil : nullptr,
                                 quadOk ? per : nullptr);
            for (IppiAxis axis : {ippAxsHorizontal, ippAxsVertical, ippAxsBoth}) {
                auto mirror = [&](ipp::sig::ippiMirror_8u_C3R* fn, TImage& s, TImage& d) {
                    return fn(s.Roi(), s.step, d.Roi(), d.step, s.Size(), axis);
                };
                TImage out(size.width, size.height, ch);
                if (ch == 3)
                    ExpectBuildsAgree("mirror C3", KV_GEO_REF_AND_BUILDS(ippiMirror_8u_C3R), src, out,
                                      mirror);
                else
                    ExpectBuildsAgree("mirror C1", KV_GEO_REF_AND_BUILDS(ippiMirror_8u_C1R), src, out,
                                      mirror);
            }
        }
    }
}

// Frames wide enough for the vector loops, which run eight pixels or bytes
// at a time and hand the region's edges to the per-pixel code: the resizes,
// rotation and perspective of the benchmark, scaled down, and a region
// inside the frame.
TEST(IppGeometryBuildsAgree, WideFrames) {
    std::uint32_t seed = 90;
    for (int ch : {1, 3}) {
        TImage src(181, 97, ch);
        src.Randomise(seed++);
        TImage dst(190, 101, ch);
        dst.Randomise(seed++);
        for (IppiRect roi : {Whole(src), IppiRect{13, 7, 150, 80}}) {
            for (double f : {2.0 / 3.0, 0.45, 1.25, 0.1})  // 0.1: twelve taps across
                for (int interp : {IPPI_INTER_LINEAR, IPPI_INTER_CUBIC, IPPI_INTER_SUPER}) {
                    if (interp == IPPI_INTER_SUPER && f > 1) continue;
                    TImage out(int(roi.width * f), int(roi.height * f), ch);
                    out.Randomise(seed++);
                    auto call = [&](ipp::sig::ippiResize_8u_C3R* fn, TImage& s, TImage& d) {
                        return fn(s.Roi(), s.Size(), s.step, roi, d.Roi(), d.step, d.Size(), f, f,
                                  interp);
                    };
                    ExpectBuildsAgree(ch == 3 ? "resize C3" : "resize C1",
                                      KV_GEO_FORM(ch == 3, ippiResize), src, out, call);
                }
            const IppiRect dstRoi{3, 2, 180, 95};
            const double quad[4][2] = {{20, 10}, {170, 2}, {190, 96}, {3, 90}};
            double bil[2][4], per[3][3];
            ASSERT_EQ(ipp::px::ref::ippiGetBilinearTransform(roi, quad, bil), ippStsNoErr);
            ASSERT_EQ(ipp::px::ref::ippiGetPerspectiveTransform(roi, quad, per), ippStsNoErr);
            double xs, ys;
            ipp::px::ref::ippiGetRotateShift(90, 48, 30, &xs, &ys);
            for (int interp : kInterpolations)
                ExpectWarpsAgree(src, dst, roi, dstRoi, interp, {30.0, xs, ys},
                                 {0.25, -0.125, -3.5, 9.0}, bil, per);
        }
    }
}

// ---- mirror and copies --------------------------------------------------------------

TEST(IppGeometry, MirrorAboutEachAxis) {
    for (int ch : {1, 3}) {
        TImage src(5, 3, ch);
        src.Randomise(9);
        for (IppiAxis axis : {ippAxsHorizontal, ippAxsVertical, ippAxsBoth}) {
            TImage dst(5, 3, ch);
            const auto band = dst.bytes;
            auto fn = ch == 3 ? &ippiMirror_8u_C3R : &ippiMirror_8u_C1R;
            ASSERT_EQ((*fn)(src.Roi(), src.step, dst.Roi(), dst.step, src.Size(), axis),
                      ippStsNoErr);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    for (int c = 0; c < ch; ++c) {
                        const int sx = axis == ippAxsHorizontal ? x : 4 - x;
                        const int sy = axis == ippAxsVertical ? y : 2 - y;
                        EXPECT_EQ(dst.At(x, y, c), src.At(sx, sy, c))
                            << axis << " " << x << "," << y;
                    }
            // Nothing outside the region.
            dst.At(-1, 0, 0) = 0;
            EXPECT_EQ(dst.At(-1, -1, 0), 0);
            EXPECT_EQ(dst.At(5, 3, 0), 0);
        }
        TImage dst(5, 3, ch);
        dst.Fill(7);
        const auto before = dst.bytes;
        EXPECT_EQ(ippiMirror_8u_C3R(src.Roi(), src.step, dst.Roi(), dst.step, src.Size(),
                                    static_cast<IppiAxis>(3)),
                  ippStsMirrorFlipErr);
        EXPECT_EQ(ippiMirror_8u_C1R(nullptr, src.step, dst.Roi(), dst.step, src.Size(), ippAxsBoth),
                  ippStsNullPtrErr);
        EXPECT_TRUE(dst.bytes == before);
    }
}

TEST(IppGeometry, CopiesOneChannel) {
    TImage grey(9, 4, 1), out(9, 4, 1);
    grey.Randomise(2);
    ASSERT_EQ(ippiCopy_8u_C1R(grey.Roi(), grey.step, out.Roi(), out.step, grey.Size()),
              ippStsNoErr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(out.At(x, y), grey.At(x, y));
    EXPECT_EQ(out.At(9, 0), 0);

}

// ---- resize -----------------------------------------------------------------------------

TEST(IppResize, FactorOneCopiesTheRegion) {
    TImage src(11, 7, 3);
    src.Randomise(4);
    const IppiRect roi{2, 1, 6, 5};
    for (int interp : {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC, IPPI_INTER_SUPER}) {
        TImage dst(6, 5, 3);
        ASSERT_EQ(ippiResize_8u_C3R(src.Roi(), src.Size(), src.step, roi, dst.Roi(), dst.step,
                                    dst.Size(), 1.0, 1.0, interp),
                  ippStsNoErr);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(dst.At(x, y, c), src.At(x + 2, y + 1, c)) << interp;
    }
}

TEST(IppResize, NearestIntegerEnlargementRepeatsPixels) {
    TImage src(5, 4, 1);
    src.Randomise(5);
    for (int f : {2, 3}) {
        TImage dst(5 * f, 4 * f, 1);
        ASSERT_EQ(ippiResize_8u_C1R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                    dst.step, dst.Size(), f, f, IPPI_INTER_NN),
                  ippStsNoErr);
        for (int y = 0; y < 4 * f; ++y)
            for (int x = 0; x < 5 * f; ++x) ASSERT_EQ(dst.At(x, y), src.At(x / f, y / f));
    }
}

TEST(IppResize, SuperSamplingAveragesTheCoveredArea) {
    TImage src(6, 4, 3);
    src.Randomise(6);
    TImage dst(3, 2, 3);
    ASSERT_EQ(ippiResize_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                                dst.Size(), 0.5, 0.5, IPPI_INTER_SUPER),
              ippStsNoErr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = src.At(2 * x, 2 * y, c) + src.At(2 * x + 1, 2 * y, c) +
                                src.At(2 * x, 2 * y + 1, c) + src.At(2 * x + 1, 2 * y + 1, c);
                EXPECT_EQ(dst.At(x, y, c), (sum + 2) / 4);  // halves round up
            }
}

// The plain double-precision linear resize on the same pixel squares.
double LinearAt(const TImage& s, double x, double y, int c) {
    auto px = [&](int i, int j) {
        i = std::clamp(i, 0, s.width - 1);
        j = std::clamp(j, 0, s.height - 1);
        return double(const_cast<TImage&>(s).At(i, j, c));
    };
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (px(x0, y0) * (1 - fx) + px(x0 + 1, y0) * fx) * (1 - fy) +
           (px(x0, y0 + 1) * (1 - fx) + px(x0 + 1, y0 + 1) * fx) * fy;
}

TEST(IppResize, LinearAgreesWithADoubleReference) {
    TImage src(37, 23, 3);
    src.Randomise(7);
    for (IppiSize out : {IppiSize{80, 51}, IppiSize{20, 9}}) {
        const double fx = double(out.width) / 37, fy = double(out.height) / 23;
        TImage dst(out.width, out.height, 3);
        ASSERT_EQ(ippiResize_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                    dst.step, out, fx, fy, IPPI_INTER_LINEAR),
                  ippStsNoErr);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double want =
                        LinearAt(src, (x + 0.5) / fx - 0.5, (y + 0.5) / fy - 0.5, c);
                    ASSERT_NEAR(dst.At(x, y, c), want, 0.51) << x << "," << y;
                }
    }
}

#if KV_HAVE_OPENCV
// cv::resize with INTER_LINEAR uses the same pixel squares (source position
// (d + 0.5) / f - 0.5), so the two agree everywhere; OpenCV quantises its
// weights to 11 bits, which leaves at most one level of difference.
TEST(IppResizeOpenCv, LinearMatchesCvResizeWithinOne) {
    TImage src(64, 40, 3);
    src.Randomise(8);
    cv::Mat in(40, 64, CV_8UC3, src.Roi(), src.step);
    for (cv::Size out : {cv::Size(101, 73), cv::Size(43, 27)}) {
        cv::Mat theirs;
        cv::resize(in, theirs, out, 0, 0, cv::INTER_LINEAR);
        TImage dst(out.width, out.height, 3);
        ASSERT_EQ(ippiResize_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                    dst.step, {out.width, out.height}, out.width / 64.0,
                                    out.height / 40.0, IPPI_INTER_LINEAR),
                  ippStsNoErr);
        int worst = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width * 3; ++x)
                worst = std::max(worst, std::abs(int(dst.Roi()[y * dst.step + x]) -
                                                 int(theirs.ptr<Ipp8u>(y)[x])));
        EXPECT_LE(worst, 1) << out.width << "x" << out.height;
    }
}
#endif

TEST(IppResize, StatusesComeBeforeAnyWrite) {
    TImage src(8, 6, 3), dst(8, 6, 3);
    src.Randomise(10);
    struct TCase {
        const char* what;
        IppStatus want;
        IppiSize srcSize;
        IppiRect roi;
        IppiSize dstSize;
        double fx, fy;
        int interp;
        int srcStep;
    } cases[] = {
        {"zero width", ippStsSizeErr, {0, 6}, {0, 0, 8, 6}, {8, 6}, 1, 1, 2, src.step},
        {"empty region", ippStsSizeErr, {8, 6}, {0, 0, 0, 6}, {8, 6}, 1, 1, 2, src.step},
        {"empty destination", ippStsSizeErr, {8, 6}, {0, 0, 8, 6}, {8, 0}, 1, 1, 2, src.step},
        {"short step", ippStsStepErr, {8, 6}, {0, 0, 8, 6}, {8, 6}, 1, 1, 2, 23},
        {"zero factor", ippStsResizeFactorErr, {8, 6}, {0, 0, 8, 6}, {8, 6}, 0, 1, 2, src.step},
        {"NaN factor", ippStsResizeFactorErr, {8, 6}, {0, 0, 8, 6}, {8, 6}, kNaN, 1, 2, src.step},
        {"infinite factor",
         ippStsResizeFactorErr,
         {8, 6},
         {0, 0, 8, 6},
         {8, 6},
         1,
         kInf,
         2,
         src.step},
        {"interpolation 0",
         ippStsInterpolationErr,
         {8, 6},
         {0, 0, 8, 6},
         {8, 6},
         1,
         1,
         0,
         src.step},
        {"interpolation 3",
         ippStsInterpolationErr,
         {8, 6},
         {0, 0, 8, 6},
         {8, 6},
         1,
         1,
         3,
         src.step},
        {"interpolation 16",
         ippStsInterpolationErr,
         {8, 6},
         {0, 0, 8, 6},
         {8, 6},
         1,
         1,
         16,
         src.step},
        {"smooth edge",
         ippStsInterpolationErr,
         {8, 6},
         {0, 0, 8, 6},
         {8, 6},
         1,
         1,
         IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE,
         src.step},
        {"super enlarging",
         ippStsInterpolationErr,
         {8, 6},
         {0, 0, 8, 6},
         {8, 6},
         1.5,
         1,
         8,
         src.step},
        {"region off the image",
         ippStsWrongIntersectROI,
         {8, 6},
         {8, 0, 4, 6},
         {8, 6},
         1,
         1,
         2,
         src.step},
        {"region far off",
         ippStsWrongIntersectROI,
         {8, 6},
         {-2147483647, 0, 4, 6},
         {8, 6},
         1,
         1,
         2,
         src.step},
        {"less than a pixel",
         ippStsResizeNoOperationErr,
         {8, 6},
         {0, 0, 8, 6},
         {8, 6},
         0.1,
         1,
         2,
         src.step},
    };
    for (const TCase& c : cases) {
        dst.Fill(0x5A);
        const auto before = dst.bytes;
        EXPECT_EQ(ippiResize_8u_C3R(src.Roi(), c.srcSize, c.srcStep, c.roi, dst.Roi(), dst.step,
                                    c.dstSize, c.fx, c.fy, c.interp),
                  c.want)
            << c.what;
        EXPECT_TRUE(dst.bytes == before) << c.what;
    }
    EXPECT_EQ(ippiResize_8u_C1R(src.Roi(), {8, 6}, src.step, {0, 0, 8, 6}, nullptr, dst.step,
                                {8, 6}, 1, 1, 2),
              ippStsNullPtrErr);
}

// ---- rotation and shear -----------------------------------------------------------------

TEST(IppRotate, QuarterAndHalfTurnsOfOddSquaresAreExact) {
    for (int n : {5, 9}) {
        for (int ch : {1, 3}) {
            TImage src(n, n, ch);
            src.Randomise(11 + n);
            const double centre = n / 2;
            for (double angle : {0.0, 90.0, 180.0, 270.0, -90.0, 450.0}) {
                for (int interp : {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC}) {
                    double xs = 0, ys = 0;
                    ASSERT_EQ(ippiGetRotateShift(centre, centre, angle, &xs, &ys), ippStsNoErr);
                    TImage dst(n, n, ch);
                    auto fn = ch == 3 ? &ippiRotate_8u_C3R : &ippiRotate_8u_C1R;
                    ASSERT_EQ((*fn)(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                    dst.step, Whole(dst), angle, xs, ys, interp),
                              ippStsNoErr);
                    const int turns = ((int(angle) / 90) % 4 + 4) % 4;
                    for (int y = 0; y < n; ++y)
                        for (int x = 0; x < n; ++x) {
                            // A positive angle turns the picture counter-clockwise
                            // as seen on screen: the top row becomes the left column.
                            int sx = x, sy = y;
                            for (int t = 0; t < turns; ++t) {
                                const int px = sx;
                                sx = n - 1 - sy;
                                sy = px;
                            }
                            for (int c = 0; c < ch; ++c)
                                ASSERT_EQ(dst.At(x, y, c), src.At(sx, sy, c))
                                    << angle << " interp " << interp << " at " << x << "," << y;
                        }
                }
            }
        }
    }
}

TEST(IppRotate, FortyFiveDegreesLeavesTheCornersUntouched) {
    TImage src(21, 21, 3), dst(21, 21, 3);
    src.Fill(200);
    dst.Fill(0);
    double xs, ys;
    ippiGetRotateShift(10, 10, 45, &xs, &ys);
    ASSERT_EQ(ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                                Whole(dst), 45, xs, ys, IPPI_INTER_LINEAR),
              ippStsNoErr);
    for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {0, 20}, {20, 20}, {1, 1}})
        EXPECT_EQ(dst.At(x, y, 0), 0) << x << "," << y;
    EXPECT_EQ(dst.At(10, 10, 1), 200);
    EXPECT_EQ(dst.At(10, 0, 2), 200);
    // Nothing reaches past the destination rectangle.
    EXPECT_EQ(dst.At(-1, 10, 0), 0);
    EXPECT_EQ(dst.At(21, 10, 0), 0);
}

TEST(IppRotate, SmoothEdgeBlendsTheBorderIntoTheDestination) {
    TImage src(31, 31, 1);
    src.Fill(200);
    double xs, ys;
    ippiGetRotateShift(15, 15, 30, &xs, &ys);
    auto levels = [&](int interp) {
        TImage dst(31, 31, 1);
        dst.Fill(0);
        EXPECT_EQ(ippiRotate_8u_C1R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                    dst.step, Whole(dst), 30, xs, ys, interp),
                  ippStsNoErr);
        int between = 0;
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 31; ++x) between += dst.At(x, y) != 0 && dst.At(x, y) != 200;
        return between;
    };
    EXPECT_EQ(levels(IPPI_INTER_LINEAR), 0);
    EXPECT_GT(levels(IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE), 40);
}

TEST(IppShear, ZeroIsIdentityAndShiftsMoveRows) {
    TImage src(9, 6, 3);
    src.Randomise(12);
    TImage dst(9, 6, 3);
    ASSERT_EQ(ippiShear_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                               Whole(dst), 0, 0, 0, 0, IPPI_INTER_LINEAR),
              ippStsNoErr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(dst.At(x, y, 1), src.At(x, y, 1));
    // x' = x + 0.5 y - 1: row y moves by y/2 - 1 pixels; with nearest
    // neighbours, even rows land on whole pixels.
    TImage out(9, 6, 3);
    out.Fill(0);
    ASSERT_EQ(ippiShear_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), out.Roi(), out.step,
                               Whole(out), 0.5, 0, -1, 0, IPPI_INTER_NN),
              ippStsNoErr);
    for (int y : {0, 2, 4})
        for (int x = 0; x < 9; ++x) {
            const int sx = x - y / 2 + 1;
            if (sx >= 0 && sx < 9) {
                EXPECT_EQ(out.At(x, y, 0), src.At(sx, y, 0)) << x << "," << y;
            } else {
                EXPECT_EQ(out.At(x, y, 0), 0) << x << "," << y;
            }
        }
}

// ---- coefficients ----------------------------------------------------------------------

TEST(IppWarpCoefficients, CornersMapOntoTheQuadrangle) {
    const IppiRect roi{3, 2, 40, 30};
    const double quads[][4][2] = {
        {{3, 2}, {42, 2}, {42, 31}, {3, 31}},            // the region itself
        {{0, 0}, {50, 5}, {45, 40}, {-5, 35}},           // a general convex quadrangle
        {{10, 10}, {30, 10}, {35, 20}, {15, 20}},        // a parallelogram
        {{-100, 3}, {200, -7}, {190, 500}, {-60, 450}},  // large
    };
    const double corners[4][2] = {{3, 2}, {42, 2}, {42, 31}, {3, 31}};
    for (const auto& q : quads) {
        double b[2][4], p[3][3];
        ASSERT_EQ(ippiGetBilinearTransform(roi, q, b), ippStsNoErr);
        ASSERT_EQ(ippiGetPerspectiveTransform(roi, q, p), ippStsNoErr);
        for (int k = 0; k < 4; ++k) {
            const double x = corners[k][0], y = corners[k][1];
            EXPECT_NEAR(b[0][0] * x * y + b[0][1] * x + b[0][2] * y + b[0][3], q[k][0], 1e-9);
            EXPECT_NEAR(b[1][0] * x * y + b[1][1] * x + b[1][2] * y + b[1][3], q[k][1], 1e-9);
            const double w = p[2][0] * x + p[2][1] * y + p[2][2];
            EXPECT_NEAR((p[0][0] * x + p[0][1] * y + p[0][2]) / w, q[k][0], 1e-9);
            EXPECT_NEAR((p[1][0] * x + p[1][1] * y + p[1][2]) / w, q[k][1], 1e-9);
        }
    }
}

TEST(IppWarpCoefficients, DegenerateQuadranglesAndRegionsFail) {
    const IppiRect roi{0, 0, 10, 10};
    const double line[4][2] = {{0, 0}, {5, 5}, {10, 10}, {2, 2}};
    const double point[4][2] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
    const double crossed[4][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const double nan[4][2] = {{0, 0}, {kNaN, 0}, {10, 10}, {0, 10}};
    double b[2][4] = {{7, 7, 7, 7}, {7, 7, 7, 7}}, p[3][3];
    for (const auto* q : {line, point, nan})
        EXPECT_EQ(ippiGetPerspectiveTransform(roi, q, p), ippStsCoeffErr);
    for (const auto* q : {line, point, crossed, nan})
        EXPECT_EQ(ippiGetBilinearTransform(roi, q, b), ippStsCoeffErr);
    EXPECT_EQ(b[0][0], 7);  // nothing written on failure
    const double ok[4][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    EXPECT_EQ(ippiGetBilinearTransform({0, 0, 1, 10}, ok, b), ippStsCoeffErr);
    EXPECT_EQ(ippiGetPerspectiveTransform({0, 0, 10, 0}, ok, p), ippStsSizeErr);
    EXPECT_EQ(ippiGetPerspectiveTransform(roi, nullptr, p), ippStsNullPtrErr);
    EXPECT_EQ(ippiGetBilinearTransform(roi, ok, nullptr), ippStsNullPtrErr);
    double xs;
    EXPECT_EQ(ippiGetRotateShift(1, 1, 30, &xs, nullptr), ippStsNullPtrErr);
}

// ---- warps ----------------------------------------------------------------------------

TEST(IppWarp, IdentityCoefficientsReproduceTheRegion) {
    TImage src(12, 9, 3);
    src.Randomise(13);
    const IppiRect roi{0, 0, 12, 9};
    const double quad[4][2] = {{0, 0}, {11, 0}, {11, 8}, {0, 8}};
    double b[2][4], p[3][3];
    ASSERT_EQ(ippiGetBilinearTransform(roi, quad, b), ippStsNoErr);
    ASSERT_EQ(ippiGetPerspectiveTransform(roi, quad, p), ippStsNoErr);
    using Fn = std::function<IppStatus(TImage&)>;
    const std::vector<Fn> warps = {
        [&](TImage& d) {
            return ippiWarpBilinear_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(), d.step,
                                           Whole(d), b, IPPI_INTER_LINEAR);
        },
        [&](TImage& d) {
            return ippiWarpBilinearBack_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(),
                                               d.step, Whole(d), b, IPPI_INTER_CUBIC);
        },
        [&](TImage& d) {
            return ippiWarpPerspective_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(), d.step,
                                              Whole(d), p, IPPI_INTER_NN);
        },
        [&](TImage& d) {
            return ippiWarpPerspectiveBack_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(),
                                                  d.step, Whole(d), p, IPPI_INTER_LINEAR);
        },
    };
    for (const Fn& warp : warps) {
        TImage dst(12, 9, 3);
        ASSERT_EQ(warp(dst), ippStsNoErr);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.At(x, y, c), src.At(x, y, c));
    }
}

// A source whose every pixel names itself: with nearest neighbours each
// written destination pixel says which source pixel it took, which the
// forward map must carry to within half a source pixel of it.
TEST(IppWarp, ForwardBilinearTakesThePreimageOfEachPixel) {
    TImage src(40, 30, 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            src.At(x, y, 0) = Ipp8u(x);
            src.At(x, y, 1) = Ipp8u(y);
            src.At(x, y, 2) = 1;
        }
    const IppiRect roi{0, 0, 40, 30};
    const double quad[4][2] = {{5, 3}, {50, 8}, {44, 41}, {2, 30}};
    double b[2][4];
    ASSERT_EQ(ippiGetBilinearTransform(roi, quad, b), ippStsNoErr);
    TImage dst(60, 50, 3);
    dst.Fill(0);
    ASSERT_EQ(ippiWarpBilinear_8u_C3R(src.Roi(), src.Size(), src.step, roi, dst.Roi(), dst.step,
                                      Whole(dst), b, IPPI_INTER_NN),
              ippStsNoErr);
    int written = 0;
    for (int Y = 0; Y < 50; ++Y)
        for (int X = 0; X < 60; ++X) {
            if (dst.At(X, Y, 2) == 0) continue;
            ++written;
            const double x = dst.At(X, Y, 0), y = dst.At(X, Y, 1);
            const double fx = b[0][0] * x * y + b[0][1] * x + b[0][2] * y + b[0][3];
            const double fy = b[1][0] * x * y + b[1][1] * x + b[1][2] * y + b[1][3];
            // Within the image of a pixel's half-diagonal (scale below 1.5 here).
            EXPECT_LT(std::hypot(fx - X, fy - Y), 1.1) << X << "," << Y;
        }
    EXPECT_GT(written, 1200);
}

TEST(IppWarp, BackFormUsesTheCoefficientsFromDestinationToSource) {
    // Coefficients that halve: the back form, reading them as destination to
    // source, doubles instead.
    TImage src(8, 8, 1);
    src.Randomise(14);
    const double half[3][3] = {{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 1}};
    TImage dst(16, 16, 1);
    ASSERT_EQ(ippiWarpPerspectiveBack_8u_C1R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                             dst.step, Whole(dst), half, IPPI_INTER_NN),
              ippStsNoErr);
    // Source point 7.5 of the last column and row lies on the edge of the
    // last pixel's square, just off the picture.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(dst.At(x, y), x == 15 || y == 15 ? 0 : src.At((x + 1) / 2, (y + 1) / 2));
    TImage small(8, 8, 1);
    small.Fill(0);
    ASSERT_EQ(ippiWarpPerspective_8u_C1R(src.Roi(), src.Size(), src.step, Whole(src), small.Roi(),
                                         small.step, Whole(small), half, IPPI_INTER_NN),
              ippStsNoErr);
    EXPECT_EQ(small.At(1, 1), src.At(2, 2));
    EXPECT_EQ(small.At(5, 5), 0);  // beyond the halved picture
}

#if KV_HAVE_OPENCV
// A smooth picture, so that OpenCV's quantised coordinates (1/32 pixel)
// cost at most a level or two.
TImage Smooth(int w, int h) {
    TImage im(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                im.At(x, y, c) =
                    Ipp8u(128 + 100 * std::sin(0.11 * x + 0.07 * y + c) * std::cos(0.05 * y));
    return im;
}

// Both take destination pixel (x, y) from the source at the inverse map of
// the point (x, y), pixel centres on whole coordinates: the conventions
// agree, and on pixels whose whole neighbourhood lies inside the source
// the results differ only by OpenCV's fixed-point rounding. Near the
// picture's edge they differ by design: OpenCV blends with its constant
// border, the primitive writes only points on the source region.
int WorstInterior(const TImage& ours, const cv::Mat& theirs, const cv::Mat& inside) {
    int worst = 0;
    for (int y = 0; y < theirs.rows; ++y)
        for (int x = 0; x < theirs.cols; ++x) {
            if (inside.at<Ipp8u>(y, x) != 255) continue;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(const_cast<TImage&>(ours).At(x, y, c)) -
                                                 int(theirs.at<cv::Vec3b>(y, x)[c])));
        }
    return worst;
}

cv::Mat InsideMask(const cv::Mat& m, cv::Size srcSize, bool perspective) {
    cv::Mat ones(srcSize, CV_8U, cv::Scalar(255)), mask;
    if (perspective)
        cv::warpPerspective(ones, mask, m, {80, 60}, cv::INTER_NEAREST);
    else
        cv::warpAffine(ones, mask, m, {80, 60}, cv::INTER_NEAREST);
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    return mask;
}

TEST(IppWarpOpenCv, RotationMatchesWarpAffine) {
    TImage src = Smooth(64, 48);
    cv::Mat in(48, 64, CV_8UC3, src.Roi(), src.step);
    double xs, ys;
    ippiGetRotateShift(32, 24, 30, &xs, &ys);
    xs += 8;
    ys += 6;
    TImage dst(80, 60, 3);
    dst.Fill(0);
    ASSERT_EQ(ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                                Whole(dst), 30, xs, ys, IPPI_INTER_LINEAR),
              ippStsNoErr);
    const double a = 30 * M_PI / 180;
    const cv::Mat m =
        (cv::Mat_<double>(2, 3) << std::cos(a), std::sin(a), xs, -std::sin(a), std::cos(a), ys);
    cv::Mat theirs;
    cv::warpAffine(in, theirs, m, {80, 60}, cv::INTER_LINEAR);
    EXPECT_LE(WorstInterior(dst, theirs, InsideMask(m, {64, 48}, false)), 2);
}

TEST(IppWarpOpenCv, PerspectiveMatchesWarpPerspective) {
    TImage src = Smooth(64, 48);
    cv::Mat in(48, 64, CV_8UC3, src.Roi(), src.step);
    const double quad[4][2] = {{6, 4}, {70, 10}, {66, 55}, {2, 50}};
    double p[3][3];
    ASSERT_EQ(ippiGetPerspectiveTransform(Whole(src), quad, p), ippStsNoErr);
    TImage dst(80, 60, 3);
    dst.Fill(0);
    ASSERT_EQ(ippiWarpPerspective_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                         dst.step, Whole(dst), p, IPPI_INTER_LINEAR),
              ippStsNoErr);
    cv::Mat m(3, 3, CV_64F, &p[0][0]);
    cv::Mat theirs;
    cv::warpPerspective(in, theirs, m, {80, 60}, cv::INTER_LINEAR);
    EXPECT_LE(WorstInterior(dst, theirs, InsideMask(m, {64, 48}, true)), 2);
}
#endif

// ---- what no transform may do ---------------------------------------------------------

// The source region sits inside a band of 255s, and its own pixels are at
// most 100: a nearest or linear sample above 100 would have read the band.
// The destination rectangle sits inside a band that must stay 77.
TEST(IppWarp, ReadsStayInTheSourceRegionAndWritesInTheDestinationRectangle) {
    TImage src(30, 20, 3);
    src.Fill(255);
    const IppiRect roi{5, 4, 18, 11};
    for (int y = roi.y; y < roi.y + roi.height; ++y)
        for (int x = roi.x; x < roi.x + roi.width; ++x)
            for (int c = 0; c < 3; ++c) src.At(x, y, c) = Ipp8u((x * 7 + y * 3 + c) % 101);
    const IppiRect dstRoi{3, 2, 25, 16};
    const double quad[4][2] = {{-4, -3}, {40, 1}, {35, 30}, {-1, 26}};
    double b[2][4], p[3][3];
    ASSERT_EQ(ippiGetBilinearTransform(roi, quad, b), ippStsNoErr);
    ASSERT_EQ(ippiGetPerspectiveTransform(roi, quad, p), ippStsNoErr);
    using Fn = std::function<IppStatus(TImage&, int)>;
    const std::vector<std::pair<const char*, Fn>> warps = {
        {"rotate",
         [&](TImage& d, int i) {
             return ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(), d.step, dstRoi,
                                      17, -3, 4, i);
         }},
        {"shear",
         [&](TImage& d, int i) {
             return ippiShear_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(), d.step, dstRoi,
                                     0.4, 0.3, -6, -2, i);
         }},
        {"bilinear",
         [&](TImage& d, int i) {
             return ippiWarpBilinear_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(), d.step,
                                            dstRoi, b, i);
         }},
        {"bilinear back",
         [&](TImage& d, int i) {
             return ippiWarpBilinearBack_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(),
                                                d.step, dstRoi, b, i);
         }},
        {"perspective",
         [&](TImage& d, int i) {
             return ippiWarpPerspective_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(),
                                               d.step, dstRoi, p, i);
         }},
        {"perspective back",
         [&](TImage& d, int i) {
             return ippiWarpPerspectiveBack_8u_C3R(src.Roi(), src.Size(), src.step, roi, d.Roi(),
                                                   d.step, dstRoi, p, i);
         }},
    };
    for (const auto& [name, warp] : warps)
        for (int interp : {int(IPPI_INTER_NN), int(IPPI_INTER_LINEAR),
                           int(IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE)}) {
            TImage dst(30, 20, 3);
            dst.Fill(77);
            const IppStatus st = warp(dst, interp);
            EXPECT_TRUE(st == ippStsNoErr || st == ippStsWrongIntersectQuad) << name;
            int written = 0;
            for (int y = -dst.border; y < dst.height + dst.border; ++y)
                for (int x = -dst.border; x < dst.width + dst.border; ++x) {
                    const bool in = x >= dstRoi.x && x < dstRoi.x + dstRoi.width && y >= dstRoi.y &&
                                    y < dstRoi.y + dstRoi.height;
                    for (int c = 0; c < 3; ++c) {
                        const int v = dst.At(x, y, c);
                        if (!in) {
                            ASSERT_EQ(v, 77) << name << " wrote outside at " << x << "," << y;
                        } else if (v != 77) {
                            ++written;
                            if (!(interp & IPPI_SMOOTH_EDGE)) {
                                ASSERT_LE(v, 100) << name << " read the band at " << x << "," << y;
                            }
                        }
                    }
                }
            EXPECT_GT(written, 0) << name;
        }
}

// Extreme parameters never reach undefined behaviour (run under UBSan) and
// never touch memory outside the images (ASan): each call either answers an
// error without writing, or writes inside the destination.
TEST(IppWarp, ExtremeParametersAreSafe) {
    TImage src(9, 7, 3), dst(9, 7, 3);
    src.Randomise(15);
    const double values[] = {0, 1, -1, 0.5, 1e-300, 1e300, -1e300, kNaN, kInf, -kInf, 2147483648.0};
    for (double v : values)
        for (int interp = 0; interp < 256; interp += 37) {
            const int flag = interp == 74 ? IPPI_INTER_CUBIC | IPPI_SMOOTH_EDGE : interp;
            dst.Fill(1);
            ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                              Whole(dst), v, v, -v, flag);
            ippiShear_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                             Whole(dst), v, 1.0 / (v == 0 ? 1 : v), v, v, flag);
            const double coeffs[3][3] = {{v, 1, v}, {0, v, 1}, {v, 0, 1}};
            const double bil[2][4] = {{v, 1, 0, v}, {v, 0, 1, -v}};
            ippiWarpPerspective_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                       dst.step, Whole(dst), coeffs, flag);
            ippiWarpPerspectiveBack_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                           dst.step, Whole(dst), coeffs, flag);
            ippiWarpBilinear_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                    dst.step, Whole(dst), bil, flag);
            ippiWarpBilinearBack_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(),
                                        dst.step, Whole(dst), bil, flag);
            ippiResize_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                              dst.Size(), v, v, flag);
            const double quad[4][2] = {{v, 0}, {9, v}, {v, v}, {0, 7}};
            double b[2][4], p[3][3];
            ippiGetBilinearTransform(Whole(src), quad, b);
            ippiGetPerspectiveTransform(Whole(src), quad, p);
            double xs, ys;
            ippiGetRotateShift(v, v, v, &xs, &ys);
        }
    // Non-finite transforms are refused before anything is written.
    dst.Fill(3);
    const auto before = dst.bytes;
    EXPECT_EQ(ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                                Whole(dst), kNaN, 0, 0, IPPI_INTER_NN),
              ippStsCoeffErr);
    EXPECT_EQ(ippiShear_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                               Whole(dst), 2, 0.5, 0, 0, IPPI_INTER_NN),
              ippStsCoeffErr);  // singular: 1 - 2 * 0.5 = 0
    EXPECT_EQ(ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                                Whole(dst), 10, 0, 0, 3),
              ippStsInterpolationErr);
    EXPECT_EQ(ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, {20, 0, 5, 5}, dst.Roi(), dst.step,
                                Whole(dst), 10, 0, 0, IPPI_INTER_NN),
              ippStsWrongIntersectROI);
    EXPECT_EQ(ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                                {-1, 0, 5, 5}, 10, 0, 0, IPPI_INTER_NN),
              ippStsSizeErr);
    EXPECT_TRUE(dst.bytes == before);
    EXPECT_EQ(ippiRotate_8u_C3R(src.Roi(), src.Size(), src.step, Whole(src), dst.Roi(), dst.step,
                                Whole(dst), 0, 1000, 0, IPPI_INTER_NN),
              ippStsWrongIntersectQuad);
    EXPECT_TRUE(dst.bytes == before);
}

TEST(IppWarp, OnePixelAndLargeDestinations) {
    TImage one(1, 1, 1);
    one.At(0, 0) = 42;
    std::vector<Ipp8u> big(8192u * 8192u, 0);
    ASSERT_EQ(ippiResize_8u_C1R(one.Roi(), one.Size(), one.step, Whole(one), big.data(), 8192,
                                {8192, 8192}, 8192, 8192, IPPI_INTER_LINEAR),
              ippStsNoErr);
    EXPECT_EQ(big.front(), 42);
    EXPECT_EQ(big.back(), 42);
    std::fill(big.begin(), big.end(), 0);
    ASSERT_EQ(ippiRotate_8u_C1R(one.Roi(), one.Size(), one.step, Whole(one), big.data(), 8192,
                                {0, 0, 8192, 8192}, 45, 4096, 4096, IPPI_INTER_CUBIC),
              ippStsNoErr);
    EXPECT_EQ(big[4096u * 8192u + 4096u], 42);
    EXPECT_EQ(big[0], 0);
    TImage dst(1, 1, 1);
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_EQ(ippiWarpPerspectiveBack_8u_C1R(one.Roi(), one.Size(), one.step, Whole(one), dst.Roi(),
                                             dst.step, Whole(dst), identity, IPPI_INTER_CUBIC),
              ippStsNoErr);
    EXPECT_EQ(dst.At(0, 0), 42);
}

}  // namespace
