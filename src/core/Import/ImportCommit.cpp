/*
 * Turns the ticked rows of an import preview into category and expense records, then inserts and
 * saves them as a second step. The first step only reads its inputs, so its result can be dropped
 * without undoing anything. The second puts categories in before the expenses that refer to them,
 * and rolls back if the save throws.
 */
#include "Import/ImportCommit.h"

#include <algorithm>
#include <unordered_map>

namespace purslet {

ImportedRecords makeImportRecords(const ModelContext& context, const ImportPreview& preview, Date createdAt) {
    return makeImportRecords(context.categories(), preview, createdAt);
}

ImportedRecords makeImportRecords(const std::vector<CategoryRef>& categories, const ImportPreview& preview,
                                  Date createdAt) {
    ImportedRecords records;
    std::unordered_map<PersistentID, CategoryRef> existing;
    // Starting at -1 gives the first new category 0 when there are no categories yet; with a
    // highest order of 7 it gets 8.
    std::int64_t sortOrder = -1;
    for (const auto& c : categories) {
        existing.emplace(c->persistentModelID(), c);
        sortOrder = std::max(sortOrder, c->sortOrder());
    }
    // One slot per staged category, filled by the first ticked row that needs it. Later rows share
    // that record, and a slot no ticked row uses makes none.
    std::vector<CategoryRef> created(preview.newCategories.size());
    std::size_t count = 0;
    for (const StagedRow& row : preview.rows)
        count += row.ticked ? 1 : 0;
    records.expenses.reserve(count);
    for (const StagedRow& row : preview.rows) {
        if (!row.ticked)
            continue;
        CategoryRef category;
        switch (row.category.kind) {
        case CategoryTarget::Kind::none:
            break;
        case CategoryTarget::Kind::existing:
            if (const auto found = existing.find(row.category.existing); found != existing.end())
                category = found->second;
            break;
        case CategoryTarget::Kind::created: {
            // The index must lie within `preview.newCategories`, as both vectors are indexed with
            // it directly.
            CategoryRef& made = created[row.category.created];
            if (!made) {
                const NewCategory& n = preview.newCategories[row.category.created];
                made = std::make_shared<Category>(n.name, n.emoji, n.colorHex, ++sortOrder, createdAt, std::nullopt);
                records.categories.push_back(made);
            }
            category = made;
            break;
        }
        }
        records.expenses.push_back(
            makeExpense(static_cast<double>(row.cents) / 100.0, row.date, preview.note(row), std::move(category), createdAt));
    }
    return records;
}

void saveImportRecords(ModelContext& context, const ImportedRecords& records, const StoreWrite& alsoWrite) {
    {
        // The inner scope destroys the batch before the save below begins.
        ModelContext::Batch batch(context);
        for (const auto& c : records.categories)
            context.insert(c);
        for (const auto& e : records.expenses)
            context.insert(e);
    }
    try {
        if (alsoWrite)
            context.save(alsoWrite);
        else
            context.save();
    } catch (...) {
        context.rollback();
        throw;
    }
}

} // namespace purslet
