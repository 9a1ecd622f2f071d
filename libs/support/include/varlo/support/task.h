// A move-only, type-erased `void()` callable: the unit of work handed to a thread pool.
// Unlike std::function it accepts callables that own move-only state (promises, channel ends).
// A callable with a `refused(std::string_view reason)` member is told why when the pool gives
// it up unrun.
#pragma once

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace varlo::support {

class Task {
 public:
  Task() = default;

  template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, Task> &&
                                          std::is_invocable_r_v<void, std::decay_t<F>&>,
                                      int> = 0>
  Task(F&& f) : impl_(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(f))) {}

  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  explicit operator bool() const { return impl_ != nullptr; }

  // Runs the callable; an empty task does nothing.
  void operator()() {
    if (impl_) impl_->run();
  }

  // Gives the task up unrun: tells the callable why (when it asks to be told), then destroys it.
  void refuse(std::string_view reason) {
    if (impl_) impl_->refuse(reason);
    impl_.reset();
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
    virtual void refuse(std::string_view reason) = 0;
  };
  template <class F>
  struct Holder final : Base {
    template <class G>
    explicit Holder(G&& g) : f(std::forward<G>(g)) {}
    void run() override { f(); }
    void refuse(std::string_view reason) override {
      if constexpr (requires { f.refused(reason); }) f.refused(reason);
    }
    F f;
  };

  std::unique_ptr<Base> impl_;
};

}  // namespace varlo::support
