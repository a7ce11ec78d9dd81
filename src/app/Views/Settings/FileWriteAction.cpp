/*
 * Turns the stored records into a file in stages: run() marks the work busy and waits for the
 * store, a snapshot is copied on this thread, write() hands it to a worker, and the finish handler
 * ends the busy state before it shows the failure, the saved path or the share sheet. The two
 * subclasses differ only in their text, in whether categories are copied, and in the function that
 * produces the file.
 */
#include "Views/Settings/FileWriteAction.h"

#include "Exchange/Backup.h"
#include "Exchange/CSVExport.h"
#include "Platform/SaveDestination.h"
#include "Platform/SlicedSnapshot.h"
#include "Platform/WorkerJob.h"
#include "Views/Settings/DataWork.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QDir>
#include <QUrl>

#include <climits>

namespace purslet {

FileWriteAction::FileWriteAction(DataWork& work, const char* busyText, bool withCategories, Writer write,
                                 QObject* parent)
    : QObject(parent), m_work(work), m_busyText(busyText), m_withCategories(withCategories),
      m_write(std::move(write)) {}

// A write under way runs to its end; its file is not offered to a screen that is gone.
FileWriteAction::~FileWriteAction() = default;

void FileWriteAction::run(std::filesystem::path destination) {
    // With no store, or while other work runs, the call does nothing and shows no message.
    if (!m_work.store() || m_work.busy())
        return;
    m_work.setBusy(m_busyText);
    // The records are read here, where they live, a slice per turn; the worker writes from
    // plain values.
    m_work.whenLoaded([this, destination = std::move(destination)] {
        m_work.snapshots().take(m_withCategories, [this, destination](ExchangeSnapshot snapshot) {
            write(std::move(snapshot), destination);
        });
    });
}

void FileWriteAction::write(ExchangeSnapshot snapshot, const std::filesystem::path& destination) {
    // With 3 categories and 1,200 expenses the bar runs from 0 to 1,203. The sum is capped because
    // the progress range takes an int.
    const auto total =
        int(std::min<std::size_t>(snapshot.categories.size() + snapshot.expenses.size(), INT_MAX));
    // The job holds its own snapshot, writer and destination and uses nothing of this object, so
    // it can outlast the action.
    m_job = QtConcurrent::run([snapshot = std::move(snapshot), write = m_write, destination,
                               total](QPromise<std::filesystem::path>& promise) {
        promise.setProgressRange(0, total);
        std::filesystem::path written = write(snapshot, [&promise, total](std::size_t count) {
            promise.setProgressValue(int(std::min<std::size_t>(count, std::size_t(total))));
        });
        // A place chosen in the save dialog: the file written is put there (else it is shared).
        promise.addResult(destination.empty() ? std::move(written) : deliverTo(written, destination));
    });
    m_work.track(m_job);
    whenFinished(this, m_job, [this, chosen = !destination.empty()](QFuture<std::filesystem::path> done) {
        m_work.setBusy(nullptr);
        // Checked before result() is read, which would throw the worker's exception again here.
        if (const std::exception_ptr failure = failureOf(done)) {
            m_work.screen().showError(DataWork::describe(failure));
            return;
        }
        const QString file = QString::fromStdString(done.result().string());
        if (chosen)
            m_work.setSavedPath(QDir::toNativeSeparators(file));
        else
            m_work.screen().showSheet(SettingsViewModel::SheetKind::Share, 0, QUrl::fromLocalFile(file));
    });
}

ExportCSVAction::ExportCSVAction(DataWork& work, QObject* parent)
    : FileWriteAction(
          work, "Exporting…", false,
          [](const ExchangeSnapshot& snapshot, const Progress& progress) {
              return CSVExport::write(snapshot, progress);
          },
          parent) {}

BackupAction::BackupAction(DataWork& work, QObject* parent)
    : FileWriteAction(
          work, "Creating the backup…", true,
          [](const ExchangeSnapshot& snapshot, const Progress& progress) {
              // Called on the worker, like the CSV writer above: it gets the snapshot and the
              // progress callback, never the live store.
              return Backup::makeFile(snapshot, progress);
          },
          parent) {}

} // namespace purslet
