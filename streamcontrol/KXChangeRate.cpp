// The frame-rate converter. The clocks are sums of the periods in double
// precision, as the stream advances, so which input frames produce output
// frames follows exactly from the two rates. The output frames are the
// converter's own, made once per stream and written again for every input
// frame; a receiver that keeps one keeps a view, which the next write
// leaves alone.
#include "streamcontrol/KXChangeRate.h"

#include <algorithm>
#include <cmath>

namespace kv {

const TClassInfo& TKXChangeRate::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXChangeRate, TKXCommonFilter>("TKXChangeRate")
            .Float("FrameRate", &TKXChangeRate::GetFrameRate, &TKXChangeRate::SetFrameRate)
            .Component()
            .Build();
    return info;
}

TKXChangeRate::TKXChangeRate(TComponent* owner) : TKXCommonFilter(owner) {}

double TKXChangeRate::GetFrameRate() const {
    auto g = Lock().ReadLock();
    return frameRate_;
}

void TKXChangeRate::SetFrameRate(double value) {
    auto g = Lock().WriteLock();
    frameRate_ = value;
}

void TKXChangeRate::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame->VideoFormat() != vfGray8) TKXCommonFilter::SetVideoFormat(frame);
}

// ---- the input handler --------------------------------------------------------------

TNXNotifyResult TKXChangeRate::SinkDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                            TNXNotifyState state) {
    if (auto* start = OperationAs<TNXStartFrameOperation>(operation)) return StreamStart(*start);
    if (OperationAs<TNXStartPumpOperation>(operation)) {
        StartPump();
        return {};
    }
    if (OperationAs<TNXStopOperation>(operation)) {
        if (!OptionalStop()) return OutputPin()->Notify(operation);
        return {};
    }
    if (auto* supplied = OperationAs<TNXSuppliedBufferOperation>(operation))
        return BufferOperation(*supplied, state);
    if (OperationAs<TNXPumpRequestOperation>(operation)) {
        PumpRequest(operation);
        return {};
    }
    return OutputPin()->Notify(operation);
}

TNXNotifyResult TKXChangeRate::StreamStart(const TNXStartFrameOperation& start) {
    inputRate_ = std::nearbyint(start.FramePeriod > 0 ? 1e7 / double(start.FramePeriod) : 0.0);
    outputRate_ = GetFrameRate();
    inputFramePeriod_ = static_cast<int32_t>(static_cast<uint32_t>(start.FramePeriod));
    // A rate of 0, below 0 or not a number on either side cannot be
    // converted: the stream passes as it is.
    const bool convertible = inputRate_ > 0 && std::isfinite(inputRate_) && outputRate_ > 0 &&
                             std::isfinite(outputRate_) && inputFramePeriod_ > 0;
    mode_ = !convertible               ? froNone
            : outputRate_ > inputRate_ ? froUpSample
            : outputRate_ < inputRate_ ? froDownSample
                                       : froNone;
    ratio_ = convertible ? outputRate_ / inputRate_ : 1.0;
    framesPerInput_ = mode_ == froUpSample     ? RoundHalfEven<int32_t>(std::ceil(ratio_))
                      : mode_ == froDownSample ? 1
                                               : 0;
    blendStep_ = mode_ == froUpSample ? 1.0 / ratio_ : 0.0;
    outputFramePeriod_ = convertible ? RoundHalfEven<int32_t>(double(inputFramePeriod_) / ratio_)
                                     : inputFramePeriod_;
    inputPeriod_ = convertible ? 1.0 / inputRate_ : 0.0;
    outputPeriod_ = convertible ? 1.0 / outputRate_ : 0.0;
    inputClock_ = outputClock_ = lag_ = 0.0;
    outputCounter_ = 0;

    int width = start.Width, height = start.Height;
    SetSizeRate(width, height, start.Rate);
    Reset();
    // Frames other than grey are blended as 24-bit colour.
    const TKXVideoFormat format = start.VideoFormat == vfGray8 ? vfGray8 : vfRGB24;
    const int64_t period = mode_ == froNone ? start.FramePeriod : outputFramePeriod_;
    return OutputPin()->Notify(MakeOperation<TNXStartFrameOperation>(
        width, height, period, mode_ == froNone ? start.VideoFormat : format));
}

// ---- frames ---------------------------------------------------------------------------------

void TKXChangeRate::ReCreateFrameBufferArray(int width, int height, TKXVideoFormat format) {
    outputs_.clear();
    for (int i = 0; i < framesPerInput_; ++i)
        outputs_.push_back(TKXImageBuffer::Create(width, height, format));
}

TNXNotifyResult TKXChangeRate::Send(int index) {
    const TNXNotifyResult r = OutputPin()->SubmitBuffer(outputs_[index]);
    outputClock_ += outputPeriod_;
    ++outputCounter_;
    return r;
}

TNXNotifyResult TKXChangeRate::BufferOperation(TNXSuppliedBufferOperation& operation,
                                               TNXNotifyState) {
    if (mode_ == froNone) return OutputPin()->SubmitBuffer(operation.Buffer);

    // A view: converting it, or keeping it as the previous frame, never
    // touches the sender's buffer, and the sender's next write never
    // changes what is kept.
    IKXImageBuffer current = TKXImageBuffer::CreateView(operation.Buffer);
    if (current->VideoFormat() != vfGray8 && current->VideoFormat() != vfRGB24)
        current->SetVideoFormat(vfRGB24);

    // A frame numbered 0 starts the stream afresh; so does any frame whose
    // shape differs from the output frames', which could not be blended
    // with them.
    const auto sameShape = [&](const IKXImageBuffer& f) {
        return f && f->Width() == current->Width() && f->Height() == current->Height() &&
               f->VideoFormat() == current->VideoFormat();
    };
    if (current->TimeCode.GetFrame() == 0 || int(outputs_.size()) != framesPerInput_ ||
        (!outputs_.empty() && !sameShape(outputs_[0])) || !sameShape(previous_)) {
        ReCreateFrameBufferArray(current->Width(), current->Height(), current->VideoFormat());
        previous_ = current;
    }
    inputClock_ += inputPeriod_;

    TNXNotifyResult result;
    if (mode_ == froUpSample) {
        const int n = framesPerInput_;
        double w = 0.0;
        for (int i = 0; i < n; ++i) {
            w += blendStep_;
            BlendBuffers(*previous_, *current, *outputs_[i], 1.0 - w, w);
            outputs_[i]->TimeCode.SetFrame(outputCounter_);
            outputs_[i]->DateTime.SetAvailable(false);
            if (i < n - 1 || lag_ >= outputPeriod_) {
                result.Unite(Send(i));
                lastSent_ = i;
            }
            lag_ = inputClock_ - outputClock_;
        }
        // The next round mixes from what was sent last, the frame itself.
        previous_ = outputs_[lastSent_];
        return result;
    }

    if (lag_ >= outputPeriod_) {
        const double w = std::max(0.0, std::min(lag_ / outputPeriod_ - 1.0, 1.0));
        BlendBuffers(*previous_, *current, *outputs_[0], 1.0 - w, w);
        outputs_[0]->TimeCode.SetFrame(outputCounter_);
        outputs_[0]->DateTime.SetAvailable(false);
        result = Send(0);
    }
    lag_ = inputClock_ - outputClock_;
    previous_ = current;
    return result;
}

void TKXChangeRate::BlendBuffers(const TKXImageBuffer& previous, const TKXImageBuffer& current,
                                 TKXImageBuffer& output, double previousWeight,
                                 double currentWeight) {
    const double norm = 1.0 / (previousWeight + currentWeight);
    // One table of the result for every pair of bytes: the same doubles for
    // every pixel, looked up instead of computed.
    uint8_t table[256 * 256];
    for (int p = 0; p < 256; ++p) {
        const double pp = p * previousWeight;
        for (int c = 0; c < 256; ++c) {
            const double v = std::nearbyint((pp + c * currentWeight) * norm);
            table[p * 256 + c] = static_cast<uint8_t>(std::max(std::min(v, 255.0), 0.0));
        }
    }
    // Read pointers before the write pointer: the previous frame may be the
    // output frame itself, whose bytes a write pointer could move.
    const uint8_t* p = previous.ReadPixels();
    const uint8_t* c = current.ReadPixels();
    uint8_t* o = output.WritePixels();
    if (previous.VideoFormat() == vfGray8) {
        const size_t n = std::min({previous.GetSize(), current.GetSize(), output.GetSize()});
        for (size_t i = 0; i < n; ++i) o[i] = table[p[i] * 256 + c[i]];
        return;
    }
    const int rows = std::min({previous.Height(), current.Height(), output.Height()});
    const size_t len = size_t(std::min({previous.Width(), current.Width(), output.Width()})) * 3;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* pr = p + size_t(y) * previous.LineStep();
        const uint8_t* cr = c + size_t(y) * current.LineStep();
        uint8_t* orow = o + size_t(y) * output.LineStep();
        for (size_t i = 0; i < len; ++i) orow[i] = table[pr[i] * 256 + cr[i]];
    }
}

namespace KXChangeRate {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXChangeRate::StaticClass()});
}
}  // namespace KXChangeRate

}  // namespace kv
