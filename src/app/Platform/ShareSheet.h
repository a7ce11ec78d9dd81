#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// The share panel's desktop form: it names the first shared file and offers to open its
// folder in the file manager or to put its path on the clipboard. It keeps no state beyond
// the items it was given and whether the path was copied.
class ShareSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QString path READ path NOTIFY itemsChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY itemsChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY itemsChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    // The last "Open" found no application for the file (the panel says so).
    Q_PROPERTY(bool openFailed READ openFailed NOTIFY openFailedChanged)
    // The name Save As proposes ("expenses-2026-12-30.csv", "purslet-backup-2026-12-30.json",
    // the local date) and the folder it starts in (documents, else home).
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY itemsChanged)
    Q_PROPERTY(QUrl documentsFolder READ documentsFolder CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // Where the last Save As put the file (empty before one succeeded).
    Q_PROPERTY(QString savedPath READ savedPath NOTIFY savedPathChanged)

  public:
    using QObject::QObject;

    [[nodiscard]] const QVariantList& items() const { return m_items; }
    // Items are file locations: QUrl values, file URLs as text, or plain paths.
    void setItems(const QVariantList& items);

    // The local path of the first item (empty when there is none).
    [[nodiscard]] QString path() const;
    [[nodiscard]] QString fileName() const;
    [[nodiscard]] QString folder() const;
    [[nodiscard]] bool copied() const { return m_copied; }

    // Opens the folder that holds the file; false when the desktop could not open it.
    Q_INVOKABLE bool openFolder() const;
    // Puts the file's full path on the clipboard.
    Q_INVOKABLE void copyPath();
    // Opens the file with the desktop's default application; false (and openFailed) when the
    // desktop has none for its type or could not start it.
    Q_INVOKABLE bool openFile();
    [[nodiscard]] bool openFailed() const { return m_openFailed; }
    // Copies the file to `destination` (a file URL or path) on a worker: a side file in the
    // target folder, flushed and renamed into place, readable by the owner only. Reports
    // saved() or saveFailed(description); a failed copy leaves no file behind.
    Q_INVOKABLE void saveAs(const QVariant& destination);

    [[nodiscard]] QString suggestedName() const;
    // The dated name of a new file of this suffix ("csv", "json"); empty for another suffix.
    [[nodiscard]] static QString suggestedNameFor(const QString& suffix);
    [[nodiscard]] static QUrl documentsFolder();
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const QString& savedPath() const { return m_savedPath; }

    // The local path of a file location given as a QUrl, a file URL text or a path.
    [[nodiscard]] static QString localPath(const QVariant& item);

  signals:
    void itemsChanged();
    void copiedChanged();
    void openFailedChanged();
    void savingChanged();
    void savedPathChanged();
    void saved(const QString& path);
    void saveFailed(const QString& description);

  private:
    QVariantList m_items;
    bool m_copied = false;
    bool m_openFailed = false;
    bool m_saving = false;
    QString m_savedPath;
};

} // namespace purslet
