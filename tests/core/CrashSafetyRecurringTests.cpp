// A catch-up of recurring expenses killed at any moment adds each occurrence once: all of it or
// none of it is in the store, and the next start adds exactly what is still due.
#include "Recurrence/BulkArrival.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;

constexpr CalendarDay kToday{2027, 3, 15};
constexpr int kDays = 3650; // a daily rule last run ten years ago

// The child: opens the store as a launch does and catches up, then exits. In one save, or
// written on a connection of its own and adopted in slices, as the app does with many.
[[noreturn]] void catchUp(const fs::path& store, bool elsewhere) {
    try {
        auto container = ModelContainer::open(store);
        RuleRepository rules(container->mainContext());
        if (elsewhere) {
            auto job = BulkArrival::begin(rules, container->mainContext(), kToday);
            if (!job)
                ::_exit(4);
            BulkArrival::Written written = BulkArrival::write(std::move(*job), [](std::size_t) {});
            while (!BulkArrival::adopt(rules, container->mainContext(), written, 500)) {
            }
        } else if (rules.arrive(kToday)) {
            ::_exit(2);
        }
    } catch (...) {
        ::_exit(3);
    }
    ::_exit(0);
}

struct Counts {
    int ledger = 0;
    int expenses = 0;
    int linked = 0; // ledger rows whose expense is on the row's own day
};

Counts countsOf(const fs::path& store) {
    SQLite::Database db(store.string(), SQLite::OPEN_READONLY);
    Counts counts;
    counts.ledger = db.execAndGet("SELECT count(*) FROM recurringOccurrence").getInt();
    counts.expenses = db.execAndGet("SELECT count(*) FROM expense").getInt();
    SQLite::Statement read(db, "SELECT o.day, e.date FROM recurringOccurrence o JOIN expense e ON e.id = o.expense");
    while (read.executeStep()) {
        const CalendarDay day = calendarDay(Date(read.getColumn(1).getDouble()));
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
        counts.linked += read.getColumn(0).getString() == text ? 1 : 0;
    }
    return counts;
}

TEST(CrashSafety, ACatchUpKilledAtAnyMomentAddsEachOccurrenceOnce) {
    setTimeZoneForTesting("Europe/Berlin");
    const Date now = atLocalHour(kToday, 9);
    Clock::setOverride([now] { return now; });
    const fs::path directory = fs::temp_directory_path() / ("purslet-catchup-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path pristine = directory / "pristine.sqlite";
    const fs::path store = directory / "purslet.sqlite";
    {
        auto container = ModelContainer::open(pristine);
        RuleRepository rules(container->mainContext());
        RecurrenceRule coffee;
        coffee.amountCents = 350;
        coffee.note = "Coffee";
        coffee.start = civil::adding(kToday, -(kDays - 1));
        coffee.frequency = RecurrenceFrequency::daily;
        coffee.arrival = RecurrenceArrival::asked; // saved without its past
        ASSERT_FALSE(rules.add(coffee, kToday));
    }
    {
        // The rule becomes automatic behind the repository's back, as if saved long ago.
        SQLite::Database db(pristine.string(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE recurringRule SET arrival = 'automatic'");
    }
    auto fresh = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(store.string() + suffix);
        fs::copy_file(pristine, store);
    };

    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "written elsewhere" : "in one save");
        // How long a whole catch-up takes here, so the kills fall inside it.
        fresh();
        const auto started = std::chrono::steady_clock::now();
        const pid_t timed = ::fork();
        ASSERT_GE(timed, 0);
        if (timed == 0)
            catchUp(store, elsewhere);
        int status = 0;
        ::waitpid(timed, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto span =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        const Counts whole = countsOf(store);
        ASSERT_EQ(whole.ledger, kDays);
        ASSERT_EQ(whole.expenses, kDays);

        std::mt19937 random(20261230);
        std::uniform_int_distribution<long> delayUs(0, span.count());
        int none = 0;
        int all = 0;
        for (int round = 0; round < 16; ++round) {
            fresh();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                catchUp(store, elsewhere);
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "round " << round;

            // All or nothing, and never an expense without its ledger row or the other way round.
            const Counts killed = countsOf(store);
            EXPECT_TRUE(killed.ledger == 0 || killed.ledger == kDays)
                << "round " << round << ": " << killed.ledger;
            EXPECT_EQ(killed.expenses, killed.ledger) << "round " << round;
            EXPECT_EQ(killed.linked, killed.ledger) << "round " << round;
            (killed.ledger == 0 ? none : all) += 1;

            // The next start adds exactly what is still due, and a second one nothing.
            for (int start = 0; start < 2; ++start) {
                auto container = ModelContainer::open(store);
                RuleRepository rules(container->mainContext());
                ASSERT_FALSE(rules.arrive(kToday)) << "round " << round;
            }
            const Counts after = countsOf(store);
            EXPECT_EQ(after.ledger, kDays) << "round " << round;
            EXPECT_EQ(after.expenses, kDays) << "round " << round;
            EXPECT_EQ(after.linked, kDays) << "round " << round;
        }
        std::cout << "[ catch-up " << (elsewhere ? "elsewhere" : "one save") << " ] " << none
                  << " kills left nothing, " << all << " the whole catch-up\n";
    }
    Clock::clearOverride();
    fs::remove_all(directory);
}

} // namespace
} // namespace purslet
