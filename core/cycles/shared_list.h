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
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace velkor::cycles {

namespace detail {

// The items behind lists, with the count of lists (and arenas) that hold
// them; a list is one pointer to this, not a shared_ptr's two.
template <typename T>
struct ListBlock {
  std::atomic<std::size_t> holders{1};
  std::vector<T> items;
  std::shared_ptr<const std::vector<T>> outside;  // items kept by a shared_ptr instead
  const T* data() const { return outside ? outside->data() : items.data(); }
};

}  // namespace detail

template <typename T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = const T*;

  SharedList() = default;
  SharedList(std::vector<T> items) {
    if (items.empty()) return;
    size_ = static_cast<std::uint32_t>(items.size());
    block_ = new detail::ListBlock<T>;
    block_->items = std::move(items);
  }
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  // Items [begin, begin + size) of `block`; the block may grow later as long
  // as it never moves those items (it stays within its reserved room).
  SharedList(std::shared_ptr<const std::vector<T>> block, std::size_t begin, std::size_t size)
      : begin_(static_cast<std::uint32_t>(begin)), size_(static_cast<std::uint32_t>(size)) {
    if (size == 0) return;
    block_ = new detail::ListBlock<T>;
    block_->outside = std::move(block);
  }
  SharedList(const SharedList& other) : block_(other.block_), begin_(other.begin_), size_(other.size_) { hold(); }
  SharedList(SharedList&& other) noexcept : block_(other.block_), begin_(other.begin_), size_(other.size_) {
    other.block_ = nullptr;
    other.begin_ = other.size_ = 0;
  }
  SharedList& operator=(const SharedList& other) {
    if (this != &other) {
      other.hold();
      release();
      block_ = other.block_;
      begin_ = other.begin_;
      size_ = other.size_;
    }
    return *this;
  }
  SharedList& operator=(SharedList&& other) noexcept {
    if (this != &other) {
      release();
      block_ = other.block_;
      begin_ = other.begin_;
      size_ = other.size_;
      other.block_ = nullptr;
      other.begin_ = other.size_ = 0;
    }
    return *this;
  }
  ~SharedList() { release(); }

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
  template <typename>
  friend class ListArena;

  // A slice of an arena's block, which the new list holds too.
  SharedList(detail::ListBlock<T>* block, std::size_t begin, std::size_t size)
      : block_(block), begin_(static_cast<std::uint32_t>(begin)), size_(static_cast<std::uint32_t>(size)) {
    hold();
  }

  void hold() const {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
  }

  detail::ListBlock<T>* block_ = nullptr;
  std::uint32_t begin_ = 0;
  std::uint32_t size_ = 0;
};

// Lists written one after another into blocks of reserved room, so that
// many small lists share a few allocations; a block never moves its items.
template <typename T>
class ListArena {
 public:
  static constexpr std::size_t kBlock = 4096;

  ListArena() = default;
  ListArena(const ListArena&) = delete;
  ListArena& operator=(const ListArena&) = delete;
  ~ListArena() { let_go(); }

  // A list of `count` items, which fill(std::vector<T>&) appends.
  template <typename Fill>
  SharedList<T> add(std::size_t count, Fill fill) {
    if (count == 0) return {};
    if (!block_ || block_->items.size() + count > block_->items.capacity()) {
      let_go();
      block_ = new detail::ListBlock<T>;
      block_->items.reserve(std::max(kBlock, count));
    }
    const std::size_t begin = block_->items.size();
    fill(block_->items);
    return SharedList<T>(block_, begin, block_->items.size() - begin);
  }

 private:
  void let_go() {
    if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
  }

  detail::ListBlock<T>* block_ = nullptr;
};

}  // namespace velkor::cycles
