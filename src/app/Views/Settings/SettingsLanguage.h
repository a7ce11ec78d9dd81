#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace purslet {

class SettingsViewModel;

// The settings screen's language section: the three rows and the choice among them.
class SettingsLanguage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of SettingsViewModel")
    Q_PROPERTY(QString selection READ selection NOTIFY selectionChanged)
    // Fixed for the screen's life: a change of language rebuilds the screen, and the rows must
    // not be rebuilt under the tap that changed it.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)

  public:
    explicit SettingsLanguage(SettingsViewModel& screen);

    [[nodiscard]] QString selection() const;
    // The rows in order: {raw, title, subtitle}; only the system row has a subtitle.
    [[nodiscard]] QVariantList rows() const;
    // Makes the language the choice (also when it already is) and plays a selection haptic.
    Q_INVOKABLE void select(const QString& rawValue);

    // How the system row names the language in force.
    [[nodiscard]] static QString languageName(const QString& code);

  signals:
    void selectionChanged();

  private:
    SettingsViewModel& m_screen;
};

} // namespace purslet
