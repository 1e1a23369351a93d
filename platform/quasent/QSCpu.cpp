#include "platform/quasent/QSCpu.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__)
struct TCpuId {
    unsigned a = 0, b = 0, c = 0, d = 0;
};

TCpuId CpuId(unsigned leaf, unsigned sub = 0) {
    TCpuId r;
    if (!__get_cpuid_count(leaf, sub, &r.a, &r.b, &r.c, &r.d)) r = {};
    return r;
}

bool Bit(unsigned word, int bit) {
    return (word >> bit) & 1u;
}

std::uint8_t DetectCpu() {
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf < 1) return 0;
    const TCpuId l1 = CpuId(1);
    const TCpuId l7 = maxLeaf >= 7 ? CpuId(7, 0) : TCpuId{};
    const TCpuId e1 =
        static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000001u ? CpuId(0x80000001u) : TCpuId{};

    // Every x86-64 processor has SSE2; check anyway so that an emulator that
    // hides it gets the generic build.
    const bool baseline = Bit(l1.d, 25) && Bit(l1.d, 26) && Bit(l1.d, 19) && Bit(l1.d, 15);

    const bool v2 = Bit(l1.c, 0) /*SSE3*/ && Bit(l1.c, 9) /*SSSE3*/ && Bit(l1.c, 19) /*SSE4.1*/ &&
                    Bit(l1.c, 20) /*SSE4.2*/ && Bit(l1.c, 23) /*POPCNT*/ &&
                    Bit(l1.c, 13) /*CX16*/ && Bit(e1.c, 0) /*LAHF*/;

    bool v3 = Bit(l1.c, 28) /*AVX*/ && Bit(l1.c, 12) /*FMA*/ && Bit(l1.c, 29) /*F16C*/ &&
              Bit(l1.c, 22) /*MOVBE*/ && Bit(l1.c, 27) /*OSXSAVE*/ && Bit(l7.b, 5) /*AVX2*/ &&
              Bit(l7.b, 3) /*BMI1*/ && Bit(l7.b, 8) /*BMI2*/ && Bit(e1.c, 5) /*LZCNT*/;
    if (v3) {
        // The operating system must save the vector registers it lets us use.
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        v3 = (lo & 0x6u) == 0x6u;
    }
    return quasent::CpuCodeFor(baseline, v2, v3);
}
#else
std::uint8_t DetectCpu() {
    return 0;
}
#endif

}  // namespace

std::uint8_t Global_CPU() {
    static const std::uint8_t code = DetectCpu();
    return code;
}
