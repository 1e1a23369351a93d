// The video output's costs: a 1080p RGB24 frame on its way from the source
// filter to the SDL window, against SDL doing the same upload and present by
// itself and against one plain frame copy (the difference, in frame copies,
// is what the graph adds); and DV encoding of PAL through the encoder filter
// against libavcodec's dvvideo encoder called directly, as a real-time factor.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "media/KXDSVideoOut.h"
#include "required/DirectShow.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace kv;

constexpr int W = 1920, H = 1080;

std::vector<BYTE> Frame(int w, int h) {
    std::vector<BYTE> f(size_t(w) * h * 3);
    for (size_t i = 0; i < f.size(); ++i) f[i] = BYTE((i * 7) ^ (i >> 11));
    return f;
}

void UseOffscreenSdl() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
}

void BM_FrameCopy1080p(benchmark::State& state) {
    auto src = Frame(W, H);
    std::vector<BYTE> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_FrameCopy1080p)->Unit(benchmark::kMillisecond);

void BM_SdlAlone1080p(benchmark::State& state) {
    UseOffscreenSdl();
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* win = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_SHOWN);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
    SDL_Texture* t =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, W, H)
          : nullptr;
    if (!t) {
        state.SkipWithError("no SDL video here");
        return;
    }
    auto f = Frame(W, H);
    for (auto _ : state) {
        SDL_UpdateTexture(t, nullptr, f.data(), W * 3);
        SDL_RenderClear(r);
        SDL_RenderCopyEx(r, t, nullptr, nullptr, 0, nullptr, SDL_FLIP_NONE);
        SDL_RenderPresent(r);
    }
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
}
BENCHMARK(BM_SdlAlone1080p)->Unit(benchmark::kMillisecond);

void BM_GraphToSdlWindow1080p(benchmark::State& state) {
    UseOffscreenSdl();
    DSRegisterMediaFilters();
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     graph.ReleaseAndGetVoidAddress());
    auto source = MakeCom<TDSVideoSourceFilter>();
    auto window = MakeCom<TDSSdlVideoRenderer>();
    source->SetSize(W, H, false, 400000);
    graph->AddFilter(source.Get(), u"VideoSource");
    graph->AddFilter(window.Get(), u"Video Render");
    ComPtr<IMediaControl> control;
    graph.As(&control);
    if (FAILED(graph->ConnectDirect(source->PinAt(0), window->PinAt(0), nullptr)) ||
        FAILED(control->Run())) {
        state.SkipWithError("no SDL video here");
        return;
    }
    auto f = Frame(W, H);
    REFERENCE_TIME t = 0;
    for (auto _ : state) {
        source->SendRGB(f.data(), W * 3, W, H, t, t + 400000);
        t += 400000;
    }
    control->Stop();
    state.counters["presents"] = double(window->Presents());
}
BENCHMARK(BM_GraphToSdlWindow1080p)->Unit(benchmark::kMillisecond);

// The same frames handed to the video output component at its input pin:
// its queueing, timing and graph on top of the path above.
void BM_VideoOutToSdlWindow1080p(benchmark::State& state) {
    UseOffscreenSdl();
    struct Source : TComponent {
        Source() : TComponent(nullptr), Out(new TKXNXImageSourcePin(this, {})) {}
        ~Source() override { TObject::Free(Out); }
        TKXNXImageSourcePin* Out;
    } source;
    auto* out = new TKXDSVideoOut(nullptr);
    out->SetEnableMasterPumping(false);  // as fast as frames come, not at the clock's pace
    out->GetInputPin()->LinkTo(source.Out);
    source.Out->Notify(MakeOperation<TNXStartFrameOperation>(W, H, 400000, vfRGB24));
    if (!out->Running()) {
        TObject::Free(out);
        state.SkipWithError("no SDL video here");
        return;
    }
    auto frame = TKXImageBuffer::Create(W, H, vfRGB24);
    auto bytes = Frame(W, H);
    frame->LoadFromRaw(bytes.data(), W * 3);
    int64_t t = 0;
    for (auto _ : state) {
        frame->TimeStamp = {true, t, t + 400000};
        source.Out->SubmitBuffer(frame);
        t += 400000;
    }
    state.counters["frames"] = double(out->FramesRendered());
    source.Out->Stop();
    TObject::Free(out);
}
BENCHMARK(BM_VideoOutToSdlWindow1080p)->Unit(benchmark::kMillisecond);

// PAL frames through the encoder filter (and the source's colour conversion into it).
void BM_DVEncoderFilterPal(benchmark::State& state) {
    DSRegisterMediaFilters();
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     graph.ReleaseAndGetVoidAddress());
    ComPtr<IBaseFilter> enc, sink;
    CoCreateInstance(CLSID_DVVideoEnc, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     enc.ReleaseAndGetVoidAddress());
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     sink.ReleaseAndGetVoidAddress());
    ComPtr<IDVEnc> dv;
    enc.As(&dv);
    dv->put_IFormatResolution(DVENCODERVIDEOFORMAT_PAL, DVENCODERFORMAT_DVSD,
                              DVENCODERRESOLUTION_720x480, FALSE, nullptr);
    auto source = MakeCom<TDSVideoSourceFilter>();
    source->SetSize(720, 576, false, 400000);
    graph->AddFilter(source.Get(), u"VideoSource");
    graph->AddFilter(enc.Get(), u"DV Encoder");
    graph->AddFilter(sink.Get(), u"Render");
    ComPtr<IGraphBuilder> builder = graph;
    auto pins = FilterPins(enc.Get(), PINDIR_INPUT);
    graph->ConnectDirect(source->PinAt(0), pins[0].Get(), nullptr);
    graph->ConnectDirect(FilterPins(enc.Get(), PINDIR_OUTPUT)[0].Get(),
                         FilterPins(sink.Get(), PINDIR_INPUT)[0].Get(), nullptr);
    ComPtr<IMediaControl> control;
    graph.As(&control);
    if (FAILED(control->Run())) {
        state.SkipWithError("the graph would not run");
        return;
    }
    auto f = Frame(720, 576);
    REFERENCE_TIME t = 0;
    for (auto _ : state) {
        source->SendRGB(f.data(), 720 * 3, 720, 576, t, t + 400000);
        t += 400000;
    }
    control->Stop();
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) / 25.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DVEncoderFilterPal)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: libavcodec's dvvideo encoder and libswscale called directly on the same frame.
void BM_FFmpegDVEncodePal(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 720;
    c->height = 576;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        state.SkipWithError("no dvvideo encoder");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    frame->width = 720;
    frame->height = 576;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    SwsContext* sws = sws_getContext(720, 576, AV_PIX_FMT_BGR24, 720, 576, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    auto f = Frame(720, 576);
    for (auto _ : state) {
        const uint8_t* src[4] = {f.data(), nullptr, nullptr, nullptr};
        int sl[4] = {720 * 3, 0, 0, 0};
        av_frame_make_writable(frame);
        sws_scale(sws, src, sl, 0, 576, frame->data, frame->linesize);
        avcodec_send_frame(c, frame);
        avcodec_receive_packet(c, pkt);
        av_packet_unref(pkt);
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) / 25.0, benchmark::Counter::kIsRate);
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
}
BENCHMARK(BM_FFmpegDVEncodePal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The ratios the media output is held to, printed after the runs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Collect : benchmark::ConsoleReporter {
        std::map<std::string, double> ms;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (auto& r : runs) ms[r.benchmark_name().substr(0, r.benchmark_name().find('/'))] = r.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const char* n) { return reporter.ms.count(n) ? reporter.ms[n] : 0.0; };
    double copy = get("BM_FrameCopy1080p"), alone = get("BM_SdlAlone1080p"),
           path = get("BM_GraphToSdlWindow1080p"), output = get("BM_VideoOutToSdlWindow1080p");
    if (copy > 0 && alone > 0 && path > 0)
        std::printf(
            "window path: %.2f frame copies per 1080p frame beyond SDL's own upload and present\n",
            (path - alone) / copy);
    if (copy > 0 && alone > 0 && output > 0)
        std::printf(
            "video output to the window: %.2f frame copies per 1080p frame beyond SDL's own "
            "upload and present (goal 1.2)\n",
            (output - alone) / copy);
    double enc = get("BM_DVEncoderFilterPal"), peer = get("BM_FFmpegDVEncodePal");
    if (enc > 0)
        std::printf(
            "DV encoding of PAL: %.1fx real time on one core (FFmpeg alone: %.1fx; ours/FFmpeg "
            "time %.2f)\n",
            40.0 / enc, peer > 0 ? 40.0 / peer : 0.0, peer > 0 ? enc / peer : 0.0);
    benchmark::Shutdown();
    return 0;
}
