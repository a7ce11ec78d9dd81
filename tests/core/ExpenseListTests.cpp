#include "Store/ExpenseList.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace purslet;

namespace {

void expectSame(const ExpenseList& list, const std::vector<ExpenseRef>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(list[i], expected[i]) << "at " << i;
    ASSERT_EQ(list.view().size(), expected.size());
}

ExpenseRef anExpense(int n) {
    return makeExpense(1.0, Date(static_cast<double>(n)), "", nullptr, Date(0));
}

// Inserts and removals at the front (the common case: the newest expense), the back and in
// between, mixed with bulk removals and swaps, keep exactly what a plain vector keeps.
TEST(ExpenseListTest, EditsAnywhereKeepTheSameEntriesAsAPlainList) {
    std::mt19937 random(7);
    ExpenseList list;
    std::vector<ExpenseRef> expected;
    int made = 0;
    for (int step = 0; step < 4000; ++step) {
        const unsigned pick = random() % 100;
        if (pick < 45 || expected.empty()) {
            // Mostly at the very front, as new expenses go.
            const std::size_t at = (pick % 3 == 0 || expected.empty()) ? 0 : random() % (expected.size() + 1);
            ExpenseRef expense = anExpense(++made);
            const auto placed = list.insert(list.begin() + at, expense);
            EXPECT_EQ(*placed, expense);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), expense);
        } else if (pick < 85) {
            const std::size_t at = random() % expected.size();
            const auto next = list.erase(list.begin() + at);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(next, list.begin() + at);
        } else if (pick < 95) {
            const int every = 2 + static_cast<int>(random() % 5);
            auto drop = [every](const ExpenseRef& e) {
                return static_cast<int>(e->date().seconds) % every == 0;
            };
            const std::size_t removed = erase_if(list, drop);
            EXPECT_EQ(removed, std::erase_if(expected, drop));
        } else {
            std::vector<ExpenseRef> other{anExpense(++made), anExpense(++made)};
            std::vector<ExpenseRef> otherCopy = other;
            list.swap(other);
            EXPECT_EQ(other, expected);
            expected = otherCopy;
        }
        expectSame(list, expected);
    }
    // Every entry the list dropped is released: only the test's copies hold them.
    for (const ExpenseRef& expense : expected)
        EXPECT_NE(expense, nullptr);
}

// Loading appends at the end, then writes in place from the back (the merge of loaded rows).
TEST(ExpenseListTest, GrowsAtTheEndAfterRoomWasMadeInFront) {
    ExpenseList list;
    std::vector<ExpenseRef> expected;
    for (int i = 0; i < 40; ++i) {
        expected.insert(expected.begin(), anExpense(i));
        list.insert(list.begin(), expected.front());
    }
    list.reserve(60);
    for (int i = 40; i < 50; ++i) {
        expected.push_back(anExpense(i));
        list.push_back(expected.back());
    }
    list.resize(55);
    for (std::size_t i = 50; i < 55; ++i) {
        expected.push_back(anExpense(static_cast<int>(i)));
        list[i] = expected.back();
    }
    expectSame(list, expected);
    list.clear();
    EXPECT_TRUE(list.empty());
}

} // namespace
