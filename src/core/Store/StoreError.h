#pragma once

#include "Support/AppError.h"

#include <string>

namespace purslet {

// A failure to open or save the store. The message carries SQLite's own text, which is
// shown as is after a localized lead-in.
class StoreError : public AppError {
  public:
    enum class Kind { openFailed, notADatabase, newerVersion, saveFailed };

    StoreError(Kind kind, std::string detail) : m_kind(kind), m_detail(std::move(detail)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::string& detail() const { return m_detail; }
    [[nodiscard]] std::string description() const override;

  private:
    Kind m_kind;
    std::string m_detail;
};

} // namespace purslet
