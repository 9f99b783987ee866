// The outgoing side of one broker connection. Any thread may queue a message; a thread allowed to
// write finds the socket idle and writes at once without blocking (no hand-off on the key path),
// and the connection's writer thread finishes whatever the socket could not take. Messages keep
// the order they were queued in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace desktop::broker {

class Outbox {
 public:
  // `limit` bounds the bytes waiting; what happens past it is the caller's `put` outcome.
  Outbox(int fd, std::size_t limit);
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  enum class Put { Queued, Closed, Full };
  // Queues one message's frames. `write_here` lets the calling thread write them itself when the
  // socket is idle (never blocking); a reader thread passes false and leaves it to the writer.
  Put put(std::string frames, bool write_here);
  // Waits while the queue is past its limit (a sender that may block); false once closed.
  bool wait_for_room();
  // Stops writing; queued messages are dropped and the writer thread ends.
  void close();
  bool closed();

  // The writer thread's body (named qm-desk-write); runs until close().
  void run_writer();

 private:
  // Writes from the front of the queue while the lock is not held; `block` for the writer thread.
  void drain(std::unique_lock<std::mutex>& lock, bool block);

  int fd_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  std::size_t front_sent_ = 0;  // bytes of the front message already written
  std::size_t bytes_ = 0;
  bool writing_ = false;
  int waiting_for_room_ = 0;
  bool closed_ = false;
};

}  // namespace desktop::broker
