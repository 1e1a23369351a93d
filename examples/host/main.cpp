#include <iostream>

#include "examples/host/Host.h"
#ifdef KV_HAVE_SHAPE_EDITOR
#include "filters/qt/KXMorphShapeFormQt.h"
#endif

int main(int argc, char** argv) {
#ifdef KV_HAVE_SHAPE_EDITOR
    kv::KXMorphShapeFormQt::Register();
#endif
    kvhost::THostOptions options;
    std::string message;
    if (!kvhost::ParseHostArguments(argc, argv, options, message)) {
        std::cerr << message << "\n";
        return 2;
    }
    return kvhost::RunHost(options, std::cout, std::cerr);
}
