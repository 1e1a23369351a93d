// The colour split. A start announcement makes the three planes and is
// passed on unchanged to the three outputs; each frame is converted into
// the chosen colour space (in scratch, never in the received frame) and
// copied out into the planes in one call, and the planes are sent in
// channel order. Everything else goes on to the three outputs.
#include "combiners/KXColorSplit.h"

#include "frame/KXDispatcher.h"

namespace kv {

const TClassInfo& TKXColorSplit::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXColorSplit, TKXSinkFilter>("TKXColorSplit")
            .Object("OutputPins", &TKXColorSplit::GetOutputPins)
            .Enum("ColorMode", &TKXColorSplit::GetColorMode, &TKXColorSplit::SetColorMode,
                  KXColorModeNames(), cmRGB)
            .Component()
            .Build();
    return info;
}

// ---- construction -------------------------------------------------------------

TKXColorSplit::TKXColorSplit(TComponent* owner)
    : TKXSinkFilter(owner), outputPins_(new TNXPinList(this, true)) {
    for (int i = 0; i < 3; ++i) {
        auto* pin = new TKXNXImageSourcePin(this, NXDispatch(this, &TKXColorSplit::SourceDispatch));
        pin->FunctionSinks().Add(InputPin(), true);
        outputPins_->Add(pin);
    }
    UpdatePinNames();
}

// The input was disconnected before destruction began; freeing an output
// unlinks it from the inputs downstream, so no link is left dangling.
TKXColorSplit::~TKXColorSplit() {
    auto guard = Lock().WriteLock();
    TObject::Free(outputPins_);
}

// ---- properties -------------------------------------------------------------------

void TKXColorSplit::SetColorMode(TKXColorMode value) {
    auto guard = Lock().WriteLock();
    if (value == colorMode_) return;
    colorMode_ = value;
    UpdatePinNames();
}

void TKXColorSplit::UpdatePinNames() {
    KXNameChannelPins(*outputPins_, colorMode_);
}

// ---- pin handlers -----------------------------------------------------------------

TNXNotifyResult TKXColorSplit::SourceDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                              TNXNotifyState) {
    return KXUpstreamIfLinked(*InputPin(), operation);
}

TNXNotifyResult TKXColorSplit::SendToOutputs(const INXNotifyOperation& operation) {
    return KXNotifyEach(*outputPins_, operation);
}

TNXNotifyResult TKXColorSplit::SinkDispatch(TNXPin*, void*, const INXNotifyOperation& operation,
                                            TNXNotifyState) {
    if (auto* supplied = OperationAs<TNXSuppliedBufferOperation>(operation)) {
        ProcessImage(TKXImageBuffer::CreateView(supplied->Buffer));
        return {};
    }
    if (auto* start = OperationAs<TNXStartFrameOperation>(operation))
        IntStart(start->Width, start->Height);
    return SendToOutputs(operation);
}

// ---- per frame ----------------------------------------------------------------------

void TKXColorSplit::MakePlanes(int width, int height) {
    for (auto& plane : planes_) plane = TKXImageBuffer::Create(width, height, vfGray8);
}

void TKXColorSplit::IntStart(int width, int height) {
    width = width < 0 ? 0 : width;
    height = height < 0 ? 0 : height;
    MakePlanes(width, height);
    scratch_ = TKXImageBuffer::Create(width, height, vfRGB24);
}

void TKXColorSplit::ProcessImage(const IKXImageBuffer& buffer) {
    // A frame before any start has nowhere to go.
    if (!planes_[0] || !buffer || buffer->IsEmpty()) return;
    IKXImageBuffer frame = buffer;
    const TKXColorMode mode = colorMode_;
    const TKXChannels channels = KXForwardChannels(frame, mode, scratch_);
    if (!channels.Pixels) return;
    // A frame of another size than announced is split at its own size (the
    // forward conversion has already remade the scratch frame for it).
    const IppiSize size = channels.Size;
    if (planes_[0]->Width() != size.width || planes_[0]->Height() != size.height)
        MakePlanes(size.width, size.height);

    if (channels.GreyRule) {
        for (int c = 0; c < 3; ++c) {
            switch (channels.Grey[c]) {
                case TKXGreyChannel::Grey:
                    planes_[c]->Assign(*frame);
                    break;
                case TKXGreyChannel::Zero:
                    planes_[c]->Clear();
                    break;
                case TKXGreyChannel::Half:
                    planes_[c]->Fill(0x808080);
                    break;
            }
        }
    } else {
        uint8_t* const dst[3] = {planes_[0]->WritePixels(), planes_[1]->WritePixels(),
                                 planes_[2]->WritePixels()};
        ippiCopy_8u_C3P3R(channels.Pixels, channels.Step, dst, planes_[0]->LineStep(), size);
    }
    for (int i = 0; i < 3 && i < outputPins_->GetCount(); ++i) {
        planes_[i]->TimeCode = frame->TimeCode;
        planes_[i]->DateTime = frame->DateTime;
        planes_[i]->SequenceStamp = frame->SequenceStamp;
        planes_[i]->TimeStamp = frame->TimeStamp;
        static_cast<TKXNXImageSourcePin*>(outputPins_->GetPin(i))->SubmitBuffer(planes_[i]);
    }
}

namespace KXColorSplit {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXColorSplit::StaticClass()});
}
}  // namespace KXColorSplit

}  // namespace kv
