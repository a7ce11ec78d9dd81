#include "Store/Migrations.h"

#include "Localization/TextCompare.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ModelContext.h"
#include "Store/SeedData.h"

#include <string>
#include <vector>

namespace purslet {

void migrateAmounts(ModelContext& context) {
    context.finishLoading(); // every stored expense, the ones not merged yet included
    bool changed = false;
    // Only records read without cents can lack them: a million are not walked at every launch.
    for (const ExpenseRef& expense : context.expensesWithoutCents()) {
        // A damaged row whose amount has no cents value stays as it is; it reads as 0.
        if (const auto cents = centsFromAmount(expense->amount())) {
            expense->setAmountCents(*cents);
            changed = true;
        }
    }
    if (changed) {
        // Maintenance never stops the launch: a store that refuses the write keeps its pending
        // changes in the context, and the next launch tries again.
        (void)context.trySave();
    }
}

void migrateCategories(ModelContext& context) {
    // A copy: changing a record must not disturb the walk, whatever the list does on change.
    const std::vector<CategoryRef> categories = context.categories();
    bool changed = false;
    for (const CategoryRef& category : categories) {
        if (category->localizationKey()) {
            continue;
        }
        const auto key = SeedData::alias(category->name());
        if (!key) {
            continue;
        }
        category->setLocalizationKey(std::string(*key));
        if (!canonicallyEqual(category->name(), *key)) {
            category->setName(std::string(*key));
        }
        changed = true;
    }
    if (changed) {
        // Maintenance never stops the launch: a store that refuses the write keeps its pending
        // changes in the context, and the next launch tries again.
        (void)context.trySave();
    }
}

} // namespace purslet
