// BlockQueue: items in order, kept in blocks of a fixed number each. Items are added at the back
// and taken from the front, and a block's memory goes back as soon as its last item is taken. The
// loader keeps its chord records here: a record is written once, where it stays, and the build
// compiles it there (std::deque would give each record of this size a block of its own).
#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace config {

template <typename T, std::size_t kBlock = 64>
class BlockQueue {
 public:
  template <bool kConst>
  class Iterator {
   public:
    using Queue = std::conditional_t<kConst, const BlockQueue, BlockQueue>;
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<kConst, const T&, T&>;
    using pointer = std::conditional_t<kConst, const T*, T*>;

    Iterator() = default;
    Iterator(Queue* queue, std::size_t index) : queue_(queue), index_(index) {}
    reference operator*() const { return (*queue_)[index_]; }
    pointer operator->() const { return &(*queue_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++index_;
      return was;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    Queue* queue_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  BlockQueue() = default;
  BlockQueue(const BlockQueue&) = default;
  BlockQueue& operator=(const BlockQueue&) = default;
  BlockQueue(BlockQueue&& other) noexcept
      : blocks_(std::move(other.blocks_)), taken_(std::exchange(other.taken_, 0)), size_(std::exchange(other.size_, 0)) {}
  BlockQueue& operator=(BlockQueue&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    taken_ = std::exchange(other.taken_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~BlockQueue() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Every block but the last is full, counting the items already taken from the first.
  T& operator[](std::size_t index) {
    std::size_t at = taken_ + index;
    return blocks_[at / kBlock][at % kBlock];
  }
  const T& operator[](std::size_t index) const {
    std::size_t at = taken_ + index;
    return blocks_[at / kBlock][at % kBlock];
  }
  T& front() { return (*this)[0]; }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (blocks_.empty() || blocks_.back().size() == kBlock) blocks_.emplace_back().reserve(kBlock);
    ++size_;
    return blocks_.back().emplace_back(std::forward<Args>(args)...);
  }

  // The front item is given up; it is destroyed with the rest of its block.
  void pop_front() {
    --size_;
    if (++taken_ == kBlock || size_ == 0) {
      blocks_.pop_front();
      taken_ = 0;
    }
  }

  // Keeps the first `count` items.
  void truncate(std::size_t count) {
    while (size_ > count) {
      blocks_.back().pop_back();
      if (blocks_.back().empty()) blocks_.pop_back();
      --size_;
    }
    if (size_ == 0) {
      blocks_.clear();
      taken_ = 0;
    }
  }

  // Removes the items `drop` picks, keeping the others in order, in one pass.
  template <typename Pred>
  void erase_if(Pred drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      if (drop(std::as_const((*this)[i]))) continue;
      if (kept != i) (*this)[kept] = std::move((*this)[i]);
      ++kept;
    }
    truncate(kept);
  }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::deque<std::vector<T>> blocks_;  // each with room for kBlock items
  std::size_t taken_ = 0;              // items already taken from the first block
  std::size_t size_ = 0;
};

}  // namespace config
