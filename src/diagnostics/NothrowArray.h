// NothrowArray: the diagnostics' working arrays, whose room comes from the
// nothrow allocation functions, as the table's buckets do.
//
// A failure to get room is an answer (false), never an exception, so that a
// diagnostic can give E_OUTOFMEMORY and keep nothing. Elements are plain
// values (trivially copyable, default constructible); growing copies them.
// The element types are the diagnostics' own, so that no instantiation of a
// standard template leaves the library.
//
// Ownership: the array owns its room and frees it.
//
// Thread rules: one thread.
#ifndef NothrowArray_h
#define NothrowArray_h

#include <cstddef>
#include <new>
#include <type_traits>

namespace qelpdmtos {

template <class T>
class NothrowArray {
  static_assert(std::is_trivially_copyable<T>::value, "elements are plain values");

 public:
  NothrowArray() = default;
  ~NothrowArray() { delete[] items_; }
  NothrowArray(const NothrowArray&) = delete;
  NothrowArray& operator=(const NothrowArray&) = delete;

  // Effects: iCount elements, each iValue; false (and the array as it was)
  // when the room cannot be had.
  bool Assign(std::size_t iCount, const T& iValue) {
    if (!Reserve(iCount)) return false;
    for (std::size_t i = 0; i < iCount; ++i) items_[i] = iValue;
    size_ = iCount;
    return true;
  }
  // Effects: iValue appended; false (and the array as it was) when the room
  // cannot be had. Complexity: amortised O(1).
  bool Push(const T& iValue) {
    if (size_ == room_ && !Reserve(room_ ? 2 * room_ : 16)) return false;
    items_[size_++] = iValue;
    return true;
  }
  // Effects: no elements; the room is kept.
  void Clear() { size_ = 0; }

  std::size_t Size() const { return size_; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }
  T& operator[](std::size_t iIndex) { return items_[iIndex]; }
  const T& operator[](std::size_t iIndex) const { return items_[iIndex]; }

 private:
  bool Reserve(std::size_t iRoom) {
    if (iRoom <= room_) return true;
    T* items = new (std::nothrow) T[iRoom];
    if (!items) return false;
    for (std::size_t i = 0; i < size_; ++i) items[i] = items_[i];
    delete[] items_;
    items_ = items;
    room_ = iRoom;
    return true;
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
};

}  // namespace qelpdmtos

#endif
