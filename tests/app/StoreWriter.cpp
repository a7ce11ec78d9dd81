// Test tool: opens a store as the app does and adds expenses one save at a time, printing each
// expense's id on its own line once its save has returned (so a test that kills this process knows
// which expenses must survive). With BATCH, each save adds BATCH expenses with long notes, so the
// log grows past SQLite's checkpoint threshold every few saves and the store grows with each
// checkpoint.
//   purslet-store-writer FILE COUNT [BATCH]
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>
#include <algorithm>

#include <unistd.h>

using namespace purslet;

namespace {

// One line per returned save, straight to the descriptor (no stdio buffer in between): the line
// is out when the call returns, and a recorder of the process's calls sees it in its place.
void report(const ExpenseRef& expense) {
    const std::string line = std::to_string(expense->persistentModelID()) + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::exit(4);
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: purslet-store-writer FILE COUNT [BATCH]\n";
        return 64;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    const long batch = argc == 4 ? std::max(1L, std::strtol(argv[3], nullptr, 10)) : 0;
    try {
        auto container = ModelContainer::open(argv[1]);
        ModelContext& context = container->mainContext();
        if (batch > 0) {
            const std::string filler(300, 'n');
            std::vector<ExpenseRef> added;
            for (long i = 0; i < count; ++i) {
                added.clear();
                for (long j = 0; j < batch; ++j) {
                    const double at = 1.7e9 + static_cast<double>(i * batch + j);
                    auto expense = makeExpense(1.25 + static_cast<double>(j), Date(at),
                                               "batch " + std::to_string(i) + " " + filler, nullptr, Date(1.7e9));
                    context.insert(expense);
                    added.push_back(expense);
                }
                if (const auto failure = context.trySave()) {
                    std::cerr << "save failed: " << failure->detail() << '\n';
                    return 3;
                }
                for (const ExpenseRef& expense : added)
                    report(expense);
            }
            return 0;
        }
        for (long i = 0; i < count; ++i) {
            auto expense = makeExpense(1.25 + static_cast<double>(i), Date(1.7e9 + static_cast<double>(i)),
                                       "written #" + std::to_string(i), nullptr, Date(1.7e9));
            context.insert(expense);
            if (const auto failure = context.trySave()) {
                std::cerr << "save failed: " << failure->detail() << '\n';
                return 3;
            }
            report(expense);
        }
    } catch (const StoreError& error) {
        std::cerr << "open failed: " << error.detail() << '\n';
        return 2;
    }
    return 0;
}
