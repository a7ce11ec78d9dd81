#pragma once

#include "Support/AppError.h"

#include <string>

namespace purslet {

// A file that cannot be imported at all. Nothing is read into the store in any of these cases.
class ImportError : public AppError {
  public:
    enum class Kind {
        tooLarge,       // larger than maximumImportBytes
        binary,         // holds NUL characters: not a text file
        empty,          // no bytes, or only blank lines
        headerOnly,     // a header line and no rows under it
        noDateColumn,   // no column reads as dates
        noAmountColumn, // no column reads as amounts
        undecodable,    // the chosen encoding cannot read the bytes
    };
    explicit ImportError(Kind kind) : m_kind(kind) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    bool operator==(const ImportError& other) const { return m_kind == other.m_kind; }
    // One sentence in the interface language (interface thread only).
    [[nodiscard]] std::string description() const override;

  private:
    Kind m_kind;
};

// The largest file the import reads: 256 MB.
inline constexpr std::size_t maximumImportBytes = std::size_t(256) * 1024 * 1024;

} // namespace purslet
