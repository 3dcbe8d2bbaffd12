// Keys fixed when a map is installed (a bar's or a line's key(ICAO, id)),
// each at a dense slot, and the tables that keep one value per slot: the
// engine reads and writes them by slot; whoever holds only a key (the logs,
// the posts, the scope) finds a value by it. The keys are shared by every
// table made over them and never change; a new map brings new keys, and a
// table moves to them with Rekey. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct SlotKeys {
  std::vector<std::string> keys;                         // by slot
  std::unordered_map<std::string, std::uint32_t> slots;  // key -> slot

  // The slot of `key`, or npos.
  static constexpr std::uint32_t npos = 0xFFFFFFFFu;
  std::uint32_t Find(const std::string& key) const {
    const auto found = slots.find(key);
    return found == slots.end() ? npos : found->second;
  }
  // The slot of `key`, made when new.
  std::uint32_t Add(const std::string& key) {
    const auto [it, made] = slots.emplace(key, static_cast<std::uint32_t>(keys.size()));
    if (made) keys.push_back(key);
    return it->second;
  }
};

// One value of T per slot of its keys, each held or not.
template <typename T>
class SlotTable {
 public:
  SlotTable() = default;
  explicit SlotTable(std::shared_ptr<const SlotKeys> keys) { Reset(std::move(keys)); }

  // Empty, over `keys`.
  void Reset(std::shared_ptr<const SlotKeys> keys) {
    keys_ = std::move(keys);
    const std::size_t n = keys_ ? keys_->keys.size() : 0;
    values_.assign(n, Cell{});
    held_.assign(n, 0);
    count_ = 0;
  }

  // Over `keys` from now on: each held value stays with its key; one whose
  // key is gone is handed to `gone` (when given) and dropped.
  template <typename Gone>
  void Rekey(std::shared_ptr<const SlotKeys> keys, Gone&& gone) {
    SlotTable moved(std::move(keys));
    for (std::uint32_t slot = 0; slot < values_.size(); ++slot) {
      if (!held_[slot]) continue;
      const std::uint32_t to = moved.keys_ ? moved.keys_->Find(keys_->keys[slot]) : SlotKeys::npos;
      if (to == SlotKeys::npos) {
        gone(keys_->keys[slot], values_[slot].value);
      } else {
        moved[to] = std::move(values_[slot].value);
      }
    }
    *this = std::move(moved);
  }
  void Rekey(std::shared_ptr<const SlotKeys> keys) {
    Rekey(std::move(keys), [](const std::string&, T&) {});
  }

  // ------------------------------------------------------------ by slot

  bool Has(std::uint32_t slot) const { return slot < held_.size() && held_[slot]; }
  // The slot's value, made (T{}) when it holds none.
  T& operator[](std::uint32_t slot) {
    if (!held_[slot]) {
      held_[slot] = 1;
      values_[slot].value = T{};
      ++count_;
    }
    return values_[slot].value;
  }
  T* Find(std::uint32_t slot) { return Has(slot) ? &values_[slot].value : nullptr; }
  const T* Find(std::uint32_t slot) const { return Has(slot) ? &values_[slot].value : nullptr; }
  // True when it held one.
  bool Erase(std::uint32_t slot) {
    if (!Has(slot)) return false;
    held_[slot] = 0;
    values_[slot].value = T{};
    --count_;
    return true;
  }
  // Erases every held slot for which `drop(slot, value)` holds.
  template <typename Drop>
  void EraseIf(Drop&& drop) {
    for (std::uint32_t slot = 0; slot < values_.size(); ++slot)
      if (held_[slot] && drop(slot, std::as_const(values_[slot].value))) Erase(slot);
  }

  // ------------------------------------------------------------ by key

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::size_t count(const std::string& key) const { return Find(key) ? 1 : 0; }
  const T* Find(const std::string& key) const { return keys_ ? Find(keys_->Find(key)) : nullptr; }
  const T& at(const std::string& key) const {
    const T* value = Find(key);
    if (!value) throw std::out_of_range("no value for " + key);
    return *value;
  }
  T& at(const std::string& key) { return const_cast<T&>(std::as_const(*this).at(key)); }

  // The held values in slot order, as (key, value).
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const std::string&, const T&>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    const_iterator(const SlotTable* table, std::uint32_t slot) : table_(table), slot_(slot) { Skip(); }
    value_type operator*() const { return {table_->keys_->keys[slot_], table_->values_[slot_].value}; }
    const_iterator& operator++() {
      ++slot_;
      Skip();
      return *this;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.slot_ == b.slot_; }

   private:
    void Skip() {
      while (slot_ < table_->held_.size() && !table_->held_[slot_]) ++slot_;
    }
    const SlotTable* table_;
    std::uint32_t slot_;
  };
  using iterator = const_iterator;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, static_cast<std::uint32_t>(held_.size())}; }

  // The same keys held with the same values, whatever their slots.
  friend bool operator==(const SlotTable& a, const SlotTable& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      const T* other = b.Find(key);
      if (!other || !(*other == value)) return false;
    }
    return true;
  }

 private:
  // A value in a cell of its own: a table of bool hands out a bool&.
  struct Cell {
    T value{};
  };
  std::shared_ptr<const SlotKeys> keys_;
  std::vector<Cell> values_;
  std::vector<char> held_;
  std::size_t count_ = 0;
};
