#include "Store/ExpenseList.h"

#include "Store/ListOrder.h"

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

void ExpenseList::merge(std::span<ExpenseRef> incoming) {
    const std::size_t count = incoming.size();
    if (count == 0)
        return;
    const ExpenseBefore before;
    const std::size_t listed = size();
    const iterator first = begin();
    // The entries before `newest` stay where they are in a merge from the back; those from
    // `oldest` on stay in a merge into the room in front.
    const auto newest =
        static_cast<std::size_t>(std::upper_bound(first, first + listed, incoming.front(), before) - first);
    const auto oldest = static_cast<std::size_t>(
        std::upper_bound(first + newest, first + listed, incoming.back(), before) - first);
    if (m_front >= count && oldest < listed - newest) {
        // Forwards into the room: the write position stays ahead of the entries still to read.
        iterator out = first - count;
        iterator next = first;
        const iterator until = first + oldest;
        for (ExpenseRef& record : incoming) {
            const iterator after = std::upper_bound(next, until, record, before);
            out = std::move(next, after, out);
            next = after;
            *out++ = std::move(record);
        }
        m_front -= count;
        return;
    }
    // Backwards from the end: the blocks of listed entries that go after an incoming record are
    // found by binary search and moved at once, without reading them.
    std::size_t stay = listed;
    std::size_t taken = count;
    resize(listed + count);
    const iterator start = begin();
    std::size_t write = listed + count;
    while (taken > 0) {
        const ExpenseRef& record = incoming[taken - 1];
        if (stay > newest && before(record, start[stay - 1])) {
            const auto after =
                static_cast<std::size_t>(std::upper_bound(start + newest, start + stay, record, before) - start);
            std::move_backward(start + after, start + stay, start + write);
            write -= stay - after;
            stay = after;
        }
        start[--write] = std::move(incoming[--taken]);
    }
}

void ExpenseList::makeRoom(std::size_t front, std::size_t back, std::vector<ExpenseRef>& spare) {
    if (m_front >= front && roomAtEnd() >= back)
        return;
    const std::size_t listed = size();
    const std::size_t total = front + listed + back;
    if (m_slots.capacity() >= total) {
        // One move within the array: the entries left behind are null handles.
        ExpenseRef* const data = m_slots.data();
        if (front > m_front) {
            m_slots.resize(front + listed);
            std::move_backward(data + m_front, data + m_front + listed, data + front + listed);
        } else {
            std::move(data + m_front, data + m_front + listed, data + front);
            m_slots.resize(front + listed);
        }
        m_front = front;
        return;
    }
    std::vector<ExpenseRef> fresh;
    std::vector<ExpenseRef>* into = &spare;
    if (spare.capacity() < total) {
        // A sixteenth more, so the expenses added next do not make the list move at once.
        fresh.reserve(total + std::max<std::size_t>(1024, total / 16));
        into = &fresh;
    }
    into->clear();
    into->resize(front);
    into->insert(into->end(), std::make_move_iterator(begin()), std::make_move_iterator(end()));
    m_slots.swap(*into);
    m_front = front;
}

void ExpenseList::swap(std::vector<ExpenseRef>& entries) {
    m_slots.erase(m_slots.begin(), m_slots.begin() + static_cast<std::ptrdiff_t>(m_front));
    m_front = 0;
    m_slots.swap(entries);
}

} // namespace purslet
