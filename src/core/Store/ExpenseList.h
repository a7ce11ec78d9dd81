#pragma once

#include "Models/Expense.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

namespace purslet {

// The context's expenses in list order (newest first), in one array with room kept in front of
// the first entry: an insert or a removal moves the shorter side of the list, so a new expense,
// which is almost always the newest, costs no move of the rest however long the list is. A
// merge of many goes the same way: records newer than the listed ones go into the room in front,
// older ones after the last, and neither moves the list.
class ExpenseList {
  public:
    using value_type = ExpenseRef;
    using iterator = ExpenseRef*;
    using const_iterator = const ExpenseRef*;

    [[nodiscard]] iterator begin() noexcept { return m_slots.data() + m_front; }
    [[nodiscard]] iterator end() noexcept { return m_slots.data() + m_slots.size(); }
    [[nodiscard]] const_iterator begin() const noexcept { return m_slots.data() + m_front; }
    [[nodiscard]] const_iterator end() const noexcept { return m_slots.data() + m_slots.size(); }
    [[nodiscard]] std::span<const ExpenseRef> view() const noexcept { return {begin(), end()}; }
    [[nodiscard]] std::size_t size() const noexcept { return m_slots.size() - m_front; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    // Entries the array holds before it must grow.
    [[nodiscard]] std::size_t capacity() const noexcept { return m_slots.capacity() - m_front; }
    ExpenseRef& operator[](std::size_t index) noexcept { return m_slots[m_front + index]; }
    const ExpenseRef& operator[](std::size_t index) const noexcept { return m_slots[m_front + index]; }

    void reserve(std::size_t count) { m_slots.reserve(m_front + count); }
    // For an empty list about to take `count` entries: room for them and a little more at each
    // end, so the first expenses inserted after loading a large store (mostly the newest, at the
    // front) neither move the list nor make it grow.
    void reserveWithRoom(std::size_t count);
    void push_back(ExpenseRef expense) { m_slots.push_back(std::move(expense)); }
    // Grows or shrinks at the end (new entries are null).
    void resize(std::size_t count) { m_slots.resize(m_front + count); }
    void clear() noexcept {
        m_slots.clear();
        m_front = 0;
    }

    // Inserts before `at`; returns where the expense now is. Taken by reference, like
    // std::vector's, so `insert(find(list, e), std::move(e))` finds before it moves.
    iterator insert(const_iterator at, ExpenseRef&& expense);
    iterator insert(const_iterator at, const ExpenseRef& expense) { return insert(at, ExpenseRef(expense)); }
    // Removes the entry at `at`; returns where the entry after it now is.
    iterator erase(const_iterator at);
    // Removes every entry the predicate holds for, keeping the order of the others.
    template <class Predicate> friend std::size_t erase_if(ExpenseList& list, Predicate predicate) {
        const auto kept = std::remove_if(list.begin(), list.end(), predicate);
        const auto removed = static_cast<std::size_t>(list.end() - kept);
        list.m_slots.erase(list.m_slots.end() - static_cast<std::ptrdiff_t>(removed), list.m_slots.end());
        return removed;
    }
    // Merges `incoming` (in list order, its handles moved out) into the list. Equal records keep
    // the listed one first. Only the entries on the cheaper side of where the incoming records
    // go move: those newer than the oldest of them, into the room in front when it has room for
    // them all, or else those older than the newest of them, towards the end.
    void merge(std::span<ExpenseRef> incoming);
    // Entries the list takes in front, or after its last, before it must move.
    [[nodiscard]] std::size_t roomInFront() const noexcept { return m_front; }
    [[nodiscard]] std::size_t roomAtEnd() const noexcept { return m_slots.capacity() - m_slots.size(); }
    // Makes room for at least `front` entries in front and `back` after the last, in one move of
    // the list at most: within the array when it is large enough, else into `spare` when that
    // has room for everything (empty, its pages touched already, it is left with the old array),
    // else into a new array.
    void makeRoom(std::size_t front, std::size_t back, std::vector<ExpenseRef>& spare);
    // Exchanges the entries with those of `entries`.
    void swap(std::vector<ExpenseRef>& entries);

  private:
    std::vector<ExpenseRef> m_slots; // [0, m_front) is the room, null handles
    std::size_t m_front = 0;
};

} // namespace purslet
