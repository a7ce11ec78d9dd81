#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

class UserSettings;

// The interface language the user chose; raw values "system", "en", "ru".
enum class AppLanguage { system, english, russian };

inline constexpr std::array<AppLanguage, 3> allAppLanguages{AppLanguage::system, AppLanguage::english,
                                                            AppLanguage::russian};

[[nodiscard]] std::string_view rawValue(AppLanguage language);
// Exact, case-sensitive match of a raw value.
[[nodiscard]] std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw);

// Holds the current choice, mirrored from the "appLanguage" setting, and tells its observer
// before every change (also when the same choice is selected again).
class LanguageStore {
  public:
    // A "-appLanguage=<code>" argument (the first one) overwrites the stored choice for good.
    LanguageStore(UserSettings& settings, const std::vector<std::string>& arguments);

    [[nodiscard]] AppLanguage selection() const { return m_selection; }
    // Writes the setting first, then publishes the new selection.
    void select(AppLanguage language);

    // Called with the new value just before it becomes the selection (selection() still
    // returns the old one); the "appLanguage" setting already holds the new code.
    std::function<void(AppLanguage)> willChange;
    // Called with the new value right after it became the selection (for observers that read
    // selection() when told, such as a Qt property's change signal).
    std::function<void(AppLanguage)> didChange;

  private:
    UserSettings& m_settings;
    AppLanguage m_selection = AppLanguage::system;
};

} // namespace purslet
