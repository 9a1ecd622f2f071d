// A per-thread number that identifies the thread filling a once-only slot.
#pragma once

#include <cstdint>

namespace varlo::resolver {

// Non-zero and unique within the process: the first thread to ask gets 1, the next 2, ...
uint32_t this_thread_token();

}  // namespace varlo::resolver
