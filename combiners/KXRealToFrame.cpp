// Real to frame. A sample-rate announcement makes the frame and announces
// the video stream; samples fill the frame's bytes in memory order, each
// full frame is sent and refilled, and a block that completes no frame pulls
// its source again for the master that last pulled.
#include "combiners/KXRealToFrame.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kv {

const TClassInfo& TKXRealToFrame::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXRealToFrame, TComponent>("TKXRealToFrame")
            .Object("OutputPin", &TKXRealToFrame::OutputPin)
            .Reference(
                "InputPin",
                [](TKXRealToFrame& c) -> TPersistent* { return c.InputPin()->SourcePin(); },
                [](TKXRealToFrame& c, TPersistent* t) { c.InputPin()->LinkTo(t); })
            .Int("Width", &TKXRealToFrame::GetWidth, &TKXRealToFrame::SetWidth, 240)
            .Int("Hight", &TKXRealToFrame::GetHight, &TKXRealToFrame::SetHight, 180)
            .Int("FramePerSec", &TKXRealToFrame::GetFramePerSec, &TKXRealToFrame::Set_FramePerSec,
                 30)
            .Component()
            .Build();
    return info;
}

// ---- construction -------------------------------------------------------------

TKXRealToFrame::TKXRealToFrame(TComponent* owner)
    : TComponent(owner),
      outputPin_(new TKXNXImageSourcePin(this, NXDispatch(this, &TKXRealToFrame::SourceDispatch))),
      inputPin_(new TQSNXComboRealSinkPin(this, NXDispatch(this, &TKXRealToFrame::SinkDispatch))) {
    outputPin_->FunctionSinks().Add(inputPin_, true);
}

void TKXRealToFrame::BeforeDestruction() {
    inputPin_->Disconnect();
    outputPin_->Disconnect();
    TComponent::BeforeDestruction();
}

TKXRealToFrame::~TKXRealToFrame() {
    TObject::Free(outputPin_);
    TObject::Free(inputPin_);
}

// ---- conversions --------------------------------------------------------------------

uint8_t TKXRealToFrame::SampleByte(double sample) {
    if (!std::isfinite(sample)) return 0;
    // Whole numbers are exact in a double, so the remainder is exact too.
    double r = std::fmod(std::nearbyint(sample), 256.0);
    if (r < 0) r += 256.0;
    return static_cast<uint8_t>(r);
}

int64_t TKXRealToFrame::PeriodOf(double sampleRate, double pixels) {
    const double frameRate = sampleRate / pixels;
    const double period = 10000000.0 / frameRate;
    if (!std::isfinite(period) || !(period > 0) ||
        period >= double(std::numeric_limits<int64_t>::max()))
        return 0;
    return static_cast<int64_t>(std::nearbyint(period));
}

// ---- pin handlers -----------------------------------------------------------------

TNXNotifyResult TKXRealToFrame::SourceDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                               TNXNotifyState) {
    if (!inputPin_->IsConnected()) return {};
    // The master that pulls from downstream is the one a later block pulls
    // for, so that the source keeps delivering until a frame is full.
    if (auto* pump = OperationAs<TNXMasterPumpOperation>(operation)) master_ = pump->Master;
    return inputPin_->Notify(operation);
}

TNXNotifyResult TKXRealToFrame::SinkDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                             TNXNotifyState) {
    if (auto* pump = OperationAs<TNXMasterPumpOperation>(operation)) {
        master_ = pump->Master;
        Pull();
        return {};
    }
    if (auto* supplied = OperationAs<TNXSuppliedBufferOperation>(operation)) {
        if (supplied->Buffer) {
            // A block of any class is read as the 64-bit samples it holds.
            const size_t count = supplied->Buffer->GetSize() / sizeof(double);
            ProcessImage(static_cast<const double*>(supplied->Buffer->Read()), count);
        }
        return {};
    }
    if (auto* single = OperationAs<TNXSuppliedSingleOperation>(operation)) {
        const double sample = single->Value;
        ProcessImage(&sample, 1);
        return {};
    }
    if (auto* real = OperationAs<TNXSuppliedRealOperation>(operation)) {
        const double sample = real->Value;
        ProcessImage(&sample, 1);
        return {};
    }
    if (auto* start = OperationAs<TNXStartSampleRateOperation>(operation)) {
        Start(start->SampleRate);
        return {};
    }
    return outputPin_->Notify(operation);
}

// ---- the stream -----------------------------------------------------------------------

void TKXRealToFrame::Start(double sampleRate) {
    fill_ = 0;
    master_ = nullptr;
    const uint32_t w = width_, h = hight_;
    frame_ = TKXImageBuffer::Create(int(w), int(h), vfGray8);
    outputPin_->Notify(MakeOperation<TNXStartFrameOperation>(
        int32_t(w), int32_t(h), PeriodOf(sampleRate, double(w) * double(h)), vfRGB24));
}

// A source that answers a pull at once with a single value would otherwise
// recurse once a pixel: a pull asked for while one is being made is made
// when that one returns, so the same pulls go out one after another.
void TKXRealToFrame::Pull() {
    if (pulling_) {
        pullAgain_ = true;
        return;
    }
    pulling_ = true;
    do {
        pullAgain_ = false;
        inputPin_->MasterPump(master_.load());
    } while (pullAgain_);
    pulling_ = false;
}

void TKXRealToFrame::ProcessImage(const double* samples, size_t count) {
    // Samples before any start have no frame to go into.
    if (!frame_ || frame_->GetSize() == 0 || count == 0) return;
    const size_t size = frame_->GetSize();
    size_t used = 0;
    bool sent = false;
    while (count - used > 0) {
        const size_t room = size - fill_;
        const size_t left = count - used;
        // A new frame overwrites every byte before it is sent: no copy of
        // the bytes a receiver of the last one may still share.
        uint8_t* bytes = fill_ == 0 ? frame_->WritePixels() : frame_->ModifyPixels();
        const size_t n = left < room ? left : room;
        for (size_t i = 0; i < n; ++i) bytes[fill_ + i] = SampleByte(samples[used + i]);
        fill_ += n;
        used += n;
        if (fill_ < size) break;
        outputPin_->SubmitBuffer(frame_);
        sent = true;
        fill_ = 0;
    }
    if (!sent && master_ != nullptr) Pull();
}

namespace KXRealToFrame {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXRealToFrame::StaticClass()});
}
}  // namespace KXRealToFrame

}  // namespace kv
