#pragma once

#include "Support/AppError.h"

#include <string>

namespace purslet {

// A failure to open or save the store. description() is a sentence for the person using the
// app, in the interface language, naming the cause as far as it is known; the technical text
// (SQLite's message, the system error) is kept apart in detail() and never shown.
class StoreError : public AppError {
  public:
    // What failed: opening the store (two findings have kinds of their own) or saving to it.
    enum class Kind { openFailed, notADatabase, newerVersion, saveFailed };
    // Why it failed.
    enum class Cause {
        damaged,      // damaged, or not a store of this app
        newerVersion, // written by a newer version of the app
        noPermission, // the system denied access
        readOnly,     // the file, its folder or the disk is read-only
        diskFull,     // no space left (or the file may grow no further)
        inUse,        // locked by another process
        busy,         // this window is writing the whole store elsewhere (a restore, an import)
        other,
    };

    // The cause follows from the kind: damaged, newerVersion, or other.
    StoreError(Kind kind, std::string detail);
    StoreError(Kind kind, Cause cause, std::string detail)
        : m_kind(kind), m_cause(cause), m_detail(std::move(detail)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] Cause cause() const { return m_cause; }
    [[nodiscard]] bool isSaveFailure() const { return m_kind == Kind::saveFailed; }
    [[nodiscard]] const std::string& detail() const { return m_detail; }
    [[nodiscard]] std::string description() const override;

    // The cause of an SQLite result code (primary or extended) together with the system error
    // number SQLite last saw (0 when unknown).
    [[nodiscard]] static Cause causeOf(int sqliteCode, int systemError);
    // The cause of a failed system call.
    [[nodiscard]] static Cause causeOfSystemError(int systemError);

  private:
    Kind m_kind;
    Cause m_cause;
    std::string m_detail;
};

} // namespace purslet
