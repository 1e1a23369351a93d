#include <iostream>

#include "examples/host/Host.h"

int main(int argc, char** argv) {
    return kvhost::HostMain(argc, argv, std::cout, std::cerr);
}
