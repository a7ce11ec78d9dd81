#include "Store/ExpenseList.h"

#include <algorithm>
#include <iterator>

namespace purslet {

ExpenseList::iterator ExpenseList::insert(const_iterator at, ExpenseRef&& expense) {
    const auto index = static_cast<std::size_t>(at - begin());
    if (index >= size() / 2) {
        m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(m_front + index), std::move(expense));
        return begin() + index;
    }
    if (m_front == 0) {
        // Room for a sixteenth of the list at once: moving the list once per that many inserts
        // keeps an insert at the front constant-time on average, for half a byte per entry.
        const std::size_t room = std::max<std::size_t>(16, size() / 16);
        m_slots.insert(m_slots.begin(), room, ExpenseRef());
        m_front = room;
    }
    // Shift the entries before `at` one slot into the room.
    const iterator first = begin();
    std::move(first, first + index, first - 1);
    --m_front;
    first[static_cast<std::ptrdiff_t>(index) - 1] = std::move(expense);
    return begin() + index;
}

ExpenseList::iterator ExpenseList::erase(const_iterator at) {
    const auto index = static_cast<std::size_t>(at - begin());
    if (index >= size() / 2) {
        m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(m_front + index));
        return begin() + index;
    }
    const iterator first = begin();
    std::move_backward(first, first + index, first + index + 1);
    first->reset();
    ++m_front;
    return begin() + index;
}

void ExpenseList::reserveWithRoom(std::size_t count) {
    // A sixty-fourth of the list at each end: an eighth of a byte per entry each.
    const std::size_t room = std::max<std::size_t>(16, count / 64);
    m_slots.clear();
    m_slots.reserve(room + count + room);
    m_slots.resize(room);
    m_front = room;
}

void ExpenseList::moveInto(std::vector<ExpenseRef>& larger) {
    larger.clear();
    larger.insert(larger.end(), std::make_move_iterator(begin()), std::make_move_iterator(end()));
    m_slots.swap(larger);
    m_front = 0;
}

void ExpenseList::swap(std::vector<ExpenseRef>& entries) {
    m_slots.erase(m_slots.begin(), m_slots.begin() + static_cast<std::ptrdiff_t>(m_front));
    m_front = 0;
    m_slots.swap(entries);
}

} // namespace purslet
