#include "platform/win/WinTypes.h"

#include <cstdio>

namespace win {

std::string FourCCToString(FOURCC fcc) {
    std::string s(4, '.');
    for (int i = 0; i < 4; ++i) {
        char c = char((fcc >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) s[i] = c;
    }
    return s;
}

std::string HResultName(HRESULT hr) {
    struct Named {
        HRESULT hr;
        const char* name;
    };
    static const Named names[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_ABORT, "E_ABORT"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_ACCESSDENIED, "E_ACCESSDENIED"},
        {E_HANDLE, "E_HANDLE"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {MK_E_SYNTAX, "MK_E_SYNTAX"},
        {MK_E_NOOBJECT, "MK_E_NOOBJECT"},
        {MK_E_NOSTORAGE, "MK_E_NOSTORAGE"},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
        {STG_E_FILENOTFOUND, "STG_E_FILENOTFOUND"},
        {E_PROP_ID_UNSUPPORTED, "E_PROP_ID_UNSUPPORTED"},
    };
    for (const auto& n : names)
        if (n.hr == hr) return n.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

std::u16string ToUtf16(std::string_view s) {
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        int extra = c < 0x80                  ? 0
                    : (c >= 0xC2 && c < 0xE0) ? 1
                    : (c >= 0xE0 && c < 0xF0) ? 2
                    : (c >= 0xF0 && c < 0xF5) ? 3
                                              : -1;
        if (extra == 0) {
            cp = c;
        } else if (extra > 0 && i + size_t(extra) < s.size()) {
            char32_t v = c & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; k <= extra; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                v = (v << 6) | (cc & 0x3F);
            }
            if (ok && v >= minimum[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v < 0xE000)) {
                cp = v;
                len = size_t(extra) + 1;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

size_t WStrLen(LPCOLESTR s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

WAVEFORMATEX MakePcmFormat(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * ((bits + 7) / 8));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

}  // namespace win
