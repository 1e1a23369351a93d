// The image generator prepares one frame from the picture whenever the
// picture changes, and hands the generator base a copy of it for every
// frame; the base announces, paces and submits.
#include "combiners/KXImageGen.h"

namespace kv {

const TClassInfo& TKXImageGen::StaticClass() {
    static const TClassInfo info = TClassBuilder<TKXImageGen, TKXCommonGen>("TKXImageGen")
                                       .Object("Picture", &TKXImageGen::GetPicture)
                                       .Component()
                                       .Build();
    return info;
}

TKXImageGen::TKXImageGen(TComponent* owner)
    : TKXCommonGen(owner), picture_(new TPicture), prepared_(TKXImageBuffer::Create()) {
    picture_->OnChange = [this](TObject* sender) { PictureChanged(sender); };
}

TKXImageGen::~TKXImageGen() {
    picture_->OnChange = nullptr;
    TObject::Free(picture_);
}

void TKXImageGen::SetPicture(TPicture* value) {
    auto guard = Lock().WriteLock();
    if (value) picture_->Assign(*value);
}

// The lock is taken here too, so a change made on Picture directly cannot
// replace the prepared frame while a frame is being copied from it.
void TKXImageGen::PictureChanged(TObject*) {
    auto guard = Lock().WriteLock();
    scratch_.SetSize(picture_->GetWidth(), picture_->GetHeight());
    scratch_.Canvas()->Draw(0, 0, picture_->Bitmap());
    auto frame = TKXImageBuffer::Create(picture_->GetWidth(), picture_->GetHeight(), vfRGB24);
    if (!scratch_.Empty()) frame->LoadFromBitmap(scratch_);
    prepared_ = frame;
}

TKXSize* TKXImageGen::GetImageSize() {
    TKXSize* size = TKXCommonGen::GetImageSize();
    size->SetWidth(uint16_t(picture_->GetWidth()));
    size->SetHeight(uint16_t(picture_->GetHeight()));
    return size;
}

void TKXImageGen::GenerateFrame(IKXImageBuffer& buffer, bool&, bool&) {
    auto guard = Lock().WriteLock();
    if (buffer) buffer->Assign(*prepared_);
}

namespace KXImageGen {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXImageGen::StaticClass()});
}
}  // namespace KXImageGen

}  // namespace kv
