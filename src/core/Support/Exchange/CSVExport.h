#pragma once

#include "Models/Expense.h"
#include "Support/AppError.h"

#include <filesystem>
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
// The file's text: header, then one line per expense newest first, LF line ends.
[[nodiscard]] std::string text(const std::vector<ExpenseRef>& expenses);
// Writes <tmp>/expenses-<UUID>.csv atomically and returns its path.
[[nodiscard]] std::filesystem::path write(const std::vector<ExpenseRef>& expenses);
} // namespace CSVExport

} // namespace purslet
