#pragma once

namespace purslet {

class ModelContext;

// The start-up data migrations, run by the root screen in this order around seedIfNeeded
// (Store/SeedData.h): migrateAmounts, seedIfNeeded, migrateCategories. Each saves only when it
// changed something; a failed save is ignored.

// Gives every expense stored without whole cents the cents of its euro amount.
void migrateAmounts(ModelContext& context);

// Gives a category named like a default category (in English or Russian) that category's
// localization key, and its English name when the stored name is not canonically equal to it.
void migrateCategories(ModelContext& context);

} // namespace purslet
