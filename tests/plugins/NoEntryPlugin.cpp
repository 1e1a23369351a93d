// A shared object that exports no FreeFrame entry point.
extern "C" __attribute__((visibility("default"))) int notPlugMain() {
    return 0;
}
