// Channels between threads: many senders, one receiver. `channel` is unbounded, `bounded` holds at
// most a fixed number of values (its `try_send` never waits, so a keyboard callback may use it),
// `oneshot` carries exactly one value. A receiver learns that every sender is gone, with nothing
// left to take, as the error "receiving on a closed channel"; a sender learns that the receiver is
// gone from the status of its send.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "core/sys/clock.h"

namespace sys {

inline constexpr const char* CLOSED_CHANNEL = "receiving on a closed channel";

enum class SendStatus {
  Sent,
  Full,    // bounded channel at capacity (try_send only)
  Closed,  // the receiver is gone; the value was dropped
};

// What a timed receive gives when nothing came in time.
enum class RecvTimeout { TimedOut, Closed };

namespace detail {

template <class T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable readable;
  std::condition_variable writable;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

// The sending end; copies are further senders of the same channel.
template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Sender(const Sender& other) : core_(other.core_) {
    if (core_) {
      std::lock_guard lock(core_->mutex);
      ++core_->senders;
    }
  }
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() { release(); }

  // Never waits on an unbounded channel; on a bounded one waits for room.
  SendStatus send(T value) {
    if (!core_) return SendStatus::Closed;
    std::unique_lock lock(core_->mutex);
    if (core_->capacity != 0) {
      core_->writable.wait(lock, [&] {
        return !core_->receiver_alive || core_->queue.size() < core_->capacity;
      });
    }
    if (!core_->receiver_alive) return SendStatus::Closed;
    core_->queue.push_back(std::move(value));
    lock.unlock();
    core_->readable.notify_one();
    return SendStatus::Sent;
  }

  // Never waits: a full bounded channel gives Full and drops the value.
  SendStatus try_send(T value) {
    if (!core_) return SendStatus::Closed;
    std::unique_lock lock(core_->mutex);
    if (!core_->receiver_alive) return SendStatus::Closed;
    if (core_->capacity != 0 && core_->queue.size() >= core_->capacity) return SendStatus::Full;
    core_->queue.push_back(std::move(value));
    lock.unlock();
    core_->readable.notify_one();
    return SendStatus::Sent;
  }

  // Like try_send, but the value may take up to `extra` places past a bounded channel's capacity:
  // room that values which must not be lost to a burst of others keep for themselves.
  SendStatus try_send_past(T value, std::size_t extra) {
    if (!core_) return SendStatus::Closed;
    std::unique_lock lock(core_->mutex);
    if (!core_->receiver_alive) return SendStatus::Closed;
    if (core_->capacity != 0 && core_->queue.size() >= core_->capacity + extra) return SendStatus::Full;
    core_->queue.push_back(std::move(value));
    lock.unlock();
    core_->readable.notify_one();
    return SendStatus::Sent;
  }

  explicit operator bool() const { return core_ != nullptr; }

 private:
  void release() {
    if (!core_) return;
    bool last = false;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    if (last) core_->readable.notify_all();
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// The receiving end; one per channel, movable, not copyable.
template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : core_(std::move(other.core_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Waits for the next value; values still queued are delivered after the last sender is gone.
  qm::Result<T> recv() {
    if (!core_) return qm::fail(CLOSED_CHANNEL);
    std::unique_lock lock(core_->mutex);
    core_->readable.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
    return take(lock);
  }

  // Like recv, but gives up after `timeout`.
  qm::Result<T, RecvTimeout> recv_timeout(std::chrono::nanoseconds timeout) {
    if (!core_) return qm::fail(RecvTimeout::Closed);
    std::unique_lock lock(core_->mutex);
    bool ready = core_->readable.wait_for(lock, timeout, [&] {
      return !core_->queue.empty() || core_->senders == 0;
    });
    if (!ready) return qm::fail(RecvTimeout::TimedOut);
    auto got = take(lock);
    if (!got) return qm::fail(RecvTimeout::Closed);
    return std::move(got).value();
  }

  // Like recv, but gives up once the clock (sys::clock(), which a test may advance) reaches
  // `deadline`.
  qm::Result<T, RecvTimeout> recv_until(Time deadline) {
    if (!core_) return qm::fail(RecvTimeout::Closed);
    std::unique_lock lock(core_->mutex);
    bool ready = clock().wait_until(core_->readable, lock, deadline, [&] {
      return !core_->queue.empty() || core_->senders == 0;
    });
    if (!ready) return qm::fail(RecvTimeout::TimedOut);
    auto got = take(lock);
    if (!got) return qm::fail(RecvTimeout::Closed);
    return std::move(got).value();
  }

  // The next value when one is waiting; never waits.
  std::optional<T> try_recv() {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    if (core_->queue.empty()) return std::nullopt;
    auto got = take(lock);
    return std::optional<T>(std::move(got).value());
  }

 private:
  qm::Result<T> take(std::unique_lock<std::mutex>& lock) {
    if (core_->queue.empty()) return qm::fail(CLOSED_CHANNEL);
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    bool bounded = core_->capacity != 0;
    lock.unlock();
    if (bounded) core_->writable.notify_one();
    return value;
  }

  void release() {
    if (!core_) return;
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      core_->queue.clear();
    }
    core_->writable.notify_all();
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {Sender<T>(core), Receiver<T>(core)};
}

// `capacity` of 0 is taken as 1: a bounded channel always holds something.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  core->capacity = capacity == 0 ? 1 : capacity;
  return {Sender<T>(core), Receiver<T>(core)};
}

// The sending end of a one-shot channel: `send` consumes it, so a value goes at most once.
template <class T>
class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(Sender<T> inner) : inner_(std::move(inner)) {}
  SendStatus send(T value) && {
    Sender<T> inner = std::move(inner_);
    return inner.try_send(std::move(value));
  }

 private:
  Sender<T> inner_;
};

template <class T>
using OneshotReceiver = Receiver<T>;

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto [tx, rx] = bounded<T>(1);
  return {OneshotSender<T>(std::move(tx)), std::move(rx)};
}

}  // namespace sys
