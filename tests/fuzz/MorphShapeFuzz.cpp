// The stored form of a structuring element from outside: the mask size and
// a "MatrixData" list or a legacy "Matrix" block made from the input. The
// load may be refused with an error, but a loaded element always holds one
// cell per mask cell and filters a frame within bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "filters/KXMorphFilter.h"
#include "required/Vcl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kv::KXMorphFilter::Register();
    return 0;
}

// Byte 0: mask width, byte 1: height, byte 2: which form, bit 0 of byte 3:
// shape type custom or not; the rest is the stored value's text (list
// items or hex digits), taken as it comes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int w = 1 + data[0] % 12, h = 1 + data[1] % 12;
    const bool legacy = data[2] & 1;
    const std::string value(reinterpret_cast<const char*>(data + 4), size - 4);
    std::string text = "object Morph1: TKXMorphFilter\n  MaskSize.Width = " + std::to_string(w) +
                       "\n  MaskSize.Height = " + std::to_string(h) + "\n";
    text += std::string("  MorphShape.ShapeType = ") + ((data[3] & 1) ? "stCustom" : "stEllipse") + "\n";
    text += legacy ? "  MorphShape.Matrix = {" + value + "}\n" : "  MorphShape.MatrixData = (" + value + ")\n";
    text += "end\n";
    vcl::TOwned<vcl::TComponent> loaded;
    try {
        loaded = vcl::ReadComponentText(text);
    } catch (const std::exception&) {
        return 0;
    }
    auto* filter = dynamic_cast<kv::TKXMorphFilter*>(loaded.get());
    if (!filter) std::abort();
    kv::TKXMorphShape* shape = filter->GetMorphShape();
    const size_t cells = size_t(w) * size_t(h);
    if (shape->CustomCells().size() != cells || shape->GeneratedCells().size() != cells ||
        shape->CellsInUse().size() != cells) {
        std::fprintf(stderr, "cells do not fit a %dx%d mask\n%s", w, h, text.c_str());
        std::abort();
    }
    for (uint32_t y = 0; y <= uint32_t(h); ++y)
        for (uint32_t x = 0; x <= uint32_t(w); ++x) (void)shape->GetItem(x, y);
    const std::string saved = vcl::WriteComponentText(*filter);
    auto again = vcl::ReadComponentText(saved);
    if (vcl::WriteComponentText(*again) != saved) std::abort();
    return 0;
}
