#pragma once

#include "Support/Date.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace purslet {

class SettingsViewModel;

// The settings screen's about section: the haptics switch, the number of expenses and the build
// information (version, build date, signature expiry and its colour).
class SettingsAbout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of SettingsViewModel")
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsEnabledChanged)
    Q_PROPERTY(qint64 expenseCount READ expenseCount NOTIFY expenseCountChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY buildChanged)
    Q_PROPERTY(QString buildDateText READ buildDateText NOTIFY buildChanged)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY buildChanged)
    Q_PROPERTY(ExpiryTone expiryTone READ expiryTone NOTIFY buildChanged)

  public:
    // The colour of the signature-expiry value.
    enum class ExpiryTone { Secondary, Destructive, Warning };
    Q_ENUM(ExpiryTone)

    explicit SettingsAbout(SettingsViewModel& screen);

    [[nodiscard]] bool hapticsEnabled() const;
    // Persists the switch; switching it on plays a success haptic (the setting already reads on).
    void setHapticsEnabled(bool enabled);
    [[nodiscard]] qint64 expenseCount() const { return m_expenseCount; }

    [[nodiscard]] QString appVersion() const;
    [[nodiscard]] QString buildDateText() const;
    [[nodiscard]] QString expiryText() const;
    [[nodiscard]] ExpiryTone expiryTone() const;

    // The derived texts on their own.
    // "<CFBundleShortVersionString> (<CFBundleVersion>)" from the information file; "1.0" and
    // "1" stand in for entries that are missing or not text.
    [[nodiscard]] static QString appVersion(const std::filesystem::path& infoFile);
    // The install date in the medium date style, or "—".
    [[nodiscard]] static QString buildDateText(std::optional<Date> installedAt);
    // The expiry date, " · " and "Expires in %lld days" (never below 0), or "—".
    [[nodiscard]] static QString expiryText(std::optional<Date> installedAt,
                                            std::optional<std::int64_t> daysLeft);
    [[nodiscard]] static ExpiryTone expiryTone(std::optional<std::int64_t> daysLeft);

    // The screen's environment or the store changed: the numbers are read again.
    void refresh();

  signals:
    void hapticsEnabledChanged();
    void expenseCountChanged();
    void buildChanged();

  private:
    SettingsViewModel& m_screen;
    qint64 m_expenseCount = 0;
};

} // namespace purslet
