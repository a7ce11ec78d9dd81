#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace purslet {

// Stands in for the desktop's file manager: records the URLs handed to QDesktopServices.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace purslet
