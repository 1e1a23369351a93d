#include "components/Package.h"

#include "combiners/KXApplyMask.h"
#include "combiners/KXColorMerge.h"
#include "combiners/KXColorSplit.h"
#include "combiners/KXColorsToReal.h"
#include "combiners/KXCombine.h"
#include "combiners/KXFrameChange.h"
#include "combiners/KXHistogram.h"
#include "combiners/KXImageGen.h"
#include "combiners/KXJaehneGen.h"
#include "combiners/KXRealToFrame.h"
#include "combiners/KXTransparentColor.h"
#include "filters/KXBoxFilter.h"
#include "filters/KXColorTwist.h"
#include "filters/KXCrop.h"
#include "filters/KXFixedFilter.h"
#include "filters/KXGammaFilter.h"
#include "filters/KXGaussNoise.h"
#include "filters/KXGrayScale.h"
#include "filters/KXHistogramEqualize.h"
#include "filters/KXImageAdjust.h"
#include "filters/KXMirror.h"
#include "filters/KXMorphFilter.h"
#include "filters/KXResize.h"
#include "filters/KXRotate.h"
#include "filters/KXShear.h"
#include "filters/KXThreshold.h"
#include "filters/KXUniformNoise.h"
#include "filters/KXWarp.h"
#include "filters/KXWienerFilter.h"
#include "media/KXASFLogger.h"
#include "media/KXASFPlayer.h"
#include "media/KXDMOEffect.h"
#include "media/KXDSOutputDevices.h"
#include "media/KXDSVideoCompressor.h"
#include "media/KXDSVideoOut.h"
#include "media/KXVideoCompressor.h"
#include "media/KXVideoDecompressor.h"
#include "streamcontrol/KXChangeFormat.h"
#include "streamcontrol/KXChangeRate.h"
#include "streamcontrol/KXDelay.h"
#include "streamcontrol/KXFreeFrame.h"
#include "streamcontrol/KXQueuedSwitch.h"
#include "streamcontrol/KXSnapshot.h"
#include "streamcontrol/KXSwitch.h"

// One include and one call per component unit, in palette order.

namespace kv {

void RegisterPackage() {
    KXBoxFilter::Register();
    KXColorTwist::Register();
    KXFixedFilter::Register();
    KXGammaFilter::Register();
    KXGrayScale::Register();
    KXWienerFilter::Register();
    KXThreshold::Register();
    KXColorMerge::Register();
    KXApplyMask::Register();
    KXColorSplit::Register();
    KXShear::Register();
    KXRotate::Register();
    KXMirror::Register();
    KXResize::Register();
    KXWarp::Register();
    KXCrop::Register();
    KXColorsToReal::Register();
    KXHistogram::Register();
    KXFrameChange::Register();
    KXMorphFilter::Register();
    KXImageAdjust::Register();
    KXHistogramEqualize::Register();
    KXGaussNoise::Register();
    KXUniformNoise::Register();
    KXCombine::Register();
    KXTransparentColor::Register();
    KXImageGen::Register();
    KXJaehneGen::Register();
    KXRealToFrame::Register();
    KXVideoCompressor::Register();
    KXVideoDecompressor::Register();
    KXChangeRate::Register();
    KXSwitch::Register();
    KXChangeFormat::Register();
    KXSnapshot::Register();
    KXDelay::Register();
    KXQueuedSwitch::Register();
    KXFreeFrame::Register();
    KXDMOEffect::Register();
    KXASFPlayer::Register();
    KXDSOutputDevices::Register();
    KXDSVideoCompressor::Register();
    KXASFLogger::Register();
    KXDSVideoOut::Register();
}

}  // namespace kv
