// What the package's own FreeFrame effects share: float parameters with
// names and defaults, instances that remember the frame size, and the
// answers to the global calls. Each effect defines its table and its pixel
// work and exports plugMain through KV_FF_EXPORT.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/freeframe/FFTypes.h"

namespace ffkit {

using namespace ff;

struct TParam {
    const char* Name;
    float Default;
};

struct TEffect {
    const TParam* Params;
    uint32_t ParamCount;
    bool Has32Bit;
    bool Copy;  // processFrameCopy with MinInputs..MaxInputs inputs
    uint32_t MinInputs, MaxInputs;
    const char* Description;
};

struct TInstance {
    FFVideoInfo Video;
    float Values[8];
    char Display[16];
    size_t BytesPerPixel() const { return Video.BitDepth == FF_DEPTH_32 ? 4 : 3; }
    size_t Pixels() const { return size_t(Video.FrameWidth) * Video.FrameHeight; }
};

// processFrame: the pixels in place. processFrameCopy: the inputs and the
// output. Either may be null for an effect that does not take that call.
using TProcess = void (*)(TInstance& inst, uint8_t* pixels);
using TProcessCopy = void (*)(TInstance& inst, uint32_t count, uint8_t* const* inputs,
                              uint8_t* output);

inline uint8_t Clamp8(float v) {
    return v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint8_t>(v + 0.5f);
}

inline FFWord Main(const TEffect& e, TProcess process, TProcessCopy copy, uint32_t code,
                   FFWord value, FFWord instance) {
    auto* inst = reinterpret_cast<TInstance*>(instance);
    switch (code) {
        case FF_INITIALISE:
        case FF_DEINITIALISE:
            return FF_SUCCESS;
        case FF_GETNUMPARAMETERS:
            return e.ParamCount;
        case FF_GETPARAMETERNAME:
            return value < e.ParamCount ? AddressWord(e.Params[value].Name) : FF_FAIL;
        case FF_GETPARAMETERDEFAULT:
            return value < e.ParamCount ? FloatToWord(e.Params[value].Default) : FF_FAIL;
        case FF_GETPARAMETERTYPE:
            return value < e.ParamCount ? FFWord{FF_TYPE_STANDARD} : FF_FAIL;
        case FF_GETPLUGINCAPS:
            switch (value) {
                case FF_CAP_24BITVIDEO:
                    return FF_TRUE;
                case FF_CAP_32BITVIDEO:
                    return e.Has32Bit ? FF_TRUE : FF_FALSE;
                case FF_CAP_PROCESSFRAMECOPY:
                    return e.Copy ? FF_TRUE : FF_FALSE;
                case FF_CAP_MINIMUMINPUTFRAMES:
                    return e.MinInputs;
                case FF_CAP_MAXIMUMINPUTFRAMES:
                    return e.MaxInputs;
                case FF_CAP_COPYORINPLACE:
                    return e.Copy ? FF_CAP_PREFER_COPY : FF_CAP_PREFER_INPLACE;
                default:
                    return FF_FALSE;
            }
        case FF_GETEXTENDEDINFO: {
            static FFExtendedInfo info;
            info = {1, 0, e.Description, "Kyno Vex", 0, nullptr};
            return AddressWord(&info);
        }
        case FF_INSTANTIATE: {
            const auto* video = reinterpret_cast<const FFVideoInfo*>(value);
            if (!video || video->BitDepth == FF_DEPTH_16) return FF_FAIL;
            auto* made = new (std::nothrow) TInstance{*video, {}, {}};
            if (!made) return FF_FAIL;
            for (uint32_t i = 0; i < e.ParamCount && i < 8; ++i)
                made->Values[i] = e.Params[i].Default;
            return AddressWord(made);
        }
        case FF_DEINSTANTIATE:
            delete inst;
            return FF_SUCCESS;
        case FF_SETPARAMETER: {
            const auto* set = reinterpret_cast<const FFSetParameter*>(value);
            if (!inst || !set || set->ParameterNumber >= e.ParamCount) return FF_FAIL;
            float v = WordToFloat(set->NewParameterValue);
            inst->Values[set->ParameterNumber] = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
            return FF_SUCCESS;
        }
        case FF_GETPARAMETER:
            if (!inst || value >= e.ParamCount) return FF_FAIL;
            return FloatToWord(inst->Values[value]);
        case FF_GETPARAMETERDISPLAY:
            if (!inst || value >= e.ParamCount) return FF_FAIL;
            std::snprintf(inst->Display, sizeof inst->Display, "%.2f", double(inst->Values[value]));
            return AddressWord(inst->Display);
        case FF_PROCESSFRAME:
            if (!inst || !process || !value) return FF_FAIL;
            process(*inst, reinterpret_cast<uint8_t*>(value));
            return FF_SUCCESS;
        case FF_PROCESSFRAMECOPY: {
            const auto* req = reinterpret_cast<const FFProcessFrameCopy*>(value);
            if (!inst || !copy || !req || req->NumInputFrames < e.MinInputs ||
                req->NumInputFrames > e.MaxInputs)
                return FF_FAIL;
            copy(*inst, req->NumInputFrames, reinterpret_cast<uint8_t* const*>(req->InputFrames),
                 static_cast<uint8_t*>(req->OutputFrame));
            return FF_SUCCESS;
        }
        default:
            return FF_FAIL;
    }
}

}  // namespace ffkit

#define KV_FF_EXPORT(effect, process, copy)                                \
    extern "C" __attribute__((visibility("default"))) ff::FFWord plugMain( \
        uint32_t code, ff::FFWord value, ff::FFWord instance) {            \
        return ffkit::Main(effect, process, copy, code, value, instance);  \
    }
