// The queued switch. Channel handlers run on the upstream threads and only
// queue, count and flag; everything the outputs send goes out with the
// outputs' lock held, so a start, a frame and a stop never interleave on the
// way down. The clock thread does the sending and, while the switch paces,
// the pulling.
#include "streamcontrol/KXQueuedSwitch.h"

#include <algorithm>

namespace kv {

namespace {

// Counts down a waiting count without taking it below zero: a preserved
// frame is counted down without being removed, and would otherwise drive
// the count negative.
void DecrementPositive(std::atomic<int32_t>& count) {
    int32_t v = count.load();
    while (v > 0 && !count.compare_exchange_weak(v, v - 1)) {
    }
}

// Runs a handler's body, reporting what it throws: nothing escapes into the
// thread that delivered the operation.
template <class F>
TNXNotifyResult Guarded(const TComponent* owner, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        QSReportThreadError(owner ? owner->Name() : std::string("queued switch"), e.what());
    } catch (...) {
        QSReportThreadError(owner ? owner->Name() : std::string("queued switch"),
                            "unknown exception");
    }
    return {};
}

}  // namespace

// ---- TKXQueuedInputQueuing ----------------------------------------------------------

const TClassInfo& TKXQueuedInputQueuing::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXQueuedInputQueuing, TXELockedPersistent>("TKXQueuedInputQueuing")
            .Bool("Enabled", &TKXQueuedInputQueuing::GetEnabled, &TKXQueuedInputQueuing::SetEnabled)
            .Bool("PreserveLastFrame", &TKXQueuedInputQueuing::GetPreserveLastFrame,
                  &TKXQueuedInputQueuing::SetPreserveLastFrame)
            .Build();
    return info;
}

void TKXQueuedInputQueuing::SetEnabled(bool value) {
    auto guard = WriteLock();
    enabled_ = value;
}

void TKXQueuedInputQueuing::SetPreserveLastFrame(bool value) {
    auto guard = WriteLock();
    preserveLastFrame_ = value;
}

// ---- TKXQueuedInputItem: construction -------------------------------------------------

const TClassInfo& TKXQueuedInputItem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXQueuedInputItem, TNXExtCollectionItem>("TKXQueuedInputItem")
            .Bool("Active", &TKXQueuedInputItem::GetActive, &TKXQueuedInputItem::SetActive)
            .Int("ThresholdMax", &TKXQueuedInputItem::GetThresholdMax,
                 &TKXQueuedInputItem::SetThresholdMax, 100)
            .Int("ThresholdMin", &TKXQueuedInputItem::GetThresholdMin,
                 &TKXQueuedInputItem::SetThresholdMin, 30)
            .Object("Queuing", &TKXQueuedInputItem::Queuing)
            .Reference(
                "InputPin",
                [](TKXQueuedInputItem& c) -> TPersistent* { return c.InputPin()->SourcePin(); },
                [](TKXQueuedInputItem& c, TPersistent* t) { c.InputPin()->LinkTo(t); })
            .Reference(
                "AudioInputPin",
                [](TKXQueuedInputItem& c) -> TPersistent* {
                    return c.AudioInputPin()->SourcePin();
                },
                [](TKXQueuedInputItem& c, TPersistent* t) { c.AudioInputPin()->LinkTo(t); })
            .Build();
    return info;
}

TKXQueuedInputItem::TKXQueuedInputItem(TCollection* collection)
    : TNXExtCollectionItem(collection),
      switch_(dynamic_cast<TKXQueuedInputs*>(collection)
                  ? static_cast<TKXQueuedInputs*>(collection)->Switch()
                  : nullptr),
      videoQueueLock_(new TNXObject),
      audioQueueLock_(new TNXObject),
      inputPin_(new TKXNXImageSinkPin(switch_,
                                      NXDispatch(this, &TKXQueuedInputItem::VideoSinkDispatch))),
      audioInputPin_(new TZQNXAudioSinkPin(
          switch_, NXDispatch(this, &TKXQueuedInputItem::AudioSinkDispatch))),
      queuing_(nullptr),
      videoQueue_(nullptr),
      audioQueue_(nullptr) {
    audioInputPin_->AddShareLock(*inputPin_);
    queuing_ = new TKXQueuedInputQueuing(inputPin_);
    videoQueue_ = new TQSOperationList(videoQueueLock_);
    audioQueue_ = new TQSOperationList(audioQueueLock_);
    if (switch_) switch_->SyncChannels();
}

TKXQueuedInputItem::~TKXQueuedInputItem() {
    // Unlinked first, without the switch's locks: a delivery still running
    // into a pin may be waiting for them. Then the switch lets go of the
    // channel under its locks, so the clock thread never meets it half-freed.
    inputPin_->Disconnect();
    audioInputPin_->Disconnect();
    if (switch_) switch_->RemoveChannel(this);
    delete audioQueue_;
    delete videoQueue_;
    TObject::Free(audioInputPin_);
    TObject::Free(queuing_);
    TObject::Free(inputPin_);
    TObject::Free(audioQueueLock_);
    TObject::Free(videoQueueLock_);
}

void TKXQueuedInputItem::SetIndex(int index) {
    TNXExtCollectionItem::SetIndex(index);
    // The pin lists are rebuilt in the new channel order: exchanging two
    // places would scramble them when a channel moves more than one.
    if (switch_) switch_->SyncChannels();
}

// ---- TKXQueuedInputItem: properties ---------------------------------------------------

bool TKXQueuedInputItem::GetActive() const {
    return switch_ && index_ >= 0 && index_ == switch_->activeChannelIndex_;
}

void TKXQueuedInputItem::SetActive(bool) {
    if (switch_) switch_->SetActiveChannel(this);
}

int32_t TKXQueuedInputItem::GetThresholdMax() const {
    return thresholdMax_;
}

void TKXQueuedInputItem::SetThresholdMax(int32_t value) {
    auto guard = inputPin_->WriteLock();
    thresholdMax_ = value;
}

int32_t TKXQueuedInputItem::GetThresholdMin() const {
    return thresholdMin_;
}

void TKXQueuedInputItem::SetThresholdMin(int32_t value) {
    auto guard = inputPin_->WriteLock();
    thresholdMin_ = value;
}

void TKXQueuedInputItem::SetOnThresholdMin(TNotifyEvent event) {
    if (!switch_) return;
    auto guard = switch_->OutputPin()->WriteLock();
    onThresholdMin_ = std::move(event);
}

void TKXQueuedInputItem::SetOnThresholdMax(TNotifyEvent event) {
    auto guard = inputPin_->WriteLock();
    onThresholdMax_ = std::move(event);
}

void TKXQueuedInputItem::Flush() {
    videoQueue_->Clear();
    audioQueue_->Clear();
}

// ---- TKXQueuedInputItem: pin handlers -------------------------------------------------

TNXNotifyResult TKXQueuedInputItem::VideoSinkDispatch(TNXPin*, void*,
                                                      const INXNotifyOperation& operation,
                                                      TNXNotifyState) {
    if (!switch_) return {};
    TKXQueuedSwitch& sw = *switch_;
    return Guarded(&sw, [&] {
        if (OperationAs<TNXStartFrameOperation>(operation)) {
            videoRunning_ = true;
            videoSeen_ = true;
            if (GetActive()) sw.ChannelVideoStart(operation);
            paused_ = false;
        } else if (OperationAs<TNXStopOperation>(operation)) {
            videoRunning_ = false;
            // Tested at every channel's stop: when the last channel still
            // running is not the active one, the output must stop too.
            sw.ChannelVideoStop(GetActive());
        } else if (auto* request = OperationAs<TNXPumpRequestOperation>(operation)) {
            sw.RequestPump(operation, *request);
        } else if (OperationAs<TNXStartPumpOperation>(operation)) {
            if (GetActive()) sw.StartPump();
        } else if (auto* supplied = OperationAs<TNXSuppliedBufferOperation>(operation)) {
            QueueVideo(*supplied);
        } else if (OperationAs<TNXQSPauseOperation>(operation)) {
            paused_ = true;
            sw.PassOnOutputs(operation, true, true);
        } else if (OperationAs<TNXQSResumeOperation>(operation)) {
            paused_ = false;
            sw.PassOnOutputs(operation, false, true);
        }
    });
}

TNXNotifyResult TKXQueuedInputItem::AudioSinkDispatch(TNXPin*, void*,
                                                      const INXNotifyOperation& operation,
                                                      TNXNotifyState) {
    if (!switch_) return {};
    TKXQueuedSwitch& sw = *switch_;
    return Guarded(&sw, [&] {
        if (OperationAs<TNXStartWaveOperation>(operation)) {
            audioRunning_ = true;
            audioSeen_ = true;
            if (GetActive()) sw.ChannelAudioStart(operation);
        } else if (OperationAs<TNXIgnoreStreamOperation>(operation)) {
            if (GetActive()) sw.SetIgnoreAudio();
        } else if (OperationAs<TNXStopOperation>(operation)) {
            audioRunning_ = false;
            sw.ChannelAudioStop(GetActive());
        } else if (OperationAs<TNXQSResumeOperation>(operation)) {
            if (GetActive()) sw.ResumeAudio();
        } else if (auto* request = OperationAs<TNXPumpRequestOperation>(operation)) {
            sw.AudioPumpRequest(*request);
        } else if (OperationAs<TNXStartPumpOperation>(operation)) {
            if (GetActive()) sw.StartPump();
        } else if (auto* supplied = OperationAs<TNXSuppliedBufferOperation>(operation)) {
            QueueAudio(*supplied);
        }
    });
}

// A queued frame is a view of the received buffer: it shares the bytes, and
// the sender's next write to its buffer detaches the sender's copy, so what
// waits in the queue never changes.
void TKXQueuedInputItem::QueueVideo(const TNXSuppliedBufferOperation& supplied) {
    auto queued = MakeOperation<TNXSuppliedBufferOperation>(
        TKXImageBuffer::CreateView(supplied.Buffer));
    const int count = videoQueue_->Push(queued, !queuing_->GetEnabled());
    switch_->VideoBufferAdded();
    if (count <= thresholdMax_) return;
    TNotifyEvent event;
    {
        auto guard = inputPin_->ReadLock();
        event = onThresholdMax_;
    }
    switch_->FireEvent(event);
}

void TKXQueuedInputItem::QueueAudio(const TNXSuppliedBufferOperation& supplied) {
    if (switch_->audioIgnored_) return;
    if (GetActive() || queuing_->GetEnabled())
        audioQueue_->Push(
            MakeOperation<TNXSuppliedBufferOperation>(TZQAudioBuffer::CreateView(supplied.Buffer)),
            false);
    switch_->AudioBufferAdded();
}

INXNotifyOperation TKXQueuedInputItem::GetVideoBuffer() {
    if (queuing_->GetEnabled()) return videoQueue_->Pop();
    if (queuing_->GetPreserveLastFrame()) return videoQueue_->Peek();
    return videoQueue_->Pop();
}

void TKXQueuedInputItem::MasterPump() {
    if (!switch_->master_ || videoQueue_->ItemsCount() >= thresholdMin_) return;
    inputPin_->MasterPump(switch_);
    audioInputPin_->MasterPump(switch_);
}

// ---- TKXQueuedInputs ------------------------------------------------------------------

const TClassInfo& TKXQueuedInputs::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXQueuedInputs, TNXExtCollection>("TKXQueuedInputs").Build();
    return info;
}

TKXQueuedInputs::TKXQueuedInputs(TKXQueuedSwitch* owner)
    : TNXExtCollection(owner, CollectionItemFactory<TKXQueuedInputItem>(),
                       TKXQueuedInputItem::StaticClass()),
      switch_(owner) {
    SetPropName("InputChannels");
}

void TKXQueuedInputs::SetItem(int index, TKXQueuedInputItem* value) {
    if (value) GetItem(index)->Assign(*value);
}

void TKXQueuedInputs::Assign(const TPersistent& source) {
    // The copy of each channel would fail only after every channel here had
    // been deleted: refuse before touching any.
    auto* other = dynamic_cast<const TCollection*>(&source);
    if (other && other != this && other->Count() > 0)
        throw EConvertError("Cannot assign a " + other->Items(0)->ClassName() + " to a " +
                            TKXQueuedInputItem::StaticClass().Name());
    TNXExtCollection::Assign(source);
}

void TKXQueuedInputs::NewItemCreated(TCollectionItem& item) {
    TNXExtCollection::NewItemCreated(item);
    // Insert places the channel only after it was made.
    if (switch_) switch_->SyncChannels();
}

// ---- TKXQueuedSwitch: construction ----------------------------------------------------

const TClassInfo& TKXQueuedSwitch::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXQueuedSwitch, TComponent>("TKXQueuedSwitch")
            .Object("InputChannels", &TKXQueuedSwitch::InputChannels)
            .Int("ActiveChannelIndex", &TKXQueuedSwitch::GetActiveChannelIndex,
                 &TKXQueuedSwitch::SetActiveChannelIndex)
            .Object("OutputPin", &TKXQueuedSwitch::OutputPin)
            .Object("AudioOutputPin", &TKXQueuedSwitch::AudioOutputPin)
            .Bool("Paused", &TKXQueuedSwitch::GetPaused, &TKXQueuedSwitch::SetPaused)
            .Component()
            .Build();
    return info;
}

TKXQueuedSwitch::TKXQueuedSwitch(TComponent* owner)
    : TComponent(owner),
      outputPin_(new TKXNXImageSourcePin(
          this, NXDispatch(this, &TKXQueuedSwitch::VideoDispatchOperation))),
      audioOutputPin_(new TZQNXAudioSourcePin(
          this, NXDispatch(this, &TKXQueuedSwitch::AudioDispatchOperation))),
      inputPins_(new TNXPinList(this, false)),
      audioInputPins_(new TNXPinList(this, false)),
      clockThread_(new TQSClockThread([this](TObject* s) { OnThreadClockEvent(s); },
                                      "queued switch clock thread")),
      inputChannels_(nullptr),
      lock_(new TNXObject),
      channelsLock_(new TNXObject) {
    outputPin_->AddShareLock(*audioOutputPin_);
    inputChannels_ = new TKXQueuedInputs(this);
}

TKXQueuedSwitch::~TKXQueuedSwitch() {
    RemoveTimer();
    TObject::Free(clockThread_);  // waits for a run in progress
    clockThread_ = nullptr;
    TObject::Free(inputChannels_);
    TObject::Free(audioInputPins_);
    TObject::Free(inputPins_);
    TObject::Free(audioOutputPin_);
    TObject::Free(outputPin_);
    TObject::Free(channelsLock_);
    TObject::Free(lock_);
}

void TKXQueuedSwitch::BeforeDestruction() {
    destroying_ = true;  // from here no run sends or pulls, and no tick asks for one
    RemoveTimer();
    std::vector<TKXQueuedInputItem*> channels;
    {
        auto guard = channelsLock_->ReadLock();
        channels = channels_;
    }
    // Links are dropped with no lock held: a delivery into a pin may be
    // waiting for one, and Disconnect waits for it.
    for (auto* c : channels) {
        c->inputPin_->Disconnect();
        c->audioInputPin_->Disconnect();
    }
    clockThread_->Terminate();
    {
        auto global = NXGlobalLock().WriteLock();
        auto outputs = outputPin_->WriteLock();
        outputPin_->Stop();
        audioOutputPin_->Stop();
        waitingVideo_ = 0;
        waitingAudio_ = 0;
        for (auto* c : channels) c->Flush();
    }
    outputPin_->Disconnect();
    audioOutputPin_->Disconnect();
    TComponent::BeforeDestruction();
}

// ---- channels joining, leaving and moving ---------------------------------------------

void TKXQueuedSwitch::SyncChannels() {
    auto channels = channelsLock_->WriteLock();
    auto global = NXGlobalLock().WriteLock();
    auto outputs = outputPin_->WriteLock();
    channels_.clear();
    inputPins_->Clear();
    audioInputPins_->Clear();
    for (int i = 0; i < inputChannels_->Count(); ++i) {
        auto* item = inputChannels_->GetItem(i);
        item->index_ = i;
        channels_.push_back(item);
        inputPins_->Add(item->inputPin_);
        audioInputPins_->Add(item->audioInputPin_);
    }
}

void TKXQueuedSwitch::RemoveChannel(TKXQueuedInputItem* item) {
    auto channels = channelsLock_->WriteLock();
    auto global = NXGlobalLock().WriteLock();
    auto outputs = outputPin_->WriteLock();
    channels_.erase(std::remove(channels_.begin(), channels_.end(), item), channels_.end());
    item->index_ = -1;
    for (size_t i = 0; i < channels_.size(); ++i) channels_[i]->index_ = static_cast<int>(i);
    inputPins_->Remove(item->inputPin_);
    audioInputPins_->Remove(item->audioInputPin_);
}

TKXQueuedInputItem* TKXQueuedSwitch::ActiveChannel() const {
    // The index is not corrected when channels are deleted: one beyond the
    // channels there are means no active channel.
    const int32_t index = activeChannelIndex_;
    auto guard = outputPin_->ReadLock();
    if (index < 0 || index >= static_cast<int32_t>(channels_.size())) return nullptr;
    return channels_[index];
}

// ---- choosing the active channel ------------------------------------------------------

void TKXQueuedSwitch::SetActiveChannelIndex(int32_t value) {
    auto guard = outputPin_->WriteLock();
    const int32_t count = static_cast<int32_t>(channels_.size());
    if (value < 0) value = 0;
    if (value >= count) value = count - 1;
    activeChannelIndex_ = value;
    // A channel that keeps its last frame sends it again on becoming active.
    if (value >= 0 && channels_[value]->PreservesLastFrame()) VideoBufferAdded();
    ClearInactiveAudio();
}

void TKXQueuedSwitch::SetActiveChannel(TKXQueuedInputItem* item) {
    auto guard = outputPin_->WriteLock();
    auto it = std::find(channels_.begin(), channels_.end(), item);
    if (it == channels_.end()) return;
    activeChannelIndex_ = static_cast<int32_t>(it - channels_.begin());
    ClearInactiveAudio();
}

void TKXQueuedSwitch::ClearInactiveAudio() {
    for (size_t i = 0; i < channels_.size(); ++i)
        if (static_cast<int32_t>(i) != activeChannelIndex_ &&
            !channels_[i]->queuing_->GetEnabled())
            channels_[i]->audioQueue_->Clear();
}

void TKXQueuedSwitch::SetOnSwitch(TNotifyEvent event) {
    auto guard = outputPin_->WriteLock();
    onSwitch_ = std::move(event);
}

void TKXQueuedSwitch::FireEvent(const TNotifyEvent& event) {
    if (!event) return;
    Guarded(this, [&] { event(this); });
}

// ---- output handlers (from downstream) ------------------------------------------------

TNXNotifyResult TKXQueuedSwitch::VideoDispatchOperation(TNXPin*, void*,
                                                        const INXNotifyOperation& operation,
                                                        TNXNotifyState) {
    return Guarded(this, [&] { OutputDispatch(true, operation); });
}

TNXNotifyResult TKXQueuedSwitch::AudioDispatchOperation(TNXPin*, void*,
                                                        const INXNotifyOperation& operation,
                                                        TNXNotifyState) {
    return Guarded(this, [&] { OutputDispatch(false, operation); });
}

TNXNotifyResult TKXQueuedSwitch::OutputDispatch(bool video, const INXNotifyOperation& operation) {
    if (OperationAs<TNXStartSampleRateOperation>(operation)) {
        SendUpstream(operation);
    } else if (OperationAs<TNXStopOperation>(operation)) {
        Stop();
    } else if (OperationAs<TNXMasterPumpOperation>(operation)) {
        MasterPump(operation);
    } else if (auto* request = OperationAs<TNXPumpRequestOperation>(operation)) {
        if (video) SendUpstream(operation);
        OutputPumpRequest(*request);
    } else if (OperationAs<TNXStartOperation>(operation)) {
        // A chain is started from its end: the request goes to every
        // channel's source.
        SendUpstream(operation);
    }
    return {};
}

void TKXQueuedSwitch::SendUpstream(const INXNotifyOperation& operation) {
    auto guard = channelsLock_->ReadLock();
    for (int i = 0; i < inputPins_->GetCount(); ++i) inputPins_->GetPin(i)->Notify(operation);
}

void TKXQueuedSwitch::Stop() {
    SendUpstream(MakeOperation<TNXStopOperation>());
    master_ = false;
}

void TKXQueuedSwitch::MasterPump(const INXNotifyOperation& operation) {
    if (master_) return;
    {
        auto guard = channelsLock_->ReadLock();
        for (auto* c : channels_) {
            if (c->videoQueue_->ItemsCount() < 100) c->inputPin_->Notify(operation);
            if (c->audioQueue_->ItemsCount() < 100) c->audioInputPin_->Notify(operation);
        }
    }
    if (!destroying_) clockThread_->Clock();
}

// ---- bidding --------------------------------------------------------------------------

void TKXQueuedSwitch::Bid(TNXPumpRequestOperation& request, uint8_t kind) {
    request.Master = this;
    request.Priority = priority_;
    request.Kind = kind;
}

void TKXQueuedSwitch::RequestPump(const INXNotifyOperation& operation,
                                  TNXPumpRequestOperation& request) {
    if (videoStarted_) return;
    auto guard = outputPin_->WriteLock();
    // Downstream bids first.
    outputPin_->Notify(operation);
    audioOutputPin_->Notify(operation);
    if (!(request.Kind == NXPumpKindSink && request.Priority >= priority_))
        Bid(request, NXPumpKindSink);
    master_ = request.Master == this;
}

void TKXQueuedSwitch::AudioPumpRequest(TNXPumpRequestOperation& request) {
    if (request.Kind == NXPumpKindClock && request.Priority > priority_) return;
    Bid(request, NXPumpKindSink);
    master_ = true;
}

void TKXQueuedSwitch::OutputPumpRequest(TNXPumpRequestOperation& request) {
    if (request.Priority >= priority_) return;
    Bid(request, NXPumpKindClock);
    master_ = true;
}

// ---- starting -------------------------------------------------------------------------

void TKXQueuedSwitch::ChannelVideoStart(const INXNotifyOperation& operation) {
    auto guard = outputPin_->WriteLock();
    if (videoStarted_) return;  // the output keeps the first active channel's format
    auto* start = OperationAs<TNXStartFrameOperation>(operation);
    framePeriod_ = static_cast<int32_t>(static_cast<uint32_t>(start->FramePeriod));
    outputPin_->Notify(operation);
    videoStarted_ = true;
}

void TKXQueuedSwitch::ChannelAudioStart(const INXNotifyOperation& operation) {
    auto guard = outputPin_->WriteLock();
    if (audioStarted_) return;
    audioOutputPin_->Notify(operation);
    audioStarted_ = true;
    audioIgnored_ = false;
    audioResumed_ = false;
}

void TKXQueuedSwitch::StartPump() {
    auto guard = outputPin_->WriteLock();
    if (!videoStarted_) return;
    if (!audioStarted_ && audioOutputPin_->IsConnected() && !audioIgnored_) return;
    if (!pumpStarted_) {
        outputPin_->Notify(MakeOperation<TNXStartPumpOperation>());
        audioOutputPin_->Notify(MakeOperation<TNXStartPumpOperation>());
        CreateTimer();
    }
    pumpStarted_ = true;
}

void TKXQueuedSwitch::CreateTimer() {
    if (!master_ || destroying_) return;
    auto guard = lock_->WriteLock();
    if (timer_) return;
    // Truncating division: a period of 333,333 gives 33 ms.
    timer_ = QSGetClockGen(framePeriod_ / 10000, [this](TObject*) { Clock(); }, lock_);
}

void TKXQueuedSwitch::RemoveTimer() {
    TQSClockGenItem* timer;
    {
        auto guard = lock_->WriteLock();
        timer = std::exchange(timer_, nullptr);
    }
    // Released without the generator's lock, which a tick waiting to run
    // needs: once this returns no tick of it runs.
    if (timer) QSReleaseClockGen(timer, outputPin_);
}

bool TKXQueuedSwitch::HasTimer() const {
    auto guard = lock_->ReadLock();
    return timer_ != nullptr;
}

void TKXQueuedSwitch::Clock() {
    if (!paused_ && !destroying_) clockThread_->Clock();
}

void TKXQueuedSwitch::SetIgnoreAudio() {
    auto guard = outputPin_->WriteLock();
    audioIgnored_ = true;
    audioOutputPin_->Notify(MakeOperation<TNXIgnoreStreamOperation>());
}

void TKXQueuedSwitch::ResumeAudio() {
    auto guard = outputPin_->WriteLock();
    if (audioResumed_) return;
    audioResumed_ = true;
    audioOutputPin_->Notify(MakeOperation<TNXQSResumeOperation>());
}

void TKXQueuedSwitch::PassOnOutputs(const INXNotifyOperation& operation, bool video,
                                    bool audio) {
    auto guard = outputPin_->WriteLock();
    if (video) outputPin_->Notify(operation);
    if (audio) audioOutputPin_->Notify(operation);
}

void TKXQueuedSwitch::VideoBufferAdded() {
    ++waitingVideo_;
    if (!master_ && !destroying_) clockThread_->Clock();
}

void TKXQueuedSwitch::AudioBufferAdded() {
    ++waitingAudio_;
    if (!master_ && !destroying_) clockThread_->Clock();
}

// ---- stopping -------------------------------------------------------------------------

// A stop at an inactive channel ends only an output that has started.
void TKXQueuedSwitch::ChannelVideoStop(bool active) {
    auto guard = outputPin_->WriteLock();
    for (auto* c : channels_)
        if (c->videoRunning_) return;  // the output runs on while another channel runs
    if (!active && !videoStarted_) return;
    waitingVideo_ = 0;
    outputPin_->Stop();
    videoStarted_ = false;
    if (!audioStarted_) {
        pumpStarted_ = false;
        RemoveTimer();
    }
}

void TKXQueuedSwitch::ChannelAudioStop(bool active) {
    auto guard = outputPin_->WriteLock();
    for (auto* c : channels_)
        if (c->audioRunning_) return;
    if (!active && !audioStarted_) return;
    waitingAudio_ = 0;
    audioOutputPin_->Stop();
    audioResumed_ = false;
    audioStarted_ = false;
    if (!videoStarted_) {
        pumpStarted_ = false;
        RemoveTimer();
    }
}

// ---- pause ----------------------------------------------------------------------------

void TKXQueuedSwitch::SetPaused(bool value) {
    auto guard = outputPin_->WriteLock();
    if (paused_ == value) return;
    paused_ = value;
    if (value)
        audioOutputPin_->Notify(MakeOperation<TNXQSPauseOperation>());
    else
        audioOutputPin_->Notify(MakeOperation<TNXQSResumeOperation>());
}

// ---- the clock thread: sending and switching ------------------------------------------

void TKXQueuedSwitch::OnThreadClockEvent(TObject*) {
    if (destroying_) return;
    if (!paused_) {
        auto outputs = outputPin_->ReadLock();
        if (destroying_) return;
        SubmitFrame();
    }
    auto global = NXGlobalLock().WriteLock();
    if (destroying_) return;
    for (auto* c : channels_) c->MasterPump();
}

// Called with the outputs' lock held.
void TKXQueuedSwitch::SubmitFrame() {
    TKXQueuedInputItem* channel = ActiveChannel();
    if (!channel || channel->paused_) return;
    // The waiting counts can stay above zero with nothing left to send, so
    // the automatic switching visits each other channel at most once a run.
    for (size_t moves = 0;; ++moves) {
        if (waitingVideo_ <= 0 && waitingAudio_ <= 0) return;
        if (paused_) return;
        if (SendFromActive(*channel)) return;
        if (channel->videoRunning_ || channel->audioRunning_) return;  // more will come
        if (moves + 1 >= channels_.size() || !MoveToNextChannel()) return;
        FireEvent(onSwitch_);
        channel = ActiveChannel();
        if (!channel) return;
    }
}

// Sends up to one video and one audio buffer per stream the channel has
// announced; true when anything went out.
bool TKXQueuedSwitch::SendFromActive(TKXQueuedInputItem& channel) {
    bool sent = false;
    const int streams = channel.GetActiveStreamsCount();
    for (int i = 0; i < streams; ++i) {
        if (paused_) break;
        if (INXNotifyOperation video = channel.GetVideoBuffer()) {
            if (channel.GetVideoQueueDepth() < channel.thresholdMin_)
                FireEvent(channel.onThresholdMin_);
            DecrementPositive(waitingVideo_);
            outputPin_->Notify(video);
            sent = true;
        }
        if (paused_) break;
        if (INXNotifyOperation audio = channel.GetAudioBuffer()) {
            DecrementPositive(waitingAudio_);
            audioOutputPin_->Notify(audio);
            sent = true;
        }
    }
    return sent;
}

// The active channel has ended and sent everything: the next one becomes
// active. False with one channel, which never switches.
bool TKXQueuedSwitch::MoveToNextChannel() {
    TKXQueuedInputItem* channel = ActiveChannel();
    if (channel) {
        channel->videoSeen_ = false;
        channel->audioSeen_ = false;
    }
    const int32_t index = activeChannelIndex_;
    const int32_t count = static_cast<int32_t>(channels_.size());
    if (index < count - 1) {
        activeChannelIndex_ = index + 1;
    } else if (index == 0) {
        return false;
    } else {
        activeChannelIndex_ = 0;
    }
    return true;
}

namespace KXQueuedSwitch {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXQueuedSwitch::StaticClass()});
    RegisterClass(TKXQueuedInputs::StaticClass());
    RegisterClass(TKXQueuedInputItem::StaticClass());
    RegisterClass(TKXQueuedInputQueuing::StaticClass());
}
}  // namespace KXQueuedSwitch

}  // namespace kv
