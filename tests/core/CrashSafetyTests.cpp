// A store killed at any moment keeps every save that had returned, and its file stays sound.
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace purslet {
namespace {

namespace fs = std::filesystem;

// The child: adds and saves expenses until it is killed, reporting each id once its save returned.
[[noreturn]] void saveUntilKilled(const fs::path& store, int reportFd, int round) {
    try {
        auto container = ModelContainer::open(store);
        ModelContext& context = container->mainContext();
        for (int i = 0;; ++i) {
            auto expense =
                std::make_shared<Expense>(1.25 + i, Date(1.7e9 + i),
                                          "round " + std::to_string(round) + " #" + std::to_string(i) +
                                              std::string(std::size_t(i % 40), 'x'),
                                          nullptr, Date(1.7e9));
            context.insert(expense);
            context.save();
            const std::int64_t id = expense->persistentModelID();
            if (::write(reportFd, &id, sizeof id) != sizeof id)
                ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST(CrashSafety, EverySaveThatReturnedSurvivesSIGKILL) {
    const fs::path directory = fs::temp_directory_path() / ("purslet-crash-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    const fs::path store = directory / "purslet.sqlite";
    std::mt19937 random(20261230);
    std::uniform_int_distribution<int> delayMs(5, 400);

    std::set<std::int64_t> reported;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int rounds = 0;
    for (; rounds < 24 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            saveUntilKilled(store, pipeFds[1], rounds);
        }
        ::close(pipeFds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own with " << WEXITSTATUS(status);

        // Everything the child reported before it died was saved.
        std::int64_t id = 0;
        while (::read(pipeFds[0], &id, sizeof id) == sizeof id)
            reported.insert(id);
        ::close(pipeFds[0]);

        auto container = ModelContainer::open(store);
        std::set<std::int64_t> present;
        for (const ExpenseRef& expense : container->mainContext().expenses())
            present.insert(expense->persistentModelID());
        for (std::int64_t saved : reported)
            ASSERT_TRUE(present.count(saved))
                << "round " << rounds << ": saved expense " << saved << " is gone";
        container.reset();

        SQLite::Database database(store.string(), SQLite::OPEN_READWRITE);
        EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << rounds;
    }
    EXPECT_GE(rounds, 20);
    EXPECT_GT(reported.size(), 0u);
    RecordProperty("rounds", rounds);
    RecordProperty("savesChecked", int(reported.size()));
    std::cout << "[ crash    ] " << rounds << " rounds, " << reported.size() << " saves checked\n";
    fs::remove_all(directory);
}

} // namespace
} // namespace purslet
