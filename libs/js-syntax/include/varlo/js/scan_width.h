// How many bytes the lexer's long loops (blanks, names, comments) look at per step.
#pragma once

#include <cstdint>

namespace varlo::js {

enum class ScanWidth : std::uint8_t {
  Best,      // the widest this processor runs (chosen once, at first use)
  Bytewise,  // one byte per step: the reference the wider loops are checked against
  Sse2,      // 16 bytes (every x86-64 processor)
  Avx2,      // 32 bytes in comments, where the processor has AVX2
};

}  // namespace varlo::js
