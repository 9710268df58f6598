// An append-mostly list kept in blocks of a few thousand elements: it grows
// without moving what it holds (a list of a million records never needs twice
// its size while it grows) and with one allocation per block rather than one
// per handful of elements.
//
// Not locked; one thread at a time. Copies are independent.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace orvane {

template <typename T, size_t kBlock = 4096>
class BlockList {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t index) { return blocks_[index / kBlock][index % kBlock]; }
  const T& operator[](size_t index) const { return blocks_[index / kBlock][index % kBlock]; }

  void push_back(const T& value) {
    if (size_ == blocks_.size() * kBlock) blocks_.emplace_back().reserve(kBlock);
    blocks_.back().push_back(value);
    ++size_;
  }
  // Removes the element at index (0..size-1); those after it move up one.
  void erase(size_t index) {
    for (size_t i = index; i + 1 < size_; ++i) (*this)[i] = std::move((*this)[i + 1]);
    blocks_.back().pop_back();
    if (blocks_.back().empty()) blocks_.pop_back();
    --size_;
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  // Each block is reserved whole when it is made, so it never reallocates.
  std::vector<std::vector<T>> blocks_;
  size_t size_ = 0;
};

}  // namespace orvane
