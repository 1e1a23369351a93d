// The image adjust takes each frame to HLS, applies one colour matrix to
// the H, L, S bytes (hue offset, lightness and saturation gains, brightness
// as the lightness offset), comes back to RGB, and applies a second matrix
// that scales every byte by the contrast while it restores the frame's
// blue, green, red order. A frame reads both matrices at once under the
// lock, so a setting changed meanwhile applies whole from the next frame.
#include "filters/KXImageAdjust.h"

#include <cstring>

#include "frame/KXConvDispatcher.h"
#include "frame/KXDispatcher.h"

namespace kv {

const TClassInfo& TKXImageAdjust::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXImageAdjust, TKXCommonFilter>("TKXImageAdjust")
            .Float("Brightness", &TKXImageAdjust::GetBrightness, &TKXImageAdjust::SetBrightness)
            .Float("Contrast", &TKXImageAdjust::GetContrast, &TKXImageAdjust::SetContrast)
            .Float("Saturation", &TKXImageAdjust::GetSaturation, &TKXImageAdjust::SetSaturation)
            .Float("Hue", &TKXImageAdjust::GetHue, &TKXImageAdjust::SetHue)
            .Float("Lightness", &TKXImageAdjust::GetLightness, &TKXImageAdjust::SetLightness)
            .Object("BrightnessPin", &TKXImageAdjust::GetBrightnessPin)
            .Object("ContrastPin", &TKXImageAdjust::GetContrastPin)
            .Object("SaturationPin", &TKXImageAdjust::GetSaturationPin)
            .Object("HuePin", &TKXImageAdjust::GetHuePin)
            .Object("LightnessPin", &TKXImageAdjust::GetLightnessPin)
            .Component()
            .Build();
    return info;
}

TKXImageAdjust::TKXImageAdjust(vcl::TComponent* owner)
    : TKXCommonFilter(owner),
      scratch_(TKXImageBuffer::Create(0, 0, vfRGB24)),
      brightnessPin_(new TNXFloatStatePin(
          this, [this](TNXPin*, const double& v) { SetBrightness(float(v)); })),
      contrastPin_(
          new TNXFloatStatePin(this, [this](TNXPin*, const double& v) { SetContrast(float(v)); })),
      saturationPin_(new TNXFloatStatePin(
          this, [this](TNXPin*, const double& v) { SetSaturation(float(v)); })),
      huePin_(new TNXFloatStatePin(this, [this](TNXPin*, const double& v) { SetHue(float(v)); })),
      lightnessPin_(new TNXFloatStatePin(
          this, [this](TNXPin*, const double& v) { SetLightness(float(v)); })) {
    brightnessPin_->SetValue(brightness_);
    contrastPin_->SetValue(contrast_);
    saturationPin_->SetValue(saturation_);
    huePin_->SetValue(hue_);
    lightnessPin_->SetValue(lightness_);
}

TKXImageAdjust::~TKXImageAdjust() {
    TObject::Free(brightnessPin_);
    TObject::Free(contrastPin_);
    TObject::Free(saturationPin_);
    TObject::Free(huePin_);
    TObject::Free(lightnessPin_);
}

float TKXImageAdjust::GetBrightness() const {
    auto guard = Lock().ReadLock();
    return brightness_;
}
float TKXImageAdjust::GetContrast() const {
    auto guard = Lock().ReadLock();
    return contrast_;
}
float TKXImageAdjust::GetSaturation() const {
    auto guard = Lock().ReadLock();
    return saturation_;
}
float TKXImageAdjust::GetHue() const {
    auto guard = Lock().ReadLock();
    return hue_;
}
float TKXImageAdjust::GetLightness() const {
    auto guard = Lock().ReadLock();
    return lightness_;
}

// The pin hears of the value after the lock is given up, so the components
// linked to it never run under this one's lock.
void TKXImageAdjust::Store(float& field, float value, float* cell, TNXFloatStatePin* pin,
                           float* cell2, float* cell3) {
    {
        auto guard = Lock().WriteLock();
        field = value;
        *cell = value;
        if (cell2) *cell2 = value;
        if (cell3) *cell3 = value;
    }
    pin->SetValue(value);
}

// Brightness moves the lightness only; hue and saturation keep their own
// offsets.
void TKXImageAdjust::SetBrightness(float value) {
    Store(brightness_, value, &hls_[1][3], brightnessPin_);
}
void TKXImageAdjust::SetContrast(float value) {
    Store(contrast_, value, &rgb_[0][2], contrastPin_, &rgb_[1][1], &rgb_[2][0]);
}
void TKXImageAdjust::SetSaturation(float value) {
    Store(saturation_, value, &hls_[2][2], saturationPin_);
}
void TKXImageAdjust::SetHue(float value) {
    Store(hue_, value, &hls_[0][3], huePin_);
}
void TKXImageAdjust::SetLightness(float value) {
    Store(lightness_, value, &hls_[1][1], lightnessPin_);
}

void TKXImageAdjust::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out || in->IsEmpty() || in->VideoFormat() != vfRGB24) return;
    float hls[3][4], rgb[3][4];
    {
        auto guard = Lock().ReadLock();
        std::memcpy(hls, hls_, sizeof hls);
        std::memcpy(rgb, rgb_, sizeof rgb);
    }
    const IppiSize size{in->Width(), in->Height()};
    scratch_->SetSize(size.width, size.height);
    uint8_t* scratch = scratch_->WritePixels();
    const int scratchStep = scratch_->LineStep();
    uint8_t* pixels = out->WritePixels();
    const int outStep = out->LineStep();
    static constexpr int kToRgb[3] = {2, 1, 0};
    ippiSwapChannels_8u_C3R(in->ReadPixels(), in->LineStep(), scratch, scratchStep, size, kToRgb);
    ippiRGBToHLS_8u_C3R(scratch, scratchStep, pixels, outStep, size);
    ippiColorTwist32f_8u_C3R(pixels, outStep, scratch, scratchStep, size, hls);
    ippiHLSToRGB_8u_C3R(scratch, scratchStep, pixels, outStep, size);
    ippiColorTwist32f_8u_C3IR(pixels, outStep, size, rgb);
}

namespace KXImageAdjust {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXImageAdjust::StaticClass()});
}
}  // namespace KXImageAdjust

}  // namespace kv
