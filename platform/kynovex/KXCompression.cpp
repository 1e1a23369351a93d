#include "platform/kynovex/KXCompression.h"

namespace kx {

int KXVideoFormatToBitCount(TKXVideoFormat format) {
    switch (format) {
        case vfRGB24: return 24;
        case vfYUY2: return 16;
        case vfGray8: return 8;
    }
    return -1;
}

TKXVideoFormat KXBitCountToVideoFormat(int bitCount) {
    switch (bitCount) {
        case 16: return vfYUY2;
        case 8: return vfGray8;
        default: return vfRGB24;
    }
}

const vcl::TEnumInfo& KXVideoFormatNames() {
    static const vcl::TEnumInfo names{{"vfRGB24", "vfYUY2", "vfGray8"}};
    return names;
}

uint32_t KXStringToFOURCC(const std::string& text) {
    if (text.size() != 4) throw vcl::EConvertError("'" + text + "' is not a FOURCC");
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(text[size_t(i)]);
    return v;
}

std::string KXFOURCCToString(uint32_t fourCC) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
    return s;
}

const vcl::TClassInfo& TKXVideoCompressionItem::StaticClass() {
    static const vcl::TClassInfo info =
        vcl::TClassBuilder<TKXVideoCompressionItem, vcl::TCollectionItem>("TKXVideoCompressionItem")
            .String("FOURCC", &TKXVideoCompressionItem::GetFOURCCText,
                    &TKXVideoCompressionItem::SetFOURCCText)
            .Int("Quality", &TKXVideoCompressionItem::GetQuality,
                 &TKXVideoCompressionItem::SetQuality)
            .Build();
    return info;
}

TKXVideoCompressionItem::TKXVideoCompressionItem(vcl::TCollection* collection)
    : vcl::TCollectionItem(collection) {}

void TKXVideoCompressionItem::Assign(const vcl::TPersistent& source) {
    auto* other = dynamic_cast<const TKXVideoCompressionItem*>(&source);
    if (!other) return vcl::TCollectionItem::Assign(source);
    fourCC_ = other->GetFOURCC();
    quality_ = other->GetQuality();
}

const vcl::TClassInfo& TKXVideoCompressionItems::StaticClass() {
    static const vcl::TClassInfo info =
        vcl::TClassBuilder<TKXVideoCompressionItems, vcl::TCollection>("TKXVideoCompressionItems")
            .Build();
    return info;
}

TKXVideoCompressionItems::TKXVideoCompressionItems(vcl::TPersistent* owner)
    : vcl::TCollection(vcl::CollectionItemFactory<TKXVideoCompressionItem>(),
                       TKXVideoCompressionItem::StaticClass(), owner) {}

TKXVideoCompressionItem* TKXVideoCompressionItems::Add() {
    return static_cast<TKXVideoCompressionItem*>(vcl::TCollection::Add());
}

TKXVideoCompressionItem* TKXVideoCompressionItems::GetItem(int index) const {
    return static_cast<TKXVideoCompressionItem*>(Items(index));
}

TKXVideoCompressionItem* TKXVideoCompressionItems::AddCodec(uint32_t fourCC, int32_t quality) {
    auto* item = Add();
    item->SetFOURCC(fourCC);
    item->SetQuality(quality);
    return item;
}

}  // namespace kx
