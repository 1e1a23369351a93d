#include <gtest/gtest.h>

#include <cstddef>

#include "required/Win.h"

namespace {

using namespace kv;

TEST(WinTypes, LayoutsAreThePublishedOnes) {
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biCompression), 16u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biClrImportant), 36u);
    EXPECT_EQ(sizeof(VIDEOINFOHEADER), 88u);
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, AvgTimePerFrame), 40u);
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, bmiHeader), 48u);
    EXPECT_EQ(sizeof(VIDEOINFO), 1128u);
    EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
    EXPECT_EQ(offsetof(WAVEFORMATEX, nBlockAlign), 12u);
    EXPECT_EQ(offsetof(WAVEFORMATEX, cbSize), 16u);
    EXPECT_EQ(sizeof(WAVEFORMATEXTENSIBLE), 40u);
    EXPECT_EQ(offsetof(WAVEFORMATEXTENSIBLE, SubFormat), 24u);
    EXPECT_EQ(sizeof(RECT), 16u);
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(DWORD), 4u);
    EXPECT_EQ(sizeof(BOOL), 4u);
    EXPECT_EQ(sizeof(REFERENCE_TIME), 8u);
}

TEST(WinTypes, FourCCPacksLowByteFirst) {
    EXPECT_EQ(MAKEFOURCC('Y', 'U', 'Y', '2'), 0x32595559u);
    EXPECT_EQ(MAKEFOURCC('d', 'v', 's', 'd'), 0x64737664u);
    EXPECT_EQ(mmioFOURCC('v', 'i', 'd', 'c'), 0x63646976u);  // ICTYPE_VIDEO
    EXPECT_EQ(FourCCToString(MAKEFOURCC('D', 'V', 'S', 'D')), "DVSD");
    EXPECT_EQ(FourCCToString(0x00000001), "....");
}

TEST(WinTypes, ResultCodesAreTestedBySign) {
    EXPECT_TRUE(SUCCEEDED(S_OK));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_EQ(uint32_t(E_FAIL), 0x80004005u);
    EXPECT_EQ(uint32_t(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(uint32_t(REGDB_E_CLASSNOTREG), 0x80040154u);
    EXPECT_EQ(uint32_t(CLASS_E_NOAGGREGATION), 0x80040110u);
    EXPECT_EQ(uint32_t(MK_E_SYNTAX), 0x800401E4u);
    EXPECT_EQ(HRESULT_FROM_WIN32(5), E_ACCESSDENIED);
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    HRESULT backend = KV_E_BACKEND(22);
    EXPECT_TRUE(FAILED(backend));
    EXPECT_EQ(HRESULT_FACILITY(backend), FACILITY_KV_BACKEND);
    EXPECT_EQ(HRESULT_CODE(backend), 22u);
    EXPECT_EQ(HResultName(E_FAIL), "E_FAIL");
    EXPECT_EQ(HResultName(HRESULT(0x80041234)), "0x80041234");
}

TEST(WinTypes, DibRowsArePaddedToFourBytes) {
    EXPECT_EQ(DIBWIDTHBYTES(1, 24), 4u);
    EXPECT_EQ(DIBWIDTHBYTES(161, 24), 484u);
    EXPECT_EQ(DIBWIDTHBYTES(-161, 24), 484u);
    EXPECT_EQ(DIBWIDTHBYTES(720, 16), 1440u);
    EXPECT_EQ(DIBWIDTHBYTES(0, 24), 0u);
}

TEST(WinTypes, PcmFormatAndSubtypes) {
    auto f = MakePcmFormat(48000, 2, 16);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(KSDATAFORMAT_SUBTYPE_PCM.Data1, 1u);
    EXPECT_EQ(KSDATAFORMAT_SUBTYPE_PCM.Data4[7], 0x71);
    EXPECT_TRUE(IsEqualGUID(FOURCCMap(1), KSDATAFORMAT_SUBTYPE_PCM));
    EXPECT_FALSE(IsEqualGUID(GUID_NULL, KSDATAFORMAT_SUBTYPE_PCM));
}

TEST(WinTypes, Utf16RoundTripAndBadInput) {
    std::string text = "Caf\xC3\xA9 \xF0\x9F\x8E\xA5";
    std::u16string wide = ToUtf16(text);
    EXPECT_EQ(wide.size(), 7u);  // the emoji is a surrogate pair
    EXPECT_EQ(ToUtf8(wide), text);
    EXPECT_EQ(ToUtf16("\xC3"), u"\uFFFD");            // truncated sequence
    EXPECT_EQ(ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(ToUtf8(u"\xD800"), "\xEF\xBF\xBD");     // lone surrogate
    EXPECT_EQ(WStrLen(u"abc"), 3u);
    EXPECT_EQ(WStrLen(nullptr), 0u);
}

}  // namespace
