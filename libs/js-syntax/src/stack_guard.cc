#include "varlo/js/stack_guard.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARLO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARLO_ASAN 1
#endif

#ifdef VARLO_ASAN
extern "C" {
void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom, std::size_t size);
void __sanitizer_finish_switch_fiber(void* fake_stack_save, const void** bottom_old,
                                     std::size_t* size_old);
}
#endif

namespace varlo::js {

namespace {

// Lowest usable address of the stack the thread currently runs on. Per thread, because each
// thread has its own stack; it changes while a segment is active.
thread_local char* t_stack_low = nullptr;

char* thread_stack_low() {
  pthread_attr_t attr;
  void* addr = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  if (addr == nullptr) {
    // Unknown bounds: assume a conservative 512 KiB below the current frame.
    return static_cast<char*>(__builtin_frame_address(0)) - 512 * 1024;
  }
  // Leave room for the guard page the system places at the low end.
  return static_cast<char*>(addr) + 16 * 1024;
}

struct Trampoline {
  void (*fn)(void*);
  void* arg;
  ucontext_t* caller;
#ifdef VARLO_ASAN
  void* fake_stack = nullptr;
  const void* caller_bottom = nullptr;
  std::size_t caller_size = 0;
#endif
};

thread_local Trampoline* t_trampoline = nullptr;

void trampoline_entry() {
  Trampoline* t = t_trampoline;
#ifdef VARLO_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &t->caller_bottom, &t->caller_size);
#endif
  t->fn(t->arg);
#ifdef VARLO_ASAN
  __sanitizer_start_switch_fiber(nullptr, t->caller_bottom, t->caller_size);
#endif
  // Returning resumes uc_link (the caller).
}

}  // namespace

bool stack_is_low(std::size_t room) {
  char probe;
  if (t_stack_low == nullptr) t_stack_low = thread_stack_low();
  return static_cast<std::size_t>(&probe - t_stack_low) < room || &probe < t_stack_low;
}

bool run_on_new_stack(void (*fn)(void*), void* arg, std::size_t size) {
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return false;
  ucontext_t caller;
  ucontext_t callee;
  if (getcontext(&callee) != 0) {
    munmap(mem, size);
    return false;
  }
  callee.uc_stack.ss_sp = mem;
  callee.uc_stack.ss_size = size;
  callee.uc_link = &caller;
  Trampoline t{fn, arg, &caller};
  Trampoline* saved_trampoline = t_trampoline;
  t_trampoline = &t;
  char* saved_low = t_stack_low == nullptr ? thread_stack_low() : t_stack_low;
  t_stack_low = static_cast<char*>(mem) + 4096;
  makecontext(&callee, trampoline_entry, 0);
#ifdef VARLO_ASAN
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, mem, size);
#endif
  swapcontext(&caller, &callee);
#ifdef VARLO_ASAN
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
  t_stack_low = saved_low;
  t_trampoline = saved_trampoline;
  munmap(mem, size);
  return true;
}

}  // namespace varlo::js
