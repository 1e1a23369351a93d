// The runtime's reader interfaces over the libav reader, and the built-in
// module that hands them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/wmf/WMReader.h"
#include "tests/platform/wmf/WMTestSupport.h"

namespace kvtest {
namespace {

using namespace win;

class TCallback : public TComObject<IWMReaderCallback, IWMCredentialCallback> {
public:
    HRESULT OnStatus(WMT_STATUS status, HRESULT, WMT_ATTR_DATATYPE, BYTE*, void* context) override {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
        contexts.push_back(context);
        cv.notify_all();
        return S_OK;
    }
    HRESULT OnSample(DWORD output, QWORD, QWORD, DWORD, INSSBuffer* sample, void*) override {
        BYTE* data = nullptr;
        DWORD length = 0;
        EXPECT_EQ(sample->GetBufferAndLength(&data, &length), S_OK);
        std::lock_guard lock(mutex);
        bytes[output] += length;
        cv.notify_all();
        return S_OK;
    }
    HRESULT AcquireCredentials(WCHAR*, WCHAR*, WCHAR*, DWORD, WCHAR*, DWORD, HRESULT,
                               DWORD*) override {
        return E_FAIL;
    }
    bool WaitFor(WMT_STATUS s) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
        });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<WMT_STATUS> statuses;
    std::vector<void*> contexts;
    std::map<DWORD, size_t> bytes;
};

// Through the module's entry point: outputs as RGB24 with a VideoInfo block
// and PCM with a WaveFormatEx block, sizes asked for first, then the bytes.
TEST(WMReader, OutputsAreRgb24VideoInfoAndPcmWaveFormatEx) {
    wmf::TWMModuleLoader& loader = wmf::WMDefaultModuleLoader();
    void* module = loader.LoadModule("WMVCore.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(loader.LoadModule("other.dll"), nullptr);
    EXPECT_EQ(loader.FindExport(module, "WMCreateEditor"), nullptr);
    auto create = reinterpret_cast<WMCreateReaderProc>(loader.FindExport(module, "WMCreateReader"));
    ASSERT_NE(create, nullptr);
    wmf::WMSetReaderFactory([](IWMReader** r) {
        return wmf::WMCreateLibavReader(std::make_shared<wmf::TWMFreeClock>(), r);
    });
    ComPtr<IWMReader> reader;
    ASSERT_EQ(create(nullptr, WMT_RIGHT_PLAYBACK, reader.GetAddressOf()), S_OK);
    wmf::WMSetReaderFactory({});
    ComPtr<IWMReaderAdvanced2> advanced2;
    ASSERT_EQ(reader.As(&advanced2), S_OK);

    auto callback = MakeCom<TCallback>();
    const std::u16string url =
        ToUtf16(MediaFixture("wmv2_wmav2.asf", Spec("wmv2", "wmav2")));
    int context = 0;
    ASSERT_EQ(reader->Open(url.c_str(), callback.Get(), &context), S_OK);
    ASSERT_TRUE(callback->WaitFor(WMT_OPENED));
    DWORD count = 0;
    ASSERT_EQ(reader->GetOutputCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IWMOutputMediaProps> props;
        ASSERT_EQ(reader->GetOutputProps(i, props.GetAddressOf()), S_OK);
        GUID major;
        ASSERT_EQ(props->GetType(&major), S_OK);
        DWORD size = 0;
        ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
        std::vector<uint8_t> buffer(size);
        auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
        DWORD shortSize = size - 1;
        EXPECT_EQ(props->GetMediaType(mt, &shortSize), ASF_E_BUFFERTOOSMALL);
        ASSERT_EQ(props->GetMediaType(mt, &size), S_OK);
        if (major == WMMEDIATYPE_Video) {
            EXPECT_EQ(mt->subtype, WMMEDIASUBTYPE_RGB24);
            ASSERT_EQ(mt->formattype, WMFORMAT_VideoInfo);
            ASSERT_EQ(mt->cbFormat, sizeof(VIDEOINFOHEADER));
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
            EXPECT_EQ(vih->rcSource.right, 160);
            EXPECT_EQ(vih->rcSource.bottom, 120);
            EXPECT_EQ(vih->AvgTimePerFrame, 400000);
            EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
        } else {
            ASSERT_EQ(major, WMMEDIATYPE_Audio);
            EXPECT_EQ(mt->subtype, WMMEDIASUBTYPE_PCM);
            ASSERT_EQ(mt->formattype, WMFORMAT_WaveFormatEx);
            const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
            EXPECT_EQ(wfx->nChannels, 2);
            EXPECT_EQ(wfx->nSamplesPerSec, 44100u);
            EXPECT_EQ(wfx->wBitsPerSample, 16);
            EXPECT_EQ(wfx->nBlockAlign, 4);
        }
    }
    DWORD percent = 0;
    QWORD remaining = 9;
    EXPECT_EQ(advanced2->GetBufferProgress(&percent, &remaining), S_OK);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(remaining, 0u);
    EXPECT_LT(reader->Start(5, 0, 1.0f, nullptr), 0);  // only from the beginning
    ASSERT_EQ(reader->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_TRUE(callback->WaitFor(WMT_EOF));
    EXPECT_EQ(reader->Close(), S_OK);
    {
        std::lock_guard lock(callback->mutex);
        EXPECT_EQ(callback->bytes[0] + callback->bytes[1] > 25u * 160 * 120 * 3, true);
        EXPECT_EQ(callback->statuses.back(), WMT_CLOSED);
        for (void* c : callback->contexts) EXPECT_EQ(c, &context);
    }
    DWORD after = 7;
    EXPECT_LT(reader->GetOutputCount(&after), 0);
}

}  // namespace
}  // namespace kvtest
