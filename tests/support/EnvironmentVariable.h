#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace purslet::testing {

// Sets (or, with no value, removes) one environment variable for the length of a scope, then
// puts back what was there: TMPDIR for exports, XDG_* folders, the language variables.
class EnvironmentVariable {
  public:
    EnvironmentVariable(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
        if (const char* saved = std::getenv(m_name.c_str()))
            m_saved = saved;
        set(value);
    }
    ~EnvironmentVariable() { set(m_saved); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  private:
    void set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_saved;
};

} // namespace purslet::testing
