#include "Localization/AppLanguage.h"

#include "Support/UserSettings.h"

namespace purslet {
namespace {

constexpr std::string_view settingKey = "appLanguage";
constexpr std::string_view argumentPrefix = "-appLanguage=";

} // namespace

std::string_view rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return "system";
    case AppLanguage::english:
        return "en";
    case AppLanguage::russian:
        return "ru";
    }
    return "system";
}

std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw) {
    for (const AppLanguage language : allAppLanguages) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

LanguageStore::LanguageStore(UserSettings& settings, const std::vector<std::string>& arguments)
    : m_settings(settings) {
    for (const auto& argument : arguments) {
        if (argument.starts_with(argumentPrefix)) {
            // Stored as given, even empty or unknown: the string lookup still honours it.
            m_settings.setString(settingKey, argument.substr(argumentPrefix.size()));
            break;
        }
    }
    const std::string stored =
        m_settings.string(settingKey).value_or(std::string(rawValue(AppLanguage::system)));
    m_selection = appLanguageFromRawValue(stored).value_or(AppLanguage::system);
}

void LanguageStore::select(AppLanguage language) {
    // The setting goes first so that whatever rebuilds on the notification finds the new code.
    m_settings.setString(settingKey, std::string(rawValue(language)));
    if (willChange)
        willChange(language);
    m_selection = language;
    if (didChange)
        didChange(language);
}

} // namespace purslet
