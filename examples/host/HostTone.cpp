#include "examples/host/HostTone.h"

#include <cmath>

namespace kvhost {

using namespace kv;

const TClassInfo& THostTone::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<THostTone, TComponent>("THostTone")
            .Float("Frequency", &THostTone::GetFrequency, &THostTone::SetFrequency, 440.0)
            .Int("SampleRate", &THostTone::GetSampleRate, &THostTone::SetSampleRate, 44100)
            .Reference(
                "InputPin", [](THostTone& t) -> TPersistent* { return t.inputPin_->SourcePin(); },
                [](THostTone& t, TPersistent* p) { t.inputPin_->LinkTo(p); })
            .Object("AudioOutputPin", &THostTone::GetAudioOutputPin)
            .Component()
            .Build();
    return info;
}

THostTone::THostTone(TComponent* owner)
    : TComponent(owner),
      inputPin_(new TKXNXImageSinkPin(this, NXDispatch(this, &THostTone::InputDispatch))),
      outputPin_(new TZQNXAudioSourcePin(this, [](TNXPin*, void*, const INXNotifyOperation&,
                                                  TNXNotifyState) { return TNXNotifyResult{}; })) {
    inputPin_->SetPinName("InputPin");
    outputPin_->SetPinName("AudioOutputPin");
}

THostTone::~THostTone() {
    TObject::Free(outputPin_);
    TObject::Free(inputPin_);
}

void THostTone::BeforeDestruction() {
    inputPin_->Disconnect();
    outputPin_->Disconnect();
    TComponent::BeforeDestruction();
}

void THostTone::SetFrequency(double value) {
    if (!std::isfinite(value) || value < 0 || value > 100000)
        throw EConvertError("Frequency must be 0 to 100000 Hz");
    frequency_ = value;
}

void THostTone::SetSampleRate(int32_t value) {
    if (value < 1000 || value > 192000) throw EConvertError("SampleRate must be 1000 to 192000");
    sampleRate_ = value;
}

TNXNotifyResult THostTone::InputDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                         TNXNotifyState) {
    try {
        if (auto* start = OperationAs<TNXStartFrameOperation>(operation)) {
            rate_ = sampleRate_;
            period_ = start->FramePeriod > 0 ? start->FramePeriod : 400000;
            frames_ = samples_ = 0;
            TZQWaveFormat format;
            format.Channels = 2;
            format.SamplesPerSec = uint32_t(rate_);
            format.BitsPerSample = 16;
            outputPin_->Notify(MakeOperation<TNXStartWaveOperation>(double(rate_), format));
        } else if (OperationAs<TNXSuppliedBufferOperation>(operation)) {
            if (rate_ > 0) SendBlock();
        } else if (OperationAs<TNXStopOperation>(operation)) {
            rate_ = 0;
            outputPin_->Stop();
        }
    } catch (const std::exception& e) {
        qs::QSReportThreadError("THostTone", e.what());
    }
    return {};
}

// The samples up to the end of this frame's period, so that rounding never drifts.
void THostTone::SendBlock() {
    ++frames_;
    const int64_t upTo = frames_ * period_ * rate_ / 10000000;
    const int64_t count = upTo - samples_;
    if (count <= 0) return;
    auto block = TZQAudioBuffer::Create(uint32_t(rate_), 16, 2, uint32_t(count));
    auto* p = static_cast<int16_t*>(block->Write());
    const double step = 2 * M_PI * frequency_ / rate_;
    for (int64_t i = 0; i < count; ++i) {
        const auto v = int16_t(std::lround(8000 * std::sin(step * double(samples_ + i))));
        p[2 * i] = p[2 * i + 1] = v;
    }
    samples_ = upTo;
    outputPin_->SubmitBuffer(block);
}

}  // namespace kvhost
