// The recorder base of the DirectShow recorder family: a sink with a video
// and an audio input that hands what arrives to a graph of its own. The
// graph is built (by the recorder's BuildGraph) when the first frame of a
// video stream arrives, or the first audio block after both streams have
// started, with the audio stream when it has started by then;
// frames and audio blocks then go to the graph's push sources with times
// counted from the stream's start. The video stream's stop ends the
// recording: the graph stops (the file is complete) and is torn down.
#pragma once

#include <mutex>
#include <string>

#include "platform/directshow/DSAsfWriter.h"
#include "platform/kynovex/KXFilters.h"
#include "platform/kynovex/KXPins.h"
#include "platform/sonaric/ZQAudio.h"
#include "platform/sonaric/ZQDirectShow.h"
#include "platform/vcl/Classes.h"

namespace kx {

class TKXDSCommonLogger : public vcl::TComponent {
    VCL_DECLARE_CLASS()
public:
    explicit TKXDSCommonLogger(vcl::TComponent* owner);
    ~TKXDSCommonLogger() override;
    TKXDSCommonLogger(const TKXDSCommonLogger&) = delete;
    TKXDSCommonLogger& operator=(const TKXDSCommonLogger&) = delete;
    // Disconnects both inputs and ends a recording in progress.
    void BeforeDestruction() override;

    TKXNXImageSinkPin* GetInputPin() const { return inputPin_; }           // the video to record
    zq::TZQNXAudioSinkPin* GetAudioInputPin() const { return audioPin_; }  // the audio to record
    // The file a recording writes; read when a recording starts.
    std::string GetFileName() const;
    void SetFileName(const std::string& value);
    // The graph object: its reports and the application's graph-built event.
    zq::TDSGraph* GetGraph() const { return graph_; }
    nx::TNXObject& Lock() const { return *lock_; }

    bool Recording() const;       // a graph is built and running
    long FramesRecorded() const;  // frames handed to the graph in this recording
    // Ends a recording in progress: the graph stops and is torn down.
    void StopRecording();

protected:
    // Builds and runs the graph for the announced streams; true when it runs.
    // Called with the stream lock held; false leaves what was made for the
    // base to release (it calls DisconnectInterfaces).
    virtual bool BuildGraph() = 0;
    // Stops a running graph, then DisconnectInterfaces.
    void DestroyGraph();
    // Releases every interface of the graph and the graph itself.
    void DisconnectInterfaces();

    // ---- what the recorder reads (under the stream lock) --------------------------
    int VideoWidth() const { return videoWidth_; }
    int VideoHeight() const { return videoHeight_; }
    TKXVideoFormat VideoFormat() const { return videoFormat_; }
    int64_t FramePeriod() const { return framePeriod_; }
    bool AudioStarted() const { return audioStarted_; }
    const win::WAVEFORMATEXTENSIBLE& AudioFormat() const { return audioFormat_; }
    std::string FileNameForBuild() const { return GetFileName(); }

    // ---- what the recorder leaves for sending and teardown (stream lock) ----------
    win::ComPtr<win::IMediaControl> mediaControl_;
    win::ComPtr<win::ICaptureGraphBuilder2> captureBuilder_;
    win::ComPtr<win::IBaseFilter> writer_;
    win::ComPtr<win::IFileSinkFilter> fileSink_;
    win::ComPtr<win::TDSVideoSourceFilter> videoSource_;
    win::ComPtr<win::IBaseFilter> videoSourceFilter_;
    win::ComPtr<win::TDSAudioSourceFilter> audioSource_;
    win::ComPtr<win::IBaseFilter> audioSourceFilter_;
    bool graphRunning_ = false;

    // Held by every pin handler and teardown: the graph and the stream's state.
    mutable std::recursive_mutex streamLock_;

private:
    TNXNotifyResult VideoDispatch(TNXPin* sender, void* data, const INXNotifyOperation& operation,
                                  TNXNotifyState state);
    TNXNotifyResult AudioDispatch(TNXPin* sender, void* data, const INXNotifyOperation& operation,
                                  TNXNotifyState state);
    void StartVideo(const TNXStartFrameOperation& start);
    void StartAudio(const zq::TNXStartWaveOperation& start);
    void RecordFrame(const qs::IQSDataBuffer& buffer);
    void RecordAudio(const qs::IQSDataBuffer& buffer);
    bool EnsureGraph();

    nx::TNXObject* lock_;
    TKXNXImageSinkPin* inputPin_;
    zq::TZQNXAudioSinkPin* audioPin_;
    zq::TDSGraph* graph_;
    std::string fileName_;  // guarded by lock_

    // The streams, guarded by streamLock_.
    bool videoStarted_ = false;
    int videoWidth_ = 0, videoHeight_ = 0;
    TKXVideoFormat videoFormat_ = vfRGB24;
    int64_t framePeriod_ = 0;
    bool audioStarted_ = false;
    win::WAVEFORMATEXTENSIBLE audioFormat_{};
    bool buildTried_ =
        false;  // this stream's build was tried (a failed one waits for the next start)
    long frames_ = 0;
    int64_t audioFrames_ = 0;
    IKXImageBuffer work_;  // a frame turned to 24-bit colour for the video source
};

}  // namespace kx
