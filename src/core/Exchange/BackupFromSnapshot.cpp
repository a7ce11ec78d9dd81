// Backups written from an ExchangeSnapshot (plain values) or from the store file (StoreBackup), so
// this may run on a worker thread.
#include "Exchange/Backup.h"

#include "Exchange/BackupDocument.h"
#include "Exchange/ExchangeFiles.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Exchange/StoreBackup.h"
#include "Support/AtomicFile.h"
#include "Support/Clock.h"
#include "Support/TemporaryFiles.h"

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

namespace {

// The categories of `snapshot` in the document's order.
std::vector<const BackupFile::CategoryDTO*> categoriesInOrder(const ExchangeSnapshot& snapshot) {
    std::vector<const BackupFile::CategoryDTO*> categories;
    categories.reserve(snapshot.categories.size());
    for (const auto& c : snapshot.categories)
        categories.push_back(&c);
    std::stable_sort(categories.begin(), categories.end(),
                     [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
    return categories;
}

// The snapshot's records in the order the document lists them, and the document's likely size.
struct DocumentOrder {
    std::vector<const BackupFile::CategoryDTO*> categories;
    std::vector<const ExchangeSnapshot::ExpenseValues*> expenses;
    std::size_t expectedSize = 0;

    explicit DocumentOrder(const ExchangeSnapshot& snapshot) : categories(categoriesInOrder(snapshot)) {
        expenses.reserve(snapshot.expenses.size());
        expectedSize = 128 + categories.size() * kBytesPerCategory;
        std::size_t noteBytes = 0;
        for (const auto& e : snapshot.expenses) {
            expenses.push_back(&e);
            expectedSize += 160 + e.note.size();
            noteBytes += e.note.size();
        }
        // Every note is written whole (escapes only lengthen it): notes alone past the reader's
        // limit make a document it would refuse, known before a byte of it is made (a store of
        // long notes would otherwise build the whole text, hundreds of megabytes, to throw it away).
        checkWritableSize(noteBytes);
        const auto later = [](const auto* a, const auto* b) { return a->date > b->date; };
        if (!std::is_sorted(expenses.begin(), expenses.end(), later))
            std::stable_sort(expenses.begin(), expenses.end(), later);
    }
};

// Links an expense to the rule it came from, when the file holds that rule (a reader refuses a
// link to any other); `day` keeps the day's text.
void link(ExpenseFields& fields, const ExpenseOrigin* origin, const std::set<std::int64_t>& rules,
          char (&day)[16]) {
    if (!origin || !rules.contains(origin->rule))
        return;
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", origin->day.year, origin->day.month, origin->day.day);
    fields.recurringRule = origin->rule;
    fields.recurringDay = day;
}

// The document into `w`: the categories, budgets and rules of `snapshot`, the expenses as
// forEachExpense(write) gives them, write(fields, origin) for each; tells `progress` now and
// then how many records are in and returns how many there are.
template <class ForEachExpense>
std::size_t writeBackup(DocumentWriter& w, const ExchangeSnapshot& snapshot,
                        const std::vector<const BackupFile::CategoryDTO*>& categories, bool hasExpenses,
                        Date exportedAt, const std::function<void(std::size_t)>& progress,
                        ForEachExpense&& forEachExpense) {
    std::size_t written = 0;
    const auto wrote = [&] {
        w.spill();
        if (++written % kProgressEvery == 0)
            progress(written);
    };
    writeDocumentTo(
        w, snapshot.budgets, snapshot.recurringRules, !categories.empty(), hasExpenses, exportedAt, 2,
        [&](DocumentWriter& w) {
            bool first = true;
            for (const auto* c : categories) {
                writeCategory(
                    w, {c->name, c->emoji, c->colorHex, c->sortOrder, c->localizationKey, c->createdAt},
                    first);
                first = false;
                wrote();
            }
        },
        [&](DocumentWriter& w) {
            bool first = true;
            std::set<std::int64_t> rules;
            for (const auto& rule : snapshot.recurringRules)
                rules.insert(rule.id);
            char day[16];
            forEachExpense([&](ExpenseFields& fields, const ExpenseOrigin* origin) {
                link(fields, origin, rules, day);
                writeExpense(w, fields, first);
                first = false;
                wrote();
            });
        });
    return written;
}

// The document of `snapshot` into `w`.
std::size_t writeSnapshot(DocumentWriter& w, const ExchangeSnapshot& snapshot, const DocumentOrder& order,
                          Date exportedAt, const std::function<void(std::size_t)>& progress) {
    return writeBackup(
        w, snapshot, order.categories, !order.expenses.empty(), exportedAt, progress, [&](const auto& write) {
            for (const auto* e : order.expenses) {
                ExpenseFields fields{e->amount, e->date, e->note, snapshot.categoryName(*e), e->createdAt};
                const ExpenseOrigin* origin = nullptr;
                if (!snapshot.origins.empty()) {
                    const auto index = static_cast<std::uint32_t>(e - snapshot.expenses.data());
                    if (const auto found = snapshot.origins.find(index); found != snapshot.origins.end())
                        origin = &found->second;
                }
                write(fields, origin);
            }
        });
}

} // namespace

std::string encode(const ExchangeSnapshot& snapshot, Date exportedAt,
                   const std::function<void(std::size_t)>& progress) {
    const DocumentOrder order(snapshot);
    DocumentWriter w(order.expectedSize + snapshot.budgets.size() * kBytesPerBudget +
                     snapshot.recurringRules.size() * kBytesPerRule);
    const std::size_t written = writeSnapshot(w, snapshot, order, exportedAt, progress);
    std::string bytes = w.take();
    checkWritableSize(bytes.size());
    progress(written);
    return bytes;
}

void encodeTo(const ExchangeSnapshot& snapshot, Date exportedAt, const std::function<void(std::string_view)>& sink,
              const std::function<void(std::size_t)>& progress) {
    const DocumentOrder order(snapshot);
    DocumentWriter w(sink);
    const std::size_t written = writeSnapshot(w, snapshot, order, exportedAt, progress);
    (void)w.take();
    progress(written);
}

void encodeTo(const StoreBackup& backup, Date exportedAt, const std::function<void(std::string_view)>& sink) {
    const ExchangeSnapshot& values = backup.values();
    DocumentWriter w(sink);
    // The notes are not summed first, as a snapshot's are: the writer refuses the document at
    // the piece that passes the reader's limit, and the file being written is dropped.
    (void)writeBackup(
        w, values, categoriesInOrder(values), backup.hasExpenses(), exportedAt, [](std::size_t) {},
        [&](const auto& write) {
            backup.forEachExpense([&](const StoreBackup::Row& row) {
                const StoredExpense& e = row.stored;
                ExpenseFields fields{e.amount, Date(e.date), e.note, row.category, Date(e.createdAt)};
                write(fields, row.origin);
                return true;
            });
        });
    (void)w.take();
}

std::filesystem::path makeFile(const ExchangeSnapshot& snapshot) {
    return makeFile(snapshot, [](std::size_t) {});
}

std::filesystem::path makeFile(const ExchangeSnapshot& snapshot,
                               const std::function<void(std::size_t)>& progress) {
    // Written as it is made: a million records' text never sits in memory whole.
    const Date exportedAt = Clock::now();
    const std::filesystem::path location =
        newTemporaryFileLocation(ExchangeFiles::backupPrefix, ExchangeFiles::backupExtension);
    writeFileAtomicallyFrom(location, [&](const std::function<void(std::string_view)>& append) {
        encodeTo(snapshot, exportedAt, append, progress);
    });
    return location;
}

} // namespace purslet::Backup
