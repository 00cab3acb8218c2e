#pragma once
// An immutable list shared between the records that show it.
//
// One reference list can sit behind a module edge, the deep edges of every
// snarvel that holds that edge, the loop edges of several enumerated loops
// and a cut suggestion. Copying a SharedList copies one pointer; the items
// themselves are written once and never change afterwards, so sharing is
// safe across records (and threads) without locks.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace velkor::cycles {

template <typename T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  SharedList() = default;
  SharedList(std::vector<T> items)
      : items_(items.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(items))) {}
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

  const std::vector<T>& items() const {
    static const std::vector<T> kEmpty;
    return items_ ? *items_ : kEmpty;
  }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const T& operator[](std::size_t i) const { return items()[i]; }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }

  // Lists compare by their items, never by identity.
  bool operator==(const SharedList& other) const { return items() == other.items(); }

 private:
  std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace velkor::cycles
