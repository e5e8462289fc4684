#pragma once
// An atomic value that a plain record can copy and move with the rest of its fields. A
// copy is a load, then a store: no atomic operation on the pair, so a record is copied
// only while no other thread writes the value.

#include <atomic>

template <class T>
struct copyable_atomic : std::atomic<T> {
  using std::atomic<T>::operator=;

  copyable_atomic(T value = T()) noexcept : std::atomic<T>(value) {}
  copyable_atomic(const copyable_atomic& other) noexcept : std::atomic<T>(other.load()) {}
  copyable_atomic& operator=(const copyable_atomic& other) noexcept {
    this->store(other.load());
    return *this;
  }
};
