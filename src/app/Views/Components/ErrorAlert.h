#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace purslet {

// The error alert a screen shows (a save the store refused, a file it could not write): the
// sentence to show until the user dismisses it. Each screen exposes it as its own properties and
// tells its own change signal when show() or dismiss() return true.
class ErrorAlert {
  public:
    [[nodiscard]] bool shown() const { return m_message.has_value(); }
    [[nodiscard]] QString message() const { return m_message.value_or(QString()); }

    // Shows `message` when there is one (a failure); returns whether it did.
    bool show(std::optional<QString> message) {
        if (!message)
            return false;
        m_message = std::move(message);
        return true;
    }
    // The user dismissed it; returns whether one was shown.
    bool dismiss() {
        if (!m_message)
            return false;
        m_message.reset();
        return true;
    }

  private:
    std::optional<QString> m_message;
};

} // namespace purslet
