// An unbounded multi-producer, single-consumer channel.
//
// `make_channel<T>()` returns a copyable `Sender` and a move-only `Receiver`. Sending never
// blocks; receiving blocks until a value arrives or every sender is gone. Values arrive in the
// order they were sent by one sender; sends of different senders interleave in lock order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "varlo/support/result.h"

namespace varlo::support {

enum class ReceiveError {
  Empty,         // try_receive: nothing queued yet, senders still exist
  Timeout,       // receive_for: nothing arrived in time, senders still exist
  Disconnected,  // nothing queued and no sender is left, so nothing can ever arrive
};

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
struct Channel;
template <class T>
Channel<T> make_channel();

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { add_ref(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      Sender copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Queues the value. Returns false (and destroys the value) when the receiver is gone or this
  // sender is empty (moved from or default-constructed).
  [[nodiscard]] bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

  explicit operator bool() const { return state_ != nullptr; }

 private:
  template <class U>
  friend Channel<U> make_channel();

  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void add_ref() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->senders;
  }
  void release() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Blocks until a value arrives; Disconnected when none is queued and no sender is left.
  Result<T, ReceiveError> receive() {
    if (!state_) return unexpected(ReceiveError::Disconnected);
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(lock);
  }

  Result<T, ReceiveError> try_receive() {
    if (!state_) return unexpected(ReceiveError::Disconnected);
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->queue.empty() && state_->senders > 0) return unexpected(ReceiveError::Empty);
    return take(lock);
  }

  template <class Rep, class Period>
  Result<T, ReceiveError> receive_for(std::chrono::duration<Rep, Period> timeout) {
    if (!state_) return unexpected(ReceiveError::Disconnected);
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->ready.wait_for(lock, timeout,
                                [&] { return !state_->queue.empty() || state_->senders == 0; })) {
      return unexpected(ReceiveError::Timeout);
    }
    return take(lock);
  }

  explicit operator bool() const { return state_ != nullptr; }

 private:
  template <class U>
  friend Channel<U> make_channel();

  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  Result<T, ReceiveError> take(std::unique_lock<std::mutex>& lock) {
    if (state_->queue.empty()) return unexpected(ReceiveError::Disconnected);
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    lock.unlock();
    return Result<T, ReceiveError>(std::move(value));
  }

  void close() {
    if (!state_) return;
    std::deque<T> leftover;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->receiver_alive = false;
      leftover.swap(state_->queue);
    }
    state_.reset();
    // `leftover` is destroyed here, outside the lock: a value's destructor may use the channel.
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;
};

template <class T>
Channel<T> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return Channel<T>{Sender<T>(state), Receiver<T>(std::move(state))};
}

}  // namespace varlo::support
