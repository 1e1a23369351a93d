// The colour merge. Each input's start records that channel's size and
// offset and re-announces the output at the size that covers all three;
// each input frame is copied into its byte of every pixel of the output
// frame, and once every started channel has delivered, the composition is
// converted to colour, sent and cleared to the background. Both handlers
// hold the component's lock; requests from downstream go upstream outside it.
#include "combiners/KXColorMerge.h"

#include <algorithm>

#include "frame/KXDispatcher.h"

namespace kv {

// ---- TKXFrameOffset, TKXMergeChannels -----------------------------------------------

const TClassInfo& TKXFrameOffset::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXFrameOffset, TXELockedPersistent>("TKXFrameOffset")
            .Int("X", &TKXFrameOffset::GetX, &TKXFrameOffset::SetX)
            .Int("Y", &TKXFrameOffset::GetY, &TKXFrameOffset::SetY)
            .Build();
    return info;
}

void TKXFrameOffset::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TKXFrameOffset*>(&source);
    if (!other) return TXELockedPersistent::Assign(source);
    if (other == this) return;
    SetX(other->GetX());
    SetY(other->GetY());
}

const TClassInfo& TKXMergeChannels::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXMergeChannels, TXELockedPersistent>("TKXMergeChannels")
            .Object("Channel1", &TKXMergeChannels::GetChannel1)
            .Object("Channel2", &TKXMergeChannels::GetChannel2)
            .Object("Channel3", &TKXMergeChannels::GetChannel3)
            .Build();
    return info;
}

TKXMergeChannels::TKXMergeChannels(TNXObject* lock) : TXELockedPersistent(lock) {
    for (auto& c : channels_) c = new TKXFrameOffset(lock);
}

TKXMergeChannels::~TKXMergeChannels() {
    for (auto* c : channels_) TObject::Free(c);
}

void TKXMergeChannels::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TKXMergeChannels*>(&source);
    if (!other || other == this) return;
    auto guard = WriteLock();
    for (int i = 0; i < 3; ++i) channels_[i]->Assign(*other->channels_[i]);
}

// ---- TKXColorMerge: construction ----------------------------------------------------

const TClassInfo& TKXColorMerge::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXColorMerge, TKXMultiInput>("TKXColorMerge")
            .Object("InputPins", &TKXColorMerge::GetInputPins)
            .Color("BackgroundColor", &TKXColorMerge::GetBackgroundColor,
                   &TKXColorMerge::SetBackgroundColor, 0)
            .Object("Channels", &TKXColorMerge::GetChannels)
            .Enum("ColorMode", &TKXColorMerge::GetColorMode, &TKXColorMerge::SetColorMode,
                  KXColorModeNames(), cmRGB)
            .Component()
            .Build();
    return info;
}

TKXColorMerge::TKXColorMerge(TComponent* owner)
    : TKXMultiInput(owner),
      inputPins_(new TNXPinList(this, true)),
      channels_(new TKXMergeChannels(&Lock())),
      output_(TKXImageBuffer::Create(600, 600, vfRGB24)) {
    for (int i = 0; i < 3; ++i) {
        auto* pin = new TKXNXQueuedImageSinkPin(
            this, NXDispatch<TKXMultiInput>(this, &TKXMultiInput::SinkDispatch));
        inputPins_->Add(pin);
        OutputPin()->FunctionSinks().Add(pin, true);
    }
    UpdatePinNames();
}

void TKXColorMerge::BeforeDestruction() {
    // No frame may arrive while the output stops and the pins are freed.
    for (int i = 0; i < inputPins_->GetCount(); ++i) inputPins_->GetPin(i)->Disconnect();
    TKXMultiInput::BeforeDestruction();
}

TKXColorMerge::~TKXColorMerge() {
    OutputPin()->Disconnect();
    TObject::Free(inputPins_);
    TObject::Free(channels_);
}

// ---- properties -------------------------------------------------------------------

TColor TKXColorMerge::GetBackgroundColor() const {
    auto guard = Lock().ReadLock();
    return backgroundColor_;
}

void TKXColorMerge::SetBackgroundColor(TColor value) {
    auto guard = Lock().WriteLock();
    backgroundColor_ = value;
}

TKXColorMode TKXColorMerge::GetColorMode() const {
    auto guard = Lock().ReadLock();
    return colorMode_;
}

void TKXColorMerge::SetColorMode(TKXColorMode value) {
    auto guard = Lock().WriteLock();
    if (value == colorMode_) return;
    colorMode_ = value;
    UpdatePinNames();
}

void TKXColorMerge::UpdatePinNames() {
    KXNameChannelPins(*inputPins_, colorMode_);
}

int TKXColorMerge::MaxWidth() const {
    auto guard = Lock().ReadLock();
    return maxWidth_;
}

int TKXColorMerge::MaxHeight() const {
    auto guard = Lock().ReadLock();
    return maxHeight_;
}

// ---- pin handlers -----------------------------------------------------------------

TNXNotifyResult TKXColorMerge::SourceDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                              TNXNotifyState) {
    std::vector<TNXPin*> linked;
    {
        auto guard = Lock().WriteLock();
        for (int i = 0; i < inputPins_->GetCount(); ++i)
            if (inputPins_->GetPin(i)->IsConnected()) linked.push_back(inputPins_->GetPin(i));
    }
    // Upstream outside the lock: a frame coming down holds it while it
    // sends on, so waiting for an upstream lock under it could close a cycle.
    TNXNotifyResult result;
    for (TNXPin* pin : linked) result = pin->Notify(operation);
    return result;
}

TNXNotifyResult TKXColorMerge::SinkDispatch(TNXPin* sender, void*,
                                            const INXNotifyOperation& operation, TNXNotifyState) {
    auto guard = Lock().WriteLock();
    if (auto* supplied = OperationAs<TNXSuppliedBufferOperation>(operation)) {
        ProcessImage(TKXImageBuffer::CreateView(supplied->Buffer), sender);
        return {};
    }
    if (auto* start = OperationAs<TNXStartFrameOperation>(operation)) {
        StartChannel(sender, *start);
        return {};
    }
    if (OperationAs<TNXStartSampleRateOperation>(operation)) return {};
    return OutputPin()->Notify(operation);
}

// ---- start and frames ---------------------------------------------------------------

int TKXColorMerge::ChannelOf(TNXPin* sender) const {
    for (int i = 0; i < inputPins_->GetCount() && i < 3; ++i)
        if (inputPins_->GetPin(i) == sender) return i;
    return -1;
}

void TKXColorMerge::StartChannel(TNXPin* sender, const TNXStartFrameOperation& start) {
    const int i = ChannelOf(sender);
    if (i >= 0 && sender->IsConnected()) {
        TChannel& r = records_[i];
        r.Width = std::max(0, start.Width);
        r.Height = std::max(0, start.Height);
        r.X = channels_->Channel(i)->GetX();
        r.Y = channels_->Channel(i)->GetY();
        r.Started = true;
    }
    // In 64 bits: an offset near the top of its range must not wrap the sum.
    // A channel that would reach beyond the largest side is left out of the
    // layout rather than ask for a frame no memory holds; its frames then
    // fall outside the output and are not copied.
    int64_t w = 0, h = 0;
    for (const TChannel& r : records_) {
        const int64_t right = int64_t(r.Width) + r.X, bottom = int64_t(r.Height) + r.Y;
        if (right > kMaxSide || bottom > kMaxSide) continue;
        w = std::max(w, right);
        h = std::max(h, bottom);
    }
    maxWidth_ = int(w);
    maxHeight_ = int(h);
    output_->SetSize(maxWidth_, maxHeight_);
    // The period of the sender's stream: the output runs at its rate.
    const int64_t period = start.FramePeriod > 0 ? start.FramePeriod : KXPeriodOfRate(start.Rate);
    OutputPin()->Notify(
        MakeOperation<TNXStartFrameOperation>(maxWidth_, maxHeight_, period, vfRGB24));
    FillBackground();
}

void TKXColorMerge::FillBackground() {
    if (output_->IsEmpty()) return;
    const Ipp8u value[3] = {Ipp8u(backgroundColor_), Ipp8u(backgroundColor_ >> 8),
                            Ipp8u(backgroundColor_ >> 16)};
    ippiSet_8u_C3R(value, output_->WritePixels(), output_->LineStep(),
                   {output_->Width(), output_->Height()});
}

void TKXColorMerge::ProcessImage(const IKXImageBuffer& buffer, TNXPin* sender) {
    const int i = ChannelOf(sender);
    if (i >= 0) {
        TChannel& r = records_[i];
        if (r.Started && !r.Delivered) {
            IKXImageBuffer frame = buffer;
            // A channel is one byte a pixel; a colour frame gives its grey.
            if (frame->VideoFormat() != vfGray8) frame->SetVideoFormat(vfGray8);
            // Cut to the recorded size, the frame's own size and the output
            // frame, so a frame of another size than announced never reads
            // or writes outside a buffer.
            const int64_t w =
                std::min<int64_t>({r.Width, frame->Width(), int64_t(output_->Width()) - r.X});
            const int64_t h =
                std::min<int64_t>({r.Height, frame->Height(), int64_t(output_->Height()) - r.Y});
            if (w > 0 && h > 0) {
                uint8_t* dst = output_->ModifyPixels() + i + ptrdiff_t(r.X) * 3 +
                               ptrdiff_t(r.Y) * output_->LineStep();
                ippiCopy_8u_C1C3R(frame->ReadPixels(), frame->LineStep(), dst, output_->LineStep(),
                                  {int(w), int(h)});
            }
            r.Delivered = true;
        }
    }
    for (const TChannel& r : records_)
        if (r.Started && !r.Delivered) return;
    OutputPin()->SubmitBuffer(KXInverseChannels(output_, colorMode_));
    FillBackground();
    for (TChannel& r : records_) r.Delivered = false;
}

namespace KXColorMerge {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXColorMerge::StaticClass()});
}
}  // namespace KXColorMerge

}  // namespace kv
