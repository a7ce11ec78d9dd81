// Writes a realistic store file for trying the app on a big store and for the start-up measurements:
//   purslet-make-store FILE EXPENSES [CATEGORIES] [--recent]
// --recent moves the five years of expenses so that the newest falls on the current day.
#include "BenchStores.h"

#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>

using namespace purslet;

// Without the flag, makeStoreFile does the whole job. With it, the expenses are generated in an
// in-memory container and the latest date among them is found. Categories and then expenses are
// copied into a newly opened file, with one common shift added to the expenses' times, and a
// single save ends the run. Categories go first because each expense copy finds its category
// through a map from source record to copy.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: purslet-make-store FILE EXPENSES [CATEGORIES] [--recent]\n";
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const std::size_t expenses = std::strtoull(argv[2], nullptr, 10);
    std::size_t categories = 8;
    bool recent = false;
    for (int i = 3; i < argc; ++i) {
        // The flag and the count may come in either order; of several counts the last one holds.
        if (std::strcmp(argv[i], "--recent") == 0)
            recent = true;
        else
            categories = std::strtoull(argv[i], nullptr, 10);
    }
    if (!recent) {
        bench::makeStoreFile(file, expenses, categories, 1);
        return 0;
    }

    auto source = ModelContainer::openInMemory();
    bench::populate(source->mainContext(), expenses, categories, 1);
    double newest = 0;
    for (const ExpenseRef& expense : source->mainContext().expenses())
        newest = std::max(newest, expense->date().seconds);
    // In seconds: with the newest at 1000 and now at 5000, the shift is 4000, so an expense at 400
    // lands on 4400 and the gaps between expenses stay the same.
    const double shift = Clock::now().seconds - newest;

    // An absent file is no error here.
    std::filesystem::remove(file);
    auto target = ModelContainer::open(file);
    ModelContext& context = target->mainContext();
    // Held in an optional so that reset() can end the batch before the save, while context stays
    // in scope.
    std::optional<ModelContext::Batch> batch(std::in_place, context);
    std::unordered_map<const Category*, CategoryRef> copies;
    for (const CategoryRef& category : source->mainContext().categories()) {
        auto copy = std::make_shared<Category>(category->name(), category->emoji(), category->colorHex(),
                                               category->sortOrder(), category->createdAt(),
                                               category->localizationKey());
        // Keyed by the source object's address, which holds as long as source keeps its records
        // alive.
        copies[category.get()] = copy;
        context.insert(copy);
    }
    for (const ExpenseRef& expense : source->mainContext().expenses()) {
        auto copy = makeExpense(expense->amount(), expense->date() + shift, expense->note(),
                                expense->category() ? copies[expense->category().get()] : nullptr,
                                expense->createdAt() + shift);
        copy->setAmountCents(expense->amountCents());
        context.insert(copy);
    }
    batch.reset();
    context.save();
    return 0;
}
