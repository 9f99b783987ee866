#include "desktop/broker/outbox.h"

#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>

namespace desktop::broker {

Outbox::Outbox(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}

Outbox::Put Outbox::put(std::string frames, bool write_here) {
  std::unique_lock lock(mutex_);
  if (closed_) return Put::Closed;
  if (bytes_ + frames.size() > limit_ && bytes_ > 0) return Put::Full;
  bytes_ += frames.size();
  queue_.push_back(std::move(frames));
  if (writing_) return Put::Queued;  // the thread writing now takes it along
  if (!write_here) {
    cv_.notify_all();
    return Put::Queued;
  }
  drain(lock, false);
  return closed_ ? Put::Closed : Put::Queued;
}

void Outbox::drain(std::unique_lock<std::mutex>& lock, bool block) {
  writing_ = true;
  while (!queue_.empty() && !closed_) {
    const std::string& front = queue_.front();
    const char* data = front.data() + front_sent_;
    std::size_t size = front.size() - front_sent_;
    lock.unlock();
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | (block ? 0 : MSG_DONTWAIT));
    int error = errno;
    lock.lock();
    if (closed_) break;
    if (n < 0 && error == EINTR) continue;
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK) && !block) break;  // the writer thread goes on
    if (n <= 0) {
      closed_ = true;  // the peer is gone: the reader side finds out and ends the connection
      break;
    }
    front_sent_ += static_cast<std::size_t>(n);
    if (front_sent_ == queue_.front().size()) {
      bytes_ -= queue_.front().size();
      queue_.pop_front();
      front_sent_ = 0;
    }
  }
  writing_ = false;
  if (closed_) {
    queue_.clear();
    bytes_ = 0;
  }
  // Only a writer left with work, or a sender waiting for room, needs waking: on the key path the
  // queue is empty again and nobody does.
  if (!queue_.empty() || closed_ || waiting_for_room_ > 0) cv_.notify_all();
}

bool Outbox::wait_for_room() {
  std::unique_lock lock(mutex_);
  ++waiting_for_room_;
  cv_.wait(lock, [&] { return closed_ || bytes_ <= limit_; });
  --waiting_for_room_;
  return !closed_;
}

void Outbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (!writing_) {  // else the writing thread drops the queue once its send returns
    queue_.clear();
    bytes_ = 0;
  }
  cv_.notify_all();
}

bool Outbox::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void Outbox::run_writer() {
  pthread_setname_np(pthread_self(), "qm-desk-write");
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return closed_ || (!queue_.empty() && !writing_); });
    if (closed_) return;
    drain(lock, true);
  }
}

}  // namespace desktop::broker
