// Memory tables: an ordered list of entries numbered from 1 (the lists' page buffers, the forms'
// record copies, the viewer's page cache).
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace kestrand {

template <class T>
class MemoryTable {
 public:
  // Adds `entry` so that it becomes entry `pos` (1-based; past the end appends).
  void Add(const T& entry, size_t pos) {
    if (pos < 1 || pos > entries_.size()) {
      entries_.push_back(entry);
    } else {
      entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos - 1), entry);
    }
  }
  void Append(const T& entry) { entries_.push_back(entry); }
  // REQUIRES: 1 <= n <= Count().
  T& Get(size_t n) {
    assert(n >= 1 && n <= entries_.size());
    return entries_[n - 1];
  }
  const T& Get(size_t n) const {
    assert(n >= 1 && n <= entries_.size());
    return entries_[n - 1];
  }
  void Put(size_t n, const T& entry) { Get(n) = entry; }
  void Delete(size_t n) {
    assert(n >= 1 && n <= entries_.size());
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(n - 1));
  }
  size_t Count() const { return entries_.size(); }
  void Free() { entries_.clear(); }

 private:
  std::vector<T> entries_;
};

}  // namespace kestrand
