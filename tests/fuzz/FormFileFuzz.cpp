// Form-file text from outside: whatever the reader accepts must save, and
// what it saves must load again, with every link pointing at the same
// component as before, and save to the same text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <tuple>
#include <vector>

#include "examples/host/Host.h"
#include "required/Nexolink.h"
#include "required/Vcl.h"

namespace {

// Every link of a tree: (component, property or pin, what it points at),
// each by its name path.
using TLinks = std::vector<std::tuple<std::string, std::string, std::string>>;

void CollectLinks(vcl::TComponent& c, TLinks& links) {
    for (const vcl::TPropInfo* p : c.ClassType().AllProps()) {
        if (p->Kind == vcl::TTypeKind::Reference && p->GetRef) {
            vcl::TPersistent* target = p->GetRef(c);
            links.emplace_back(c.GetNamePath(), p->Name, target ? target->GetNamePath() : "nil");
        } else if (p->Kind == vcl::TTypeKind::Class && p->GetObject) {
            auto* list = dynamic_cast<nx::TNXPinList*>(p->GetObject(c));
            if (!list) continue;
            for (int i = 0; i < list->GetCount(); ++i)
                if (auto* in = dynamic_cast<nx::TNXSinkPin*>(list->GetPin(i))) {
                    nx::TNXSourcePin* source = in->SourcePin();
                    links.emplace_back(c.GetNamePath(), p->Name + "[" + std::to_string(i) + "]",
                                       source ? source->GetNamePath() : "nil");
                }
        }
    }
    for (int i = 0; i < c.ComponentCount(); ++i) CollectLinks(*c.Components(i), links);
}

TLinks Links(vcl::TComponent& root) {
    TLinks links;
    CollectLinks(root, links);
    return links;
}

}  // namespace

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
        if (Links(*second) != Links(*first)) {
            std::fprintf(stderr, "a link points elsewhere after save and load\n--- saved:\n%s\n",
                         saved.c_str());
            std::abort();
        }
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
