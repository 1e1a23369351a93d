#include <iostream>

#include "examples/host/Host.h"
#ifdef KV_HAVE_SHAPE_EDITOR
#include "filters/qt/KXMorphShapeFormQt.h"
#endif

int main(int argc, char** argv) {
#ifdef KV_HAVE_SHAPE_EDITOR
    kv::KXMorphShapeFormQt::Register();
#endif
    return kvhost::HostMain(argc, argv, std::cout, std::cerr);
}
