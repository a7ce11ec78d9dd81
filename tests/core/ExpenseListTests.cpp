#include "Store/ExpenseList.h"
#include "Store/ListOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

// A list reserved for a load takes what the load brings (appended, then resized for a merge) and
// then new entries at the front, the back and the middle without moving to another array or
// shifting its entries: each stays at the address it had.
TEST(ExpenseListTest, ALoadedListTakesItsFirstNewEntriesWhereItIs) {
    constexpr int kLoaded = 6400;
    ExpenseList list;
    list.reserveWithRoom(kLoaded);
    EXPECT_TRUE(list.empty());
    std::vector<ExpenseRef> expected;
    for (int i = 0; i < kLoaded / 2; ++i) {
        expected.push_back(anExpense(i));
        list.push_back(expected.back());
    }
    list.resize(kLoaded);
    for (int i = kLoaded / 2; i < kLoaded; ++i) {
        expected.push_back(anExpense(i));
        list[static_cast<std::size_t>(i)] = expected.back();
    }
    std::vector<const ExpenseRef*> places;
    for (const ExpenseRef& entry : list)
        places.push_back(&entry);

    const struct {
        const char* where;
        std::size_t at;
    } inserts[] = {
        {"newest", 0}, {"oldest", kLoaded + 1}, {"newest again", 0}, {"past the middle", kLoaded - 5}};
    for (const auto& insert : inserts) {
        ExpenseRef added = anExpense(-1);
        const std::size_t at = std::min(insert.at, expected.size());
        list.insert(list.begin() + at, added);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), added);
        expectSame(list, expected);
    }
    // Two went in front of every loaded entry; the one past the middle moved only those after it.
    for (std::size_t i = 0; i < kLoaded - 5; ++i)
        ASSERT_EQ(&list[i + 2], places[i]) << "loaded entry " << i << " moved";
}

// A merge gives what a plain merge of the two lists gives (a listed record before an equal
// incoming one), wherever the incoming dates fall and whatever room the list has on either side.
TEST(ExpenseListTest, MergesGiveThePlainMergeOnEitherSide) {
    struct Case {
        const char* name;
        int listedFrom, listedTo; // dates of the listed records, newest first: to..from
        int incomingFrom, incomingTo;
        std::size_t roomInFront;
        bool equalDates; // every incoming record has a listed record's date
    };
    const Case cases[] = {
        {"all newer, room in front", 100, 200, 300, 400, 200, false},
        {"all newer, too little room in front", 100, 200, 300, 400, 10, false},
        {"all older", 300, 400, 100, 200, 0, false},
        {"all older, room in front", 300, 400, 100, 200, 200, false},
        {"among the newest", 100, 400, 350, 390, 100, false},
        {"among the oldest", 100, 400, 110, 150, 100, false},
        {"across all of them", 100, 400, 50, 450, 300, false},
        {"equal dates", 100, 200, 100, 200, 300, true},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ExpenseRef> listed;
        for (int date = c.listedTo; date > c.listedFrom; --date)
            listed.push_back(anExpense(date));
        std::vector<ExpenseRef> incoming;
        for (int date = c.incomingTo; date > c.incomingFrom; date -= 1 + static_cast<int>(random() % 3))
            incoming.push_back(anExpense(date));
        if (c.equalDates) {
            // Other records on the listed records' dates (no identities: the dates alone decide).
            for (ExpenseRef& e : incoming)
                e = anExpense(static_cast<int>(listed[random() % listed.size()]->date().seconds));
            std::stable_sort(incoming.begin(), incoming.end(), ExpenseBefore{});
        }
        std::vector<ExpenseRef> expected;
        std::merge(listed.begin(), listed.end(), incoming.begin(), incoming.end(), std::back_inserter(expected),
                   ExpenseBefore{});

        ExpenseList list;
        std::vector<ExpenseRef> spare;
        list.makeRoom(c.roomInFront, 0, spare);
        for (const ExpenseRef& e : listed)
            list.push_back(e);
        const bool intoFront = c.roomInFront >= incoming.size();
        const ExpenseRef* const firstBefore = list.begin();
        std::vector<ExpenseRef> moved = incoming;
        list.merge(moved);
        expectSame(list, expected);
        for (const ExpenseRef& e : moved)
            EXPECT_EQ(e, nullptr) << "the incoming handles are moved out";
        if (c.incomingFrom >= c.listedTo && intoFront) {
            EXPECT_EQ(list.begin() + static_cast<std::ptrdiff_t>(incoming.size()), firstBefore)
                << "the listed records stay where they were";
        }
    }
}

// Room made on both sides takes that many entries without another move, and keeps the entries.
TEST(ExpenseListTest, RoomMadeOnBothSidesKeepsTheEntries) {
    for (const bool spareLargeEnough : {false, true}) {
        SCOPED_TRACE(spareLargeEnough ? "into the spare array" : "into a new array");
        ExpenseList list;
        std::vector<ExpenseRef> expected;
        for (int i = 0; i < 50; ++i) {
            expected.push_back(anExpense(100 - i));
            list.push_back(expected.back());
        }
        std::vector<ExpenseRef> spare;
        if (spareLargeEnough)
            spare.reserve(200);
        list.makeRoom(30, 40, spare);
        expectSame(list, expected);
        EXPECT_GE(list.roomInFront(), 30u);
        EXPECT_GE(list.roomAtEnd(), 40u);
        const ExpenseRef* const first = list.begin();
        // Within the array now: moving the room from the front to the end moves the entries.
        list.makeRoom(0, list.roomAtEnd() + list.roomInFront(), spare);
        expectSame(list, expected);
        EXPECT_EQ(list.roomInFront(), 0u);
        list.makeRoom(10, 0, spare);
        expectSame(list, expected);
        EXPECT_EQ(list.roomInFront(), 10u);
        EXPECT_NE(list.begin(), first);
        for (int i = 0; i < 10; ++i) {
            expected.insert(expected.begin(), anExpense(200 + i));
            list.insert(list.begin(), expected.front());
        }
        expectSame(list, expected);
        EXPECT_EQ(list.roomInFront(), 0u);
    }
}

} // namespace
