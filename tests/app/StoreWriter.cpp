// Test tool: opens a store as the app does and adds expenses one save at a time, printing each
// expense's id on its own line once its save has returned (so a test that kills this process knows
// which expenses must survive).
//   purslet-store-writer FILE COUNT
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace purslet;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: purslet-store-writer FILE COUNT\n";
        return 64;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    try {
        auto container = ModelContainer::open(argv[1]);
        ModelContext& context = container->mainContext();
        for (long i = 0; i < count; ++i) {
            auto expense = makeExpense(1.25 + static_cast<double>(i), Date(1.7e9 + static_cast<double>(i)),
                                       "written #" + std::to_string(i), nullptr, Date(1.7e9));
            context.insert(expense);
            if (const auto failure = context.trySave()) {
                std::cerr << "save failed: " << failure->detail() << '\n';
                return 3;
            }
            std::printf("%lld\n", static_cast<long long>(expense->persistentModelID()));
            std::fflush(stdout);
        }
    } catch (const StoreError& error) {
        std::cerr << "open failed: " << error.detail() << '\n';
        return 2;
    }
    return 0;
}
