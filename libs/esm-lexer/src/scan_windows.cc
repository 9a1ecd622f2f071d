/*
 * Settles which scan paths may run: the build target decides SSE2, the processor itself is asked
 * about AVX2, and byte scanning remains as the fallback.
 */
#include "scan_windows.h"

namespace varlo::esm_lexer::detail {

bool scan_path_available(ScanPath path) {
  switch (path) {
    case ScanPath::Bytes:
      return true;
    case ScanPath::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case ScanPath::Avx2:
#if defined(__x86_64__)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

ScanPath best_scan_path() {
  // Tries the fastest path first and keeps the answer for later calls.
  static const ScanPath best = scan_path_available(ScanPath::Avx2)   ? ScanPath::Avx2
                               : scan_path_available(ScanPath::Sse2) ? ScanPath::Sse2
                                                                     : ScanPath::Bytes;
  return best;
}

}  // namespace varlo::esm_lexer::detail
