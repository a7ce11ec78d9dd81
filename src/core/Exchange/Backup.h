#pragma once

#include "Exchange/BackupFile.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Models/BudgetPlan.h"
#include "Models/Category.h"
#include "Models/Expense.h"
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

// The checks of a decoded file, and the refusal of an amount that cannot become cents (also
// raised for an amount too large for a double, such as 1e400). The writer raises invalidAmount
// for an amount that JSON cannot hold (not finite), invalidDate for a date the file's date form
// cannot hold, and tooLarge for a document larger than the reader reads (Backup::maxFileSize).
class BackupError : public AppError {
  public:
    enum class Kind { unsupportedVersion, invalidAmount, empty, amountOutOfRange, invalidDate, tooLarge, invalidBudget };
    explicit BackupError(Kind kind, std::int64_t version = 0) : m_kind(kind), m_version(version) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::int64_t version() const { return m_version; }
    [[nodiscard]] std::string description() const override;

  private:
    Kind m_kind;
    std::int64_t m_version;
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
// The deepest nesting of arrays and objects the reader follows (a backup needs 3).
inline constexpr std::size_t maxDepth = 64;

// Pretty-printed JSON, keys sorted, dates RFC 3339 UTC with whole seconds and "Z". Throws
// BackupError invalidAmount / invalidDate for a value the format cannot hold.
[[nodiscard]] std::string encode(const BackupFile& file);
// The document of a snapshot made at `exportedAt`, in the order makeFile writes it. Throws what
// encode throws, or BackupError tooLarge for a document the reader would refuse.
[[nodiscard]] std::string encode(const ExchangeSnapshot& snapshot, Date exportedAt);
// The same, telling `progress` now and then how many records are written (at the end, all).
[[nodiscard]] std::string encode(const ExchangeSnapshot& snapshot, Date exportedAt,
                                 const std::function<void(std::size_t)>& progress);
// Decodes and checks a document (throws BackupDecodingError, then BackupError in check order,
// then BackupError amountOutOfRange for an amount whose cents do not fit 64 bits).
[[nodiscard]] BackupFile decode(std::string_view bytes);
// The checks of a decoded file in their order: version above 2, both arrays empty, an amount
// that is negative or not finite; then an amount whose cents do not fit 64 bits; then the
// budgets (BackupError invalidBudget: a month not "yyyy-mm", an amount not above 0 or above
// the largest expense, an unknown carry-over, a category the file does not have, or two
// versions of one budget for the same month).
void validate(const BackupFile& file);

// The budget versions of the plan whose budget is the overall one or a category of
// `categories`, as a backup carries them (a removed category's are left out).
[[nodiscard]] std::vector<BudgetEntry> budgetEntries(const BudgetPlan& plan,
                                                     const std::vector<CategoryRef>& categories);
// The file's budgets for its categories as made by records() (in the file's order) once they
// have their identities. Throws BackupError invalidBudget.
[[nodiscard]] BudgetPlan budgetPlan(const BackupFile& file, const std::vector<CategoryRef>& made);

// Writes every category and expense into <tmp>/purslet-backup-<UUID>.json (private, atomic) and
// returns the path. Throws what encode throws, BackupError tooLarge (before any file is made),
// or FileError. The snapshot form reads no record, so it may run on a worker thread.
[[nodiscard]] std::filesystem::path makeFile(const std::vector<CategoryRef>& categories,
                                             std::span<const ExpenseRef> expenses,
                                             const BudgetPlan& budgets = BudgetPlan());
[[nodiscard]] std::filesystem::path makeFile(const ExchangeSnapshot& snapshot);
[[nodiscard]] std::filesystem::path makeFile(const ExchangeSnapshot& snapshot,
                                             const std::function<void(std::size_t)>& progress);
// Reads and checks a file; changes nothing (throws FileError, BackupDecodingError, BackupError).
[[nodiscard]] BackupFile parse(const std::filesystem::path& file);
// Replaces the context's content with the file's (its budgets too, in the same transaction:
// the store's budget tables are replaced) and saves once; on a failed save rolls the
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
