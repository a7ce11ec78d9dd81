#pragma once

#include "Exchange/ExchangeSnapshot.h"
#include "Models/Expense.h"
#include "Support/AppError.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace purslet {

class ExportError : public AppError {
  public:
    enum class Kind { encodingFailed };
    explicit ExportError(Kind kind = Kind::encodingFailed) : m_kind(kind) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    bool operator==(const ExportError& other) const { return m_kind == other.m_kind; }
    [[nodiscard]] std::string description() const override; // "Could not prepare the export file."

  private:
    Kind m_kind;
};

namespace CSVExport {
// The file's text: header, then one line per expense newest first, LF line ends. Category and
// Note are quoted when they hold a comma, a double quote, a line feed or a carriage return.
// Throws ExportError for text that is not UTF-8.
[[nodiscard]] std::string text(std::span<const ExpenseRef> expenses);
[[nodiscard]] std::string text(const ExchangeSnapshot& snapshot);
// The same, telling `progress` now and then how many rows are written (at the end, all of them).
[[nodiscard]] std::string text(const ExchangeSnapshot& snapshot,
                               const std::function<void(std::size_t)>& progress);
// Writes <tmp>/expenses-<UUID>.csv atomically and returns its path. Throws ExportError or
// FileError; nothing is left behind on failure. The snapshot form reads no record, so it may
// run on a worker thread.
[[nodiscard]] std::filesystem::path write(std::span<const ExpenseRef> expenses);
[[nodiscard]] std::filesystem::path write(const ExchangeSnapshot& snapshot);
[[nodiscard]] std::filesystem::path write(const ExchangeSnapshot& snapshot,
                                          const std::function<void(std::size_t)>& progress);
} // namespace CSVExport

} // namespace purslet
