// SPDX-License-Identifier: MIT
// Which vector paths the processor allows: AVX2 detected once, switchable for
// tests.
#include <atomic>

#include "convert/cp932/cp932.h"

namespace tavren::cp932 {
namespace {

bool DetectWideVectors() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// -1 until first asked, then whether the wide paths are used.
std::atomic<int> g_wide_vectors{-1};

}  // namespace

bool WideVectors() {
    int wide = g_wide_vectors.load(std::memory_order_relaxed);
    if (wide < 0) {
        wide = DetectWideVectors() ? 1 : 0;
        g_wide_vectors.store(wide, std::memory_order_relaxed);
    }
    return wide == 1;
}

void UseWideVectors(bool on) {
    g_wide_vectors.store(on && DetectWideVectors() ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace tavren::cp932
