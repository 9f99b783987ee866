// BlockQueue: items in order, kept in blocks of a fixed number each. Items are added at the back
// and taken from the front: a taken item is destroyed at once, while it is still in the cache, and
// a block's memory goes back with its last item. The loader keeps its chord records here: a record
// is written once, where it stays, and the build compiles it there (std::deque would give each
// record of this size a block of its own).
#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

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
  BlockQueue(const BlockQueue& other) {
    for (const T& item : other) emplace_back(item);
  }
  BlockQueue& operator=(const BlockQueue& other) {
    if (this != &other) *this = BlockQueue(other);
    return *this;
  }
  BlockQueue(BlockQueue&& other) noexcept
      : blocks_(std::move(other.blocks_)), taken_(std::exchange(other.taken_, 0)), size_(std::exchange(other.size_, 0)) {
    other.blocks_.clear();
  }
  BlockQueue& operator=(BlockQueue&& other) noexcept {
    if (this != &other) {
      truncate(0);
      blocks_ = std::move(other.blocks_);
      other.blocks_.clear();
      taken_ = std::exchange(other.taken_, 0);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~BlockQueue() { truncate(0); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](std::size_t index) { return *slot(taken_ + index); }
  const T& operator[](std::size_t index) const { return *slot(taken_ + index); }
  T& front() { return (*this)[0]; }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    std::size_t at = taken_ + size_;
    if (at / kBlock == blocks_.size()) blocks_.push_back(std::unique_ptr<Block>(new Block));
    T* item = std::construct_at(slot(at), std::forward<Args>(args)...);
    ++size_;
    return *item;
  }

  void pop_front() {
    std::destroy_at(slot(taken_));
    --size_;
    if (++taken_ == kBlock) {
      blocks_.pop_front();
      taken_ = 0;
    }
    if (size_ == 0) clear_blocks();
  }

  // Keeps the first `count` items.
  void truncate(std::size_t count) {
    while (size_ > count) {
      --size_;
      std::size_t at = taken_ + size_;
      std::destroy_at(slot(at));
      if (at % kBlock == 0) blocks_.pop_back();
    }
    if (size_ == 0) clear_blocks();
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
  // Room for kBlock items, made and destroyed one by one.
  struct Block {
    alignas(T) unsigned char bytes[sizeof(T) * kBlock];
  };

  // Every block but the last is full, counting the items already taken from the first.
  T* slot(std::size_t at) const {
    return std::launder(reinterpret_cast<T*>(blocks_[at / kBlock]->bytes) + at % kBlock);
  }
  void clear_blocks() {
    blocks_.clear();
    taken_ = 0;
  }

  std::deque<std::unique_ptr<Block>> blocks_;
  std::size_t taken_ = 0;  // items already taken from the first block
  std::size_t size_ = 0;
};

}  // namespace config
