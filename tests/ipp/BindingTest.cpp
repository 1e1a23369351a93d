// The selection tables, the binding of the process-wide pointers, and the
// processor code they are chosen by.
#include <gtest/gtest.h>

#include <cfenv>
#include <set>
#include <string>
#include <thread>

#include "frame/KXConvDispatcher.h"
#include "frame/KXDispatcher.h"
#include "frame/KXResizeDispatcher.h"
#include "tests/ipp/IppTestSupport.h"

namespace {

using ipp::SelectIppBuild;
using ipp::TIppBuild;
using ipp::TIppTable;

TIppBuild Expected(TIppTable table, int code) {
    switch (table) {
        case TIppTable::FourBuilds:
            if (code == 5) return TIppBuild::a6;
            if (code >= 6 && code <= 9) return TIppBuild::w7;
            if (code == 16 || code == 17) return TIppBuild::t7;
            return TIppBuild::px;
        case TIppTable::NoW7:
            if (code == 5) return TIppBuild::a6;
            if (code == 16 || code == 17) return TIppBuild::t7;
            return TIppBuild::px;
        case TIppTable::ThreeBuilds:
            if (code == 5) return TIppBuild::a6;
            if (code == 6) return TIppBuild::w7;
            return TIppBuild::px;
    }
    return TIppBuild::px;
}

TEST(IppSelection, EveryCodeOfEveryTable) {
    for (TIppTable t : {TIppTable::FourBuilds, TIppTable::NoW7, TIppTable::ThreeBuilds})
        for (int code = 0; code < 256; ++code)
            EXPECT_EQ(SelectIppBuild(t, static_cast<std::uint8_t>(code)), Expected(t, code))
                << "table " << int(t) << " code " << code;
    // The corners the tables are easiest to get wrong on.
    EXPECT_EQ(SelectIppBuild(TIppTable::NoW7, 7), TIppBuild::px);
    EXPECT_EQ(SelectIppBuild(TIppTable::ThreeBuilds, 7), TIppBuild::px);
    EXPECT_EQ(SelectIppBuild(TIppTable::ThreeBuilds, 16), TIppBuild::px);
    EXPECT_EQ(SelectIppBuild(TIppTable::FourBuilds, 15), TIppBuild::px);
    EXPECT_EQ(SelectIppBuild(TIppTable::FourBuilds, 18), TIppBuild::px);
}

// Which table each pointer is listed with.
TEST(IppSelection, PointersUseTheirTables) {
    std::set<std::string> noW7, three, all;
    int count = 0;
#define KV_COLLECT(name, table, written, fp)                     \
    ++count;                                                     \
    all.insert(#name);                                           \
    if (TIppTable::table == TIppTable::NoW7) noW7.insert(#name); \
    if (TIppTable::table == TIppTable::ThreeBuilds) three.insert(#name);
    KX_DISPATCHER_POINTERS(KV_COLLECT)
    EXPECT_EQ(count, 61);
    KX_CONV_POINTERS(KV_COLLECT)
    KX_RESIZE_POINTERS(KV_COLLECT)
#undef KV_COLLECT
    EXPECT_EQ(count, 71);
    EXPECT_EQ(all.size(), 71u);
    EXPECT_EQ(noW7, (std::set<std::string>{"ippiColorTwist32f_8u_C3R", "ippiShear_8u_C3R",
                                           "ippiShear_8u_C1R", "ippiFilterBox_8u_C3R",
                                           "ippiRotate_8u_C3R", "ippiRotate_8u_C1R",
                                           "ippiCopy_8u_C3P3R"}));
    EXPECT_EQ(three, (std::set<std::string>{
                         "ippiThreshold_LTValGTVal_8u_C3R", "ippiThreshold_LTVal_8u_C3R",
                         "ippiThreshold_GTVal_8u_C3R", "ippiHistogramEven_8u_C1R"}));
}

TEST(IppCpu, CodeIsStableAndOneOfTheKnownLevels) {
    const std::uint8_t code = Global_CPU();
    EXPECT_TRUE(code == 0 || code == 5 || code == 6 || code == 16) << int(code);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Global_CPU(), code);
    EXPECT_EQ(quasent::CpuCodeFor(true, true, true), 16);
    EXPECT_EQ(quasent::CpuCodeFor(true, true, false), 6);
    EXPECT_EQ(quasent::CpuCodeFor(true, false, true), 5);
    EXPECT_EQ(quasent::CpuCodeFor(false, true, true), 0);
}

TEST(IppBinding, NeverCalledPointersStayUnbound) {
    // No test calls these; nothing else may bind them behind the caller's back.
    EXPECT_FALSE(ippiMorphologyFree.IsBound());
    EXPECT_FALSE(ippiMorphologyInitAlloc_8u_C3R.IsBound());
    EXPECT_FALSE(ippiGammaFwd_8u_C3IR.IsBound());
    EXPECT_FALSE(ippiHSVToRGB_8u_C3R.IsBound());
    EXPECT_EQ(ippiGammaFwd_8u_C3IR.Target(), &SetUp_ippiGammaFwd_8u_C3IR);
}

TEST(IppBinding, FirstCallBindsTheBuildOfTheTable) {
    ipptest::TImage src(4, 4), dst(4, 4);
    ASSERT_EQ(
        ippiFilterBox_8u_C3R(src.Roi(), src.step, dst.Roi(), dst.step, {4, 4}, {3, 3}, {1, 1}),
        ippStsNoErr);
    ASSERT_TRUE(ippiFilterBox_8u_C3R.IsBound());
    const std::array<ipp::sig::ippiFilterBox_8u_C3R*, 4> box KV_IPP_BUILDS_OF(ippiFilterBox_8u_C3R);
    EXPECT_EQ(ippiFilterBox_8u_C3R.Target(),
              box[size_t(SelectIppBuild(TIppTable::NoW7, Global_CPU()))]);

    const Ipp8u l[3] = {1, 1, 1};
    ASSERT_EQ(ippiThreshold_LTVal_8u_C3R(src.Roi(), src.step, dst.Roi(), dst.step, {4, 4}, l, l),
              ippStsNoErr);
    const std::array<ipp::sig::ippiThreshold_LTVal_8u_C3R*, 4> th KV_IPP_BUILDS_OF(
        ippiThreshold_LTVal_8u_C3R);
    EXPECT_EQ(ippiThreshold_LTVal_8u_C3R.Target(),
              th[size_t(SelectIppBuild(TIppTable::ThreeBuilds, Global_CPU()))]);

    int bytes = 0;
    ASSERT_EQ(ippiFilterWienerGetBufferSize({4, 4}, {3, 3}, 3, &bytes), ippStsNoErr);
    EXPECT_TRUE(ippiFilterWienerGetBufferSize.IsBound());
}

// A binder of its own, to see it forward arguments, return the status
// unchanged and restore the floating-point environment once.
int gSeen = 0;
IppStatus Probe(int v) {
    gSeen = v;
    return static_cast<IppStatus>(7);
}
std::uint8_t CodeSixteen() {
    return 16;
}
extern ipp::TPrimitivePointer<IppStatus(int)> gProbe;
constexpr ipp::TBuildEntries<IppStatus(int)> kProbeBuilds{nullptr, nullptr, nullptr, &Probe};
ipp::TPrimitivePointer<IppStatus(int)> gProbe{&ipp::TBinder<IppStatus(
    int)>::SetUp<gProbe, kProbeBuilds, TIppTable::FourBuilds, &CodeSixteen, true>};

// A pointer whose primitive has no body in any build.
extern ipp::TPrimitivePointer<IppStatus(int)> gMissing;
ipp::TPrimitivePointer<IppStatus(int)> gMissing{&ipp::TBinder<IppStatus(
    int)>::SetUp<gMissing, ipp::kNotWritten<IppStatus(int)>, TIppTable::FourBuilds, &CodeSixteen>};

TEST(IppBinding, PrimitivesWithoutBodiesReportUnsupportedAndStayUnbound) {
    EXPECT_EQ(gMissing(1), ippStsNotSupportedModeErr);
    EXPECT_FALSE(gMissing.IsBound());
    EXPECT_EQ(gMissing(2), ippStsNotSupportedModeErr);
}

TEST(IppBinding, BinderForwardsOnceAndResetsTheFloatingPointEnvironment) {
    ASSERT_FALSE(gProbe.IsBound());
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(gProbe(42), 7);
    EXPECT_EQ(gSeen, 42);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(gProbe.Target(), &Probe);
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(gProbe(43), 7);  // bound: no second reset
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}

TEST(IppBindingConcurrent, ThreadsMakingTheFirstCallTogetherAgree) {
    ipptest::TImage src(9, 9);
    src.Randomise(3);
    ipptest::TImage want(9, 9), a(9, 9), b(9, 9);
    ASSERT_EQ(ipp::px::ref::ippiFilterMedian_8u_C3R(src.Roi(), src.step, want.Roi(), want.step,
                                                    {9, 9}, {5, 5}, {2, 2}),
              ippStsNoErr);
    IppStatus sa = ippStsErr, sb = ippStsErr;
    std::thread ta([&] {
        sa = ippiFilterMedian_8u_C3R(src.Roi(), src.step, a.Roi(), a.step, {9, 9}, {5, 5}, {2, 2});
    });
    std::thread tb([&] {
        sb = ippiFilterMedian_8u_C3R(src.Roi(), src.step, b.Roi(), b.step, {9, 9}, {5, 5}, {2, 2});
    });
    ta.join();
    tb.join();
    EXPECT_EQ(sa, ippStsNoErr);
    EXPECT_EQ(sb, ippStsNoErr);
    EXPECT_TRUE(a.bytes == want.bytes);
    EXPECT_TRUE(b.bytes == want.bytes);
    EXPECT_TRUE(ippiFilterMedian_8u_C3R.IsBound());
}

}  // namespace
