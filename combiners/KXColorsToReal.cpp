// Colours to real. A start announcement becomes three sample-rate
// announcements; each frame goes through the forward conversion of the
// colour modes (in scratch, never in the received frame) and its channel
// bytes become samples, sent in channel order after every line or after the
// whole frame. A stop is answered with a new stop on every output.
#include "combiners/KXColorsToReal.h"

namespace kv {

namespace {
const TEnumInfo& ScanModeNames() {
    static const TEnumInfo names{{"smLine", "smFrame"}};
    return names;
}
}  // namespace

const TClassInfo& TKXColorsToReal::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXColorsToReal, TKXSinkFilter>("TKXColorsToReal")
            .Object("OutputPins", &TKXColorsToReal::GetOutputPins)
            .Enum("ColorMode", &TKXColorsToReal::GetColorMode, &TKXColorsToReal::SetColorMode,
                  KXColorModeNames(), cmRGB)
            .Enum("ScanMode", &TKXColorsToReal::GetScanMode, &TKXColorsToReal::SetScanMode,
                  ScanModeNames(), smLine)
            .Component()
            .Build();
    return info;
}

TKXColorsToReal::TKXColorsToReal(TComponent* owner)
    : TKXSinkFilter(owner), outputPins_(new TNXPinList(this, true)) {
    for (int i = 0; i < 3; ++i) {
        auto* pin =
            new TQSNXRealSourcePin(this, NXDispatch(this, &TKXColorsToReal::SourceDispatch));
        pin->FunctionSinks().Add(InputPin(), true);
        outputPins_->Add(pin);
    }
    KXNameChannelPins(*outputPins_, colorMode_);
    for (auto& b : blocks_) b = TQSRealBuffer::Create(0);
}

// Freeing an output unlinks it from the inputs downstream.
TKXColorsToReal::~TKXColorsToReal() {
    TObject::Free(outputPins_);
}

void TKXColorsToReal::SetColorMode(TKXColorMode value) {
    auto guard = Lock().WriteLock();
    if (value == colorMode_) return;
    colorMode_ = value;
    KXNameChannelPins(*outputPins_, value);
}

void TKXColorsToReal::SetScanMode(TKXScanMode value) {
    auto guard = Lock().WriteLock();
    scanMode_ = value;
}

TNXNotifyResult TKXColorsToReal::SourceDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                                TNXNotifyState) {
    return KXUpstreamIfLinked(*InputPin(), operation);
}

TNXNotifyResult TKXColorsToReal::SendToOutputs(const INXNotifyOperation& operation) {
    return KXNotifyEach(*outputPins_, operation);
}

TNXNotifyResult TKXColorsToReal::SinkDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                              TNXNotifyState) {
    if (auto* start = OperationAs<TNXStartFrameOperation>(operation)) {
        IntStart(start->Width, start->Height);
        const double rate = double(start->Width) * double(start->Rate) * double(start->Height);
        for (int i = 0; i < outputPins_->GetCount(); ++i)
            outputPins_->GetPin(i)->Notify(MakeOperation<TNXStartSampleRateOperation>(0, rate));
        return {};
    }
    if (OperationAs<TNXStopOperation>(operation)) {
        for (int i = 0; i < outputPins_->GetCount(); ++i)
            static_cast<TQSNXSourcePin*>(outputPins_->GetPin(i))->Stop();
        return {};
    }
    if (auto* supplied = OperationAs<TNXSuppliedBufferOperation>(operation)) {
        ProcessImage(TKXImageBuffer::CreateView(supplied->Buffer));
        return {};
    }
    return SendToOutputs(operation);
}

void TKXColorsToReal::IntStart(int width, int height) {
    scratch_ = TKXImageBuffer::Create(width < 0 ? 0 : width, height < 0 ? 0 : height, vfRGB24);
    started_ = true;
}

void TKXColorsToReal::SubmitBlocks() {
    for (int i = 0; i < 3 && i < outputPins_->GetCount(); ++i)
        static_cast<TQSNXSourcePin*>(outputPins_->GetPin(i))->SubmitBuffer(blocks_[i]);
}

void TKXColorsToReal::ProcessImage(const IKXImageBuffer& buffer) {
    // A frame before any start has no stream to go into.
    if (!started_ || !buffer || buffer->IsEmpty()) return;
    IKXImageBuffer frame = buffer;
    const TKXChannels ch = KXForwardChannels(frame, colorMode_, scratch_);
    if (!ch.Pixels) return;
    const bool byLine = scanMode_ == smLine;
    const int w = ch.Size.width, h = ch.Size.height;
    const size_t length = byLine ? size_t(w) : size_t(w) * size_t(h);
    double* out[3];
    for (int c = 0; c < 3; ++c) {
        blocks_[c]->SetCount(length);
        out[c] = blocks_[c]->WriteReal();
    }
    const int bpp = ch.GreyRule ? 1 : 3;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = ch.Pixels + ptrdiff_t(y) * ch.Step;
        const size_t at = byLine ? 0 : size_t(y) * size_t(w);
        for (int c = 0; c < 3; ++c) {
            double* dst = out[c] + at;
            if (ch.GreyRule && ch.Grey[c] != TKXGreyChannel::Grey) {
                const double v = ch.Grey[c] == TKXGreyChannel::Half ? 128.0 : 0.0;
                for (int x = 0; x < w; ++x) dst[x] = v;
            } else {
                const uint8_t* p = row + (ch.GreyRule ? 0 : c);
                for (int x = 0; x < w; ++x) dst[x] = double(p[size_t(x) * bpp]);
            }
        }
        if (byLine) {
            SubmitBlocks();
            // A receiver may keep the block it was sent: the next line is
            // written into storage of its own.
            for (int c = 0; c < 3; ++c) out[c] = blocks_[c]->WriteReal();
        }
    }
    if (!byLine) SubmitBlocks();
}

namespace KXColorsToReal {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXColorsToReal::StaticClass()});
}
}  // namespace KXColorsToReal

}  // namespace kv
