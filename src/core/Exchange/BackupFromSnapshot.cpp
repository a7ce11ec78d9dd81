// Backups written from an ExchangeSnapshot: plain values, so this may run on a worker thread.
#include "Exchange/Backup.h"

#include "Exchange/BackupDocument.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Support/Clock.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace purslet::Backup {

// Records between two reports of progress.
constexpr std::size_t kProgressEvery = 4096;

std::string encode(const ExchangeSnapshot& snapshot, Date exportedAt) {
    return encode(snapshot, exportedAt, [](std::size_t) {});
}

std::string encode(const ExchangeSnapshot& snapshot, Date exportedAt,
                   const std::function<void(std::size_t)>& progress) {
    std::size_t written = 0;
    const auto wrote = [&] {
        if (++written % kProgressEvery == 0)
            progress(written);
    };

    std::vector<const BackupFile::CategoryDTO*> sortedCategories;
    sortedCategories.reserve(snapshot.categories.size());
    for (const auto& c : snapshot.categories)
        sortedCategories.push_back(&c);
    std::stable_sort(sortedCategories.begin(), sortedCategories.end(),
                     [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });

    std::vector<const ExchangeSnapshot::ExpenseValues*> sortedExpenses;
    sortedExpenses.reserve(snapshot.expenses.size());
    std::size_t expected = 128 + sortedCategories.size() * kBytesPerCategory;
    std::size_t noteBytes = 0;
    for (const auto& e : snapshot.expenses) {
        sortedExpenses.push_back(&e);
        expected += 160 + e.note.size();
        noteBytes += e.note.size();
    }
    // Every note is written whole (escapes only lengthen it): notes alone past the reader's limit
    // make a document it would refuse, known before a byte of it is made (a store of long notes
    // would otherwise build the whole text, hundreds of megabytes, to throw it away).
    checkWritableSize(noteBytes);
    const auto later = [](const auto* a, const auto* b) { return a->date > b->date; };
    if (!std::is_sorted(sortedExpenses.begin(), sortedExpenses.end(), later))
        std::stable_sort(sortedExpenses.begin(), sortedExpenses.end(), later);

    std::string bytes = writeDocument(
        expected, snapshot.budgets, snapshot.recurringRules, !sortedCategories.empty(),
        !sortedExpenses.empty(), exportedAt, 2,
        [&](DocumentWriter& w) {
            bool first = true;
            for (const auto* c : sortedCategories) {
                writeCategory(
                    w, {c->name, c->emoji, c->colorHex, c->sortOrder, c->localizationKey, c->createdAt},
                    first);
                first = false;
                wrote();
            }
        },
        [&](DocumentWriter& w) {
            bool first = true;
            // Only links to rules the file holds: a reader refuses any other.
            std::set<std::int64_t> rules;
            if (!snapshot.origins.empty()) {
                for (const auto& rule : snapshot.recurringRules)
                    rules.insert(rule.id);
            }
            char day[16];
            for (const auto* e : sortedExpenses) {
                ExpenseFields fields{e->amount, e->date, e->note, snapshot.categoryName(*e), e->createdAt};
                if (!snapshot.origins.empty()) {
                    const auto index = static_cast<std::uint32_t>(e - snapshot.expenses.data());
                    if (const auto origin = snapshot.origins.find(index);
                        origin != snapshot.origins.end() && rules.contains(origin->second.rule)) {
                        std::snprintf(day, sizeof day, "%04d-%02d-%02d", origin->second.day.year,
                                      origin->second.day.month, origin->second.day.day);
                        fields.recurringRule = origin->second.rule;
                        fields.recurringDay = day;
                    }
                }
                writeExpense(w, fields, first);
                first = false;
                wrote();
            }
        });
    checkWritableSize(bytes.size());
    progress(written);
    return bytes;
}

std::filesystem::path makeFile(const ExchangeSnapshot& snapshot) {
    return writeDocumentFile(encode(snapshot, Clock::now()));
}

std::filesystem::path makeFile(const ExchangeSnapshot& snapshot,
                               const std::function<void(std::size_t)>& progress) {
    return writeDocumentFile(encode(snapshot, Clock::now(), progress));
}

} // namespace purslet::Backup
