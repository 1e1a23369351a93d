// Form-file text from outside: whatever the reader accepts must save, and
// what it saves must load again and save to the same text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "examples/host/Host.h"
#include "required/Vcl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvhost::RegisterHostClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vcl::TOwned<vcl::TComponent> first;
    try {
        first = vcl::ReadComponentText(text);
    } catch (const std::exception&) {
        return 0;  // refused with an error: fine
    }
    const std::string saved = vcl::WriteComponentText(*first);
    std::string again;
    try {
        auto second = vcl::ReadComponentText(saved);
        again = vcl::WriteComponentText(*second);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "saved text does not load: %s\n--- saved:\n%s\n", e.what(), saved.c_str());
        std::abort();
    }
    if (again != saved) {
        std::fprintf(stderr, "save, load, save changed the text\n--- first:\n%s\n--- second:\n%s\n", saved.c_str(),
                     again.c_str());
        std::abort();
    }
    return 0;
}
