#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace teochew {

// An array of an index: built here in a vector, or lying in memory that someone else owns and
// keeps for as long as the array is used (a compiled dictionary mapped from its file), where it
// is only read. Reading costs the same either way: a pointer and a size.
template <class T>
class IndexArray {
 public:
  IndexArray() = default;
  IndexArray(std::size_t count, const T& value) : own_(count, value) { Sync(); }
  IndexArray(const IndexArray& other) : own_(other.own_), data_(other.data_), size_(other.size_), viewed_(other.viewed_) {
    if (!viewed_) Sync();
  }
  IndexArray(IndexArray&& other) noexcept
      : own_(std::move(other.own_)), data_(other.data_), size_(other.size_), viewed_(other.viewed_) {
    if (!viewed_) Sync();
    other.own_.clear();
    other.Sync();
  }
  IndexArray& operator=(IndexArray other) noexcept {
    own_.swap(other.own_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(viewed_, other.viewed_);
    if (!viewed_) Sync();
    return *this;
  }

  // Reads `count` elements at `data` from now on, without copying them.
  static IndexArray View(const T* data, std::size_t count) {
    IndexArray a;
    a.data_ = data;
    a.size_ = count;
    a.viewed_ = true;
    return a;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // Building, on an array of its own: an array that was a view becomes a copy first.
  T& operator[](std::size_t i) { return Own()[i]; }
  T* data() { return Own().data(); }
  void assign(std::size_t count, const T& value) {
    Own().assign(count, value);
    Sync();
  }
  void resize(std::size_t count, const T& value = T()) {
    Own().resize(count, value);
    Sync();
  }
  void push_back(const T& value) {
    Own().push_back(value);
    Sync();
  }
  template <class It>
  void append(It first, It last) {
    Own().insert(own_.end(), first, last);
    Sync();
  }
  // The vector itself, for reserving; Sync() after changing it.
  std::vector<T>& Vector() { return Own(); }
  void Sync() {
    data_ = own_.data();
    size_ = own_.size();
  }

 private:
  std::vector<T>& Own() {
    if (viewed_) {
      own_.assign(data_, data_ + size_);
      viewed_ = false;
      Sync();
    }
    return own_;
  }

  std::vector<T> own_;
  const T* data_ = nullptr;
  std::size_t size_ = 0;
  bool viewed_ = false;
};

}  // namespace teochew
