// A shared table of records that tells its readers when it was written: every
// way of writing it moves a stamp, so a copy taken at one stamp is current
// as long as the stamp has not moved. Reading through the const interface
// leaves the stamp alone; whatever writes (the assignments, the container
// operations, the non-const element access and Edit()) moves it first, so no
// writer can change a record without the copies hearing of it. Several
// tables may share one stamp. Guarded like the table it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The fields a writer may set without moving the stamp (SetUnstamped): only
// what no copy taken by the stamp reads. None unless declared.
template <auto Field>
inline constexpr bool kUnstampedField = false;

template <class T>
class StampedTable {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  explicit StampedTable(std::uint64_t& stamp) : stamp_(&stamp) {}
  StampedTable(const StampedTable&) = delete;

  // --- reading: the stamp stays
  const std::vector<T>& Read() const { return rows_; }
  operator const std::vector<T>&() const { return rows_; }  // NOLINT: reads pass as the plain table
  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const T& operator[](std::size_t i) const { return rows_[i]; }
  const T& front() const { return rows_.front(); }
  const T& back() const { return rows_.back(); }
  const T* data() const { return rows_.data(); }
  friend bool operator==(const StampedTable& a, const std::vector<T>& b) { return a.rows_ == b; }

  // --- writing: the stamp moves
  std::vector<T>& Edit() {
    ++*stamp_;
    return rows_;
  }
  StampedTable& operator=(const StampedTable& other) {
    Edit() = other.rows_;
    return *this;
  }
  StampedTable& operator=(std::vector<T> rows) {
    Edit() = std::move(rows);
    return *this;
  }
  T& operator[](std::size_t i) { return Edit()[i]; }
  T& front() { return Edit().front(); }
  T& back() { return Edit().back(); }
  void clear() { Edit().clear(); }
  void push_back(T row) { Edit().push_back(std::move(row)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return Edit().emplace_back(std::forward<Args>(args)...);
  }
  const_iterator erase(const_iterator at) { return Edit().erase(at); }
  const_iterator erase(const_iterator first, const_iterator last) { return Edit().erase(first, last); }
  template <class It>
  void insert(const_iterator at, It first, It last) {
    Edit().insert(at, first, last);
  }
  void insert(const_iterator at, T row) { Edit().insert(at, std::move(row)); }

  template <auto Field, class V>
  void SetUnstamped(std::size_t i, V value) {
    static_assert(kUnstampedField<Field>, "this field moves the stamp: write it through Edit()");
    rows_[i].*Field = std::move(value);
  }

  std::uint64_t Stamp() const { return *stamp_; }

 private:
  std::uint64_t* stamp_;
  std::vector<T> rows_;
};
