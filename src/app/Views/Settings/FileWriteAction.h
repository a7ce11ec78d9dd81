#pragma once

#include "Exchange/ExchangeSnapshot.h"

#include <QFuture>
#include <QObject>

#include <cstddef>
#include <filesystem>
#include <functional>

namespace purslet {

class DataWork;

// Writing the records to a new file and offering it through the share sheet (export, backup):
// a snapshot of the records (with the categories or not) taken a slice per turn here, written
// by the action's writer on a worker, the bar counting the records written, then shared or put
// where the save dialog said. A failure shows its description.
class FileWriteAction : public QObject {
    Q_OBJECT

  public:
    using Progress = std::function<void(std::size_t written)>;
    using Writer = std::function<std::filesystem::path(const ExchangeSnapshot&, const Progress&)>;

    FileWriteAction(DataWork& work, const char* busyText, bool withCategories, Writer write, QObject* parent);
    ~FileWriteAction() override;

    // Writes a new file and offers it through the share sheet; with a destination (a place
    // chosen in the save dialog) the file is put there instead and the work says where it went.
    void run(std::filesystem::path destination = {});

  private:
    void write(ExchangeSnapshot snapshot, const std::filesystem::path& destination);

    DataWork& m_work;
    const char* m_busyText;
    bool m_withCategories;
    Writer m_write;
    QFuture<std::filesystem::path> m_job;
};

// "Export CSV…": the expenses as a CSV file.
class ExportCSVAction : public FileWriteAction {
    Q_OBJECT
  public:
    ExportCSVAction(DataWork& work, QObject* parent);
};

// "Back Up…": every record as a backup file.
class BackupAction : public FileWriteAction {
    Q_OBJECT
  public:
    BackupAction(DataWork& work, QObject* parent);
};

} // namespace purslet
