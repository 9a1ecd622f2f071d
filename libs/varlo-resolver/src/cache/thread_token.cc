/*
 * Numbers threads from 1 upward at their first call, leaving 0 for no thread.
 */
#include "varlo/resolver/thread_token.h"

#include <atomic>

namespace varlo::resolver {

uint32_t this_thread_token() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t token = next.fetch_add(1, std::memory_order_relaxed);
  return token;
}

}  // namespace varlo::resolver
