// Whether the pixel loops written with vector types may run on this processor: they multiply
// 32-bit lanes, which x86 processors before AVX2 emulate so slowly that plain code is faster.
// Files with such loops compile them a second time for AVX2 (VELQOR_X86_VECTORS) and choose here.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define VELQOR_X86_VECTORS 1
#endif

namespace velqor::codec {

inline bool has_vector_multiply() {
#ifdef VELQOR_X86_VECTORS
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return true;
#endif
}

}  // namespace velqor::codec
