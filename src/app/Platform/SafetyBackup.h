#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace purslet {

class AppEnvironment;

// The backup of the current data written before its content is replaced or added to (a restore,
// a CSV import). When that backup cannot be made, nothing goes on by itself: the user is told
// why and asked whether to go on without it, and the work goes on only on "Restore Anyway" (or
// the import's "Import Anyway"). One place for both, so both ask the same question.
class SafetyBackup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a screen")
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(QString title READ title NOTIFY askingChanged)
    Q_PROPERTY(QString message READ message NOTIFY askingChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY askingChanged)

  public:
    // The work that needs the backup: its question's title and its going-on button (string-table
    // keys, untranslated).
    SafetyBackup(const char* titleKey, const char* actionKey, QObject* parent = nullptr);

    // Writes the backup (where automatic backups exist for the store), then calls `decided` with
    // true to go on, or false when the user cancelled after the backup failed. A screen gone by
    // then is told nothing (`decided` is dropped with this object).
    void run(AppEnvironment* environment, std::function<void(bool goOn)> decided);

    [[nodiscard]] bool asking() const { return m_asking; }
    [[nodiscard]] QString title() const;
    // "Could not back up the current data: <why>".
    [[nodiscard]] QString message() const;
    [[nodiscard]] QString actionText() const;
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }

    // The answers to the question.
    Q_INVOKABLE void goOn();
    Q_INVOKABLE void cancel();

  signals:
    void askingChanged();

  private:
    void answer(bool goOn);

    const char* m_titleKey;
    const char* m_actionKey;
    bool m_asking = false;
    std::optional<QString> m_failure;
    std::function<void(bool)> m_decided;
};

} // namespace purslet
