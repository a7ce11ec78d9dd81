#include "Models/Expense.h"
#include "Support/CompactString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

using namespace purslet;

namespace {

struct TextCase {
    const char* name;
    std::string text;
    bool inRecord; // kept inside the 16 bytes
};

// Around the 15 bytes kept inside, a text holding a NUL, and multi-byte UTF-8 on both sides.
const TextCase kTexts[] = {
    {"empty", "", true},
    {"one byte", "a", true},
    {"fourteen bytes", std::string(14, 'b'), true},
    {"fifteen bytes: the last inside", std::string(15, 'c'), true},
    {"sixteen bytes: the first outside", std::string(16, 'd'), false},
    {"a NUL inside", std::string("ab\0cd", 5), true},
    {"a NUL outside", std::string("a long note\0with a NUL", 22), false},
    {"Cyrillic inside", "Кофе", true},
    {"Cyrillic outside", "Кофе с Анной у реки", false},
    {"long", std::string(5000, 'x'), false},
};

class CompactStringTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CompactStringTest, KeepsEveryByteTerminatedThroughCopiesAndMoves) {
    const TextCase& c = GetParam();
    const CompactString text(c.text);
    auto check = [&](const CompactString& s) {
        EXPECT_EQ(s.view(), c.text);
        EXPECT_EQ(s.size(), c.text.size());
        EXPECT_EQ(s.empty(), c.text.empty());
        EXPECT_EQ(s.c_str()[s.size()], '\0');
        EXPECT_EQ(s.heapBytes(), c.inRecord ? 0 : c.text.size() + 1);
    };
    check(text);

    CompactString copy(text);
    check(copy);
    check(text);
    CompactString moved(std::move(copy));
    check(moved);
    EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from text is empty

    // Assignment over both kinds of content, and onto itself.
    CompactString shortOne("short");
    CompactString longOne(std::string(40, 'z'));
    shortOne = text;
    longOne = text;
    check(shortOne);
    check(longOne);
    CompactString& same = shortOne;
    shortOne = same;
    check(shortOne);
    longOne = CompactString("tiny");
    EXPECT_EQ(longOne.view(), "tiny");
    longOne = std::move(moved);
    check(longOne);
}

INSTANTIATE_TEST_SUITE_P(Texts, CompactStringTest, ::testing::ValuesIn(kTexts), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The record keeps its note whatever its length, through an edit.
TEST(ExpenseNoteTest, EditedNoteKeepsItsBytes) {
    const ExpenseRef expense = makeExpense(1.0, Date(0), "short", nullptr, Date(0));
    for (const std::string& note : {std::string(300, 'n'), std::string(), std::string("x\0y", 3)}) {
        expense->setNote(note);
        EXPECT_EQ(expense->note(), note);
    }
}

// A record lives exactly as long as its last handle, wherever that handle is dropped: handles
// are copied and dropped on several threads at once (the sanitizer build reports a record freed
// early, or never).
TEST(ExpenseRefTest, TheLastHandleOnAnyThreadEndsTheRecord) {
    ExpenseRef expense = makeExpense(1.0, Date(0), std::string(40, 'n'), nullptr, Date(0));
    const ExpenseRef same(*expense);
    EXPECT_EQ(same, expense);
    EXPECT_EQ(std::hash<ExpenseRef>{}(same), std::hash<ExpenseRef>{}(expense));
    EXPECT_NE(expense, nullptr);

    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([held = expense, &go] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 10000; ++i) {
                ExpenseRef copy = held;
                ExpenseRef moved = std::move(copy);
                EXPECT_EQ(moved->note().size(), 40U);
            }
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(expense->note().size(), 40U);

    ExpenseRef empty;
    EXPECT_FALSE(empty);
    empty = expense;
    expense.reset();
    EXPECT_FALSE(expense);
    EXPECT_EQ(empty, same);
}

} // namespace
