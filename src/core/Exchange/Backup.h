#pragma once

#include "Exchange/BackupFile.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Models/BudgetPlan.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Recurrence/OccurrenceLedger.h"
#include "Recurrence/RecurrenceRule.h"
#include "Store/ModelContext.h"
#include "Store/StoreReplacement.h"
#include "Support/AppError.h"
#include "Support/Date.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

class StoreBackup;

// The checks of a decoded file, and the refusal of an amount that cannot become cents (also
// raised for an amount too large for a double, such as 1e400). The writer raises invalidAmount
// for an amount that JSON cannot hold (not finite), invalidDate for a date the file's date form
// cannot hold, and tooLarge for a document larger than the reader reads (Backup::maxFileSize).
//
// invalidRecurringRule names the rule (its place in the file, from 1) and, where the rule's own
// check found it, the problem; invalidRecurringLink names the expense (from 1) whose rule or
// day is missing or wrong, or that claims an occurrence another expense claims already.
class BackupError : public AppError {
  public:
    enum class Kind {
        unsupportedVersion,
        invalidAmount,
        empty,
        amountOutOfRange,
        invalidDate,
        tooLarge,
        invalidBudget,
        invalidRecurringRule,
        invalidRecurringLink
    };
    // `number`: the version of unsupportedVersion, the rule's or expense's place of the others.
    explicit BackupError(Kind kind, std::int64_t number = 0,
                         std::optional<RuleProblem> problem = std::nullopt)
        : m_kind(kind), m_version(number), m_problem(problem) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::int64_t version() const { return m_version; }
    [[nodiscard]] std::optional<RuleProblem> ruleProblem() const { return m_problem; }
    [[nodiscard]] std::string description() const override;

  private:
    Kind m_kind;
    std::int64_t m_version;
    std::optional<RuleProblem> m_problem;
};

// A document that is not a backup: not JSON, a required member missing, a member of the wrong
// type, a date in another form. The description names what is wrong in plain words.
class BackupDecodingError : public AppError {
  public:
    // invalidDate: not in the file's date form; dateOutOfRange: in that form, but once its
    // offset is applied outside the years the writer can write (0000 to 9999).
    enum class Kind {
        notJSON,
        missingMember,
        wrongType,
        invalidDate,
        tooLarge,
        tooDeep,
        emptyFile,
        dateOutOfRange
    };
    BackupDecodingError(Kind kind, std::string member = {}, std::string expected = {}, std::size_t line = 0,
                        std::size_t column = 0);
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::string& member() const { return m_member; }
    [[nodiscard]] const std::string& expected() const { return m_expected; }
    [[nodiscard]] std::size_t line() const { return m_line; }
    [[nodiscard]] std::size_t column() const { return m_column; }
    [[nodiscard]] std::string description() const override;

  private:
    Kind m_kind;
    std::string m_member;   // a path such as "expenses[3].amount"
    std::string m_expected; // "a number", "text", ...
    std::size_t m_line;
    std::size_t m_column;
};

namespace Backup {

// The largest backup file: parse() refuses bigger files before reading them, and makeFile()
// refuses to write a bigger one, so every file the app writes it can also read back.
inline constexpr std::size_t maxFileSize = 256u * 1024u * 1024u;
// Whether a file of this many bytes is within the reader's limit.
[[nodiscard]] constexpr bool fitsReader(std::uintmax_t bytes) {
    return bytes <= maxFileSize;
}
// The writer's side of the same limit: throws BackupError tooLarge for a document the reader
// would refuse.
void checkWritableSize(std::size_t bytes);
// The deepest nesting of arrays and objects the reader follows (a backup needs 5).
inline constexpr std::size_t maxDepth = 64;
// The key a category's name is matched by (expenses, budgets and rules name their category):
// its NFC form, so canonically equivalent names meet.
[[nodiscard]] std::string nameKey(std::string_view name);

// Pretty-printed JSON, keys sorted, dates RFC 3339 UTC with whole seconds and "Z". Throws
// BackupError invalidAmount / invalidDate for a value the format cannot hold.
[[nodiscard]] std::string encode(const BackupFile& file);
// The document of a snapshot made at `exportedAt`, in the order makeFile writes it. Throws what
// encode throws, or BackupError tooLarge for a document the reader would refuse.
[[nodiscard]] std::string encode(const ExchangeSnapshot& snapshot, Date exportedAt);
// The same, telling `progress` now and then how many records are written (at the end, all).
[[nodiscard]] std::string encode(const ExchangeSnapshot& snapshot, Date exportedAt,
                                 const std::function<void(std::size_t)>& progress);
// The same document handed to `sink` a piece of about a megabyte at a time, so a large store's
// never sits in memory whole; a document growing past the reader's limit is refused (BackupError
// tooLarge) before the piece that passes it. Throws what encode throws and what `sink` throws.
void encodeTo(const ExchangeSnapshot& snapshot, Date exportedAt, const std::function<void(std::string_view)>& sink,
              const std::function<void(std::size_t)>& progress = [](std::size_t) {});
// The document of a backup read from the store file (see StoreBackup), the same bytes the
// snapshot of the same records makes, handed to `sink` as encodeTo above. Throws what encode
// throws, StoreError, and what `sink` throws.
void encodeTo(const StoreBackup& backup, Date exportedAt, const std::function<void(std::string_view)>& sink);
// Decodes and checks a document (throws BackupDecodingError, then BackupError in check order,
// then BackupError amountOutOfRange for an amount whose cents do not fit 64 bits).
[[nodiscard]] BackupFile decode(std::string_view bytes);
// The checks of a decoded file in their order: version above 2, both arrays empty, an amount
// that is negative or not finite; then an amount whose cents do not fit 64 bits; then the
// budgets (BackupError invalidBudget: a month not "yyyy-mm", an amount not above 0 or above
// the largest expense, an unknown carry-over, a category the file does not have, or two
// versions of one budget for the same month).
// Then the recurring rules (BackupError invalidRecurringRule: an unknown frequency, end or
// arrival, a day not "yyyy-mm-dd", a category the file does not have, two rules with one id,
// an end without its day or count, or what the rule's own check refuses) and the expenses'
// links to them (invalidRecurringLink).
void validate(const BackupFile& file);
// The recurring part of validate() alone.
void checkRecurring(const BackupFile& file);

// The budget versions of the plan whose budget is the overall one or a category of
// `categories`, as a backup carries them (a removed category's are left out).
[[nodiscard]] std::vector<BudgetEntry> budgetEntries(const BudgetPlan& plan,
                                                     const std::vector<CategoryRef>& categories);
// The file's budgets for its categories as made by records() (in the file's order) once they
// have their identities. Throws BackupError invalidBudget.
[[nodiscard]] BudgetPlan budgetPlan(const BackupFile& file, const std::vector<CategoryRef>& made);

// The rules as a backup carries them, with their exceptions and as skipped days the ledger's
// occurrences that must not arrive again (skipped, or arrived as an expense deleted since).
// A category not among `categories` is left out (the rule goes on without one).
[[nodiscard]] std::vector<RecurringRuleEntry> recurringEntries(std::span<const RecurrenceRule> rules,
                                                               const OccurrenceLedger& ledger,
                                                               const std::vector<CategoryRef>& categories);
// The ledger's answer to where an expense came from (for ExchangeSnapshot). Holds `ledger` by
// reference: use it while the ledger lives and the records do not change.
[[nodiscard]] ExpenseOriginLookup originLookup(const OccurrenceLedger& ledger);

// The recurring rules and the ledger a restore writes: the file's rules with new ids (their
// place from 1), their categories among `made`, the ledger rebuilt from the file's skipped days
// and from the expenses that name a rule, so an occurrence that had arrived or was skipped
// before the backup does not arrive again. `linked` are the made expenses that came from a
// rule (see linkedExpenses), read once they have their identities. Throws BackupError.
struct LinkedExpense {
    std::size_t fileRule = 0; // the rule's place in the file
    CalendarDay day;
    ExpenseRef expense;
};
struct RestoredRecurring {
    std::vector<RecurrenceRule> rules;
    std::vector<LedgerEntry> ledger;
};
[[nodiscard]] std::vector<LinkedExpense> linkedExpenses(const BackupFile& file,
                                                        const std::vector<ExpenseRef>& made);
[[nodiscard]] RestoredRecurring restoredRecurring(const BackupFile& file,
                                                  const std::vector<CategoryRef>& made,
                                                  const std::vector<LinkedExpense>& linked);
// Replaces the store's rules, exceptions and ledger with these (in the caller's transaction).
void writeRecurring(SQLite::Database& database, const RestoredRecurring& recurring);

// Writes every category and expense into <tmp>/purslet-backup-<UUID>.json (private, atomic) and
// returns the path. Throws what encode throws, BackupError tooLarge (leaving no file behind),
// or FileError. The snapshot form reads no record, so it may run on a worker thread.
[[nodiscard]] std::filesystem::path makeFile(const std::vector<CategoryRef>& categories,
                                             std::span<const ExpenseRef> expenses,
                                             const BudgetPlan& budgets = BudgetPlan(),
                                             std::span<const RecurrenceRule> rules = {},
                                             const OccurrenceLedger* ledger = nullptr);
[[nodiscard]] std::filesystem::path makeFile(const ExchangeSnapshot& snapshot);
[[nodiscard]] std::filesystem::path makeFile(const ExchangeSnapshot& snapshot,
                                             const std::function<void(std::size_t)>& progress);
// Reads and checks a file; changes nothing (throws FileError, BackupDecodingError, BackupError).
[[nodiscard]] BackupFile parse(const std::filesystem::path& file);
// Replaces the context's content with the file's (its budgets and recurring rules too, in the
// same transaction: the store's budget and rule tables are replaced; a RuleRepository reads
// them again with reload()) and saves once; on a failed save rolls the
// context back, so the store holds exactly what it held, and rethrows the StoreError. An amount
// without a 64-bit cents value is refused (BackupError amountOutOfRange) before anything changes.
// `alsoWrite` runs in the save's transaction (other record types' tables).
void apply(const BackupFile& file, ModelContext& context, const std::vector<CategoryRef>& categories,
           std::span<const ExpenseRef> expenses, const StoreWrite& alsoWrite = {});

// The records a file describes, in its order, part of no store: a category without a key takes
// the key its name has among the default categories, an expense names its category by the
// canonical form of the name (none when no category has it), a missing createdAt is `now`.
// Reads no store, so it may run on a worker thread. Throws BackupError amountOutOfRange.
struct Records {
    std::vector<CategoryRef> categories;
    std::vector<ExpenseRef> expenses;
};
[[nodiscard]] Records records(const BackupFile& file, Date now);
// The worker's side of a restore into a store on disk (see StoreReplacement): the file's
// records written over the whole store in one transaction (with `alsoWrite` in it), ready to
// be adopted by the context. The result is the one apply() gives. Throws BackupError
// amountOutOfRange before the store is touched, StoreError, or what `progress` or `alsoWrite`
// throws (nothing then changed). Whatever it throws, the lease has ended when it returns.
[[nodiscard]] StoreReplacement::Written writeReplacement(const BackupFile& file, const StoreReplacement::Plan& plan,
                                                         StoreWriteLease lease, Date now,
                                                         const std::function<void(std::size_t)>& progress,
                                                         const StoreWrite& alsoWrite = {});

} // namespace Backup
} // namespace purslet
