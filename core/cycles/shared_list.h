#pragma once
// An immutable list shared between the records that show it.
//
// One reference list can sit behind a module edge, the deep edges of every
// snarvel that holds that edge, the loop edges of several enumerated loops
// and a cut suggestion. Copying a SharedList copies one pointer; the items
// themselves are written once and never change afterwards, so sharing is
// safe across records (and threads) without locks. A list is a run of
// items in a block that it keeps alive: its own block, or a slice of a
// block that many small lists fill one after another (ListArena).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace velkor::cycles {

template <typename T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = const T*;

  SharedList() = default;
  SharedList(std::vector<T> items) {
    if (items.empty()) return;
    size_ = static_cast<std::uint32_t>(items.size());
    block_ = std::make_shared<const std::vector<T>>(std::move(items));
  }
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  // Items [begin, begin + size) of `block`; the block may grow later as long
  // as it never moves those items (it stays within its reserved room).
  SharedList(std::shared_ptr<const std::vector<T>> block, std::size_t begin, std::size_t size)
      : block_(size == 0 ? nullptr : std::move(block)), begin_(static_cast<std::uint32_t>(begin)),
        size_(static_cast<std::uint32_t>(size)) {}

  // A copy of the items.
  std::vector<T> items() const { return std::vector<T>(begin(), end()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* begin() const { return size_ == 0 ? nullptr : block_->data() + begin_; }
  const T* end() const { return begin() + size_; }
  const T& operator[](std::size_t i) const { return begin()[i]; }
  const T& front() const { return *begin(); }
  const T& back() const { return begin()[size_ - 1]; }

  // Lists compare by their items, never by identity.
  bool operator==(const SharedList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

 private:
  std::shared_ptr<const std::vector<T>> block_;
  std::uint32_t begin_ = 0;
  std::uint32_t size_ = 0;
};

// Lists written one after another into blocks of reserved room, so that
// many small lists share a few allocations; a block never moves its items.
template <typename T>
class ListArena {
 public:
  static constexpr std::size_t kBlock = 4096;

  // A list of `count` items, which fill(std::vector<T>&) appends.
  template <typename Fill>
  SharedList<T> add(std::size_t count, Fill fill) {
    if (count == 0) return {};
    if (!block_ || block_->size() + count > block_->capacity()) {
      block_ = std::make_shared<std::vector<T>>();
      block_->reserve(std::max(kBlock, count));
    }
    const std::size_t begin = block_->size();
    fill(*block_);
    return SharedList<T>(block_, begin, block_->size() - begin);
  }

 private:
  std::shared_ptr<std::vector<T>> block_;
};

}  // namespace velkor::cycles
