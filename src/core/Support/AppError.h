#pragma once

#include <exception>
#include <string>

namespace purslet {

// Base of every error the user may be shown. description() is looked up in the interface
// language at the moment it is asked for, so it follows a language change.
class AppError : public std::exception {
  public:
    [[nodiscard]] virtual std::string description() const = 0;
    // Untranslated form, for std::exception users only (never shown).
    const char* what() const noexcept override { return "purslet error"; }
};

} // namespace purslet
