// The recorder builds one graph per recording: its push sources rendered
// into the ASF writer, which the profile configures. Each failed step is
// reported through the graph object and ends the build with false; the base
// then releases what was made, so that the next start builds afresh.
#include "media/KXASFLogger.h"

namespace kv {

const TClassInfo& TKXASFLogger::StaticClass() {
    static const TClassInfo info = TClassBuilder<TKXASFLogger, TKXDSCommonLogger>("TKXASFLogger")
                                       .Bool("FrameIndexing", &TKXASFLogger::GetFrameIndexing,
                                             &TKXASFLogger::SetFrameIndexing, true)
                                       .Object("Profile", &TKXASFLogger::GetProfile)
                                       .Component()
                                       .Build();
    return info;
}

TKXASFLogger::TKXASFLogger(TComponent* owner)
    : TKXDSCommonLogger(owner), profile_(new TXEASFProfile(&Lock(), this)) {}

TKXASFLogger::~TKXASFLogger() {
    // The recording ends before the profile goes (BeforeDestruction has ended it already).
    StopRecording();
    TObject::Free(profile_);
}

void TKXASFLogger::SetFrameIndexing(bool value) {
    auto guard = Lock().WriteLock();
    frameIndexing_ = value;
}

void TKXASFLogger::SetProfile(TXEASFProfile* value) {
    if (value) profile_->Assign(*value);
}

bool TKXASFLogger::Fail(const std::string& message, HRESULT hr) {
    GetGraph()->Error(message, hr);
    return false;
}

bool TKXASFLogger::BuildGraph() {
    TDSGraph* graph = GetGraph();
    if (graph->GraphBuilder()) return true;
    if (FileNameForBuild().empty()) return false;
    ComPtr<IWMProfile> profile;
    if (!TXEExposedASFProfile::Load(*profile_, &profile)) return false;
    if (!graph->CreateGraph()) return false;
    graph->RegisterAdditionalFilters();
    ComPtr<IGraphBuilder> builder = graph->GraphBuilder();

    HRESULT hr =
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                         IID_ICaptureGraphBuilder2, captureBuilder_.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return Fail("Can't build DirectShow graph builder.", hr);
    if (FAILED(hr = builder.As(&mediaControl_))) return Fail("Can't obtain IMediaControl.", hr);
    if (FAILED(hr = captureBuilder_->SetFiltergraph(builder.Get())))
        return Fail("Can't build DirectShow graph builder.", hr);
    if (!BuildWriter(profile.Get())) return false;
    if (AudioStarted() && !AddAudioSource()) return false;
    if (!AddVideoSource()) return false;
    if (graph->OnGraphBuilt) graph->OnGraphBuilt(this);
    if (FAILED(hr = mediaControl_->Run())) {
        mediaControl_->Stop();
        return Fail("Can't start logger.", hr);
    }
    graph->RegisterGraph();
    graphRunning_ = true;
    return true;
}

// The writer, added to the graph, writing the file, configured with the profile.
bool TKXASFLogger::BuildWriter(IWMProfile* profile) {
    ComPtr<IGraphBuilder> builder = GetGraph()->GraphBuilder();
    HRESULT hr = CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  writer_.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return Fail("Can't create ASF writer.", hr);
    if (FAILED(hr = builder->AddFilter(writer_.Get(), u"ASF Writer")))
        return Fail("Can't create ASF writer.", hr);
    if (FAILED(hr = writer_.As(&fileSink_))) return Fail("Can't create ASF writer.", hr);
    const std::string fileName = FileNameForBuild();
    if (FAILED(hr = fileSink_->SetFileName(ToUtf16(fileName).c_str(), nullptr)))
        return Fail("Can't create file : " + fileName + " .", hr);
    ComPtr<IConfigAsfWriter2> config;
    if (FAILED(hr = writer_.As(&config))) return Fail("Can't configure ASF writer.", hr);
    if (FAILED(hr = config->ConfigureFilterUsingProfile(profile)))
        return Fail("Can't configure ASF writer.", hr);
    if (frameIndexing_ && FAILED(hr = config->SetIndexMode(TRUE)))
        GetGraph()->Warning("Can't set frame indexing.", hr);
    return true;
}

bool TKXASFLogger::AddAudioSource() {
    ComPtr<IGraphBuilder> builder = GetGraph()->GraphBuilder();
    audioSource_ = MakeCom<TDSAudioSourceFilter>();
    audioSourceFilter_ = audioSource_;
    HRESULT hr = audioSource_->SetFormat(AudioFormat().Format);
    if (SUCCEEDED(hr)) hr = builder->AddFilter(audioSourceFilter_.Get(), u"AudioSource");
    if (FAILED(hr)) return Fail("Can't set audio source filter.", hr);
    if (FAILED(hr = captureBuilder_->RenderStream(nullptr, &MEDIATYPE_Audio,
                                                  audioSource_->Unknown(), nullptr, writer_.Get())))
        return Fail("Can't render audio output.", hr);
    return true;
}

// Made whether or not a video stream was announced: without one it cannot be
// rendered, and the build ends there.
bool TKXASFLogger::AddVideoSource() {
    ComPtr<IGraphBuilder> builder = GetGraph()->GraphBuilder();
    videoSource_ = MakeCom<TDSVideoSourceFilter>();
    videoSourceFilter_ = videoSource_;
    videoSource_->SetSize(VideoWidth(), VideoHeight(), VideoFormat() == vfYUY2, FramePeriod());
    HRESULT hr = builder->AddFilter(videoSourceFilter_.Get(), u"VideoSource");
    if (FAILED(hr)) return Fail("Can't set video source filter.", hr);
    if (FAILED(hr = captureBuilder_->RenderStream(nullptr, &MEDIATYPE_Video,
                                                  videoSource_->Unknown(), nullptr, writer_.Get())))
        return Fail("Can't render video output.", hr);
    return true;
}

namespace KXASFLogger {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXASFLogger::StaticClass()});
}
}  // namespace KXASFLogger

}  // namespace kv
