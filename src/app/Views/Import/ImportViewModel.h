#pragma once

#include "Import/ImportCommit.h"
#include "Import/ImportPreview.h"
#include "Platform/SlicedTask.h"
#include "Store/ContextSubscription.h"
#include "Store/StoreAppend.h"

#include "AppEnvironment.h"
#include "Platform/SafetyBackup.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace purslet {

// The rows of the import screen: each data row of the file as it will be stored, its tick and,
// for a row that is skipped, why.
class ImportRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of ImportViewModel")

  public:
    enum Role {
        LineRole = Qt::UserRole + 1,
        DateTextRole,
        AmountTextRole,
        CategoryTextRole,
        NoteRole,
        StatusTextRole,
        TickedRole,
        TickableRole,
    };
    using QAbstractListModel::QAbstractListModel;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void reset(const ImportPreview* preview, std::vector<QString> categoryNames);
    void rowChanged(int row);

  private:
    const ImportPreview* m_preview = nullptr;
    std::vector<QString> m_categoryNames; // by created index: "+" names; existing looked up
    friend class ImportViewModel;
};

// The import screen: a file read on a worker, its encoding, column mapping, date order and
// decimal mark, the rows exactly as they will be stored with a tick each, and the import with
// its undo. Nothing is written before confirm().
class ImportViewModel : public QObject, private ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString encoding READ encoding NOTIFY changed)
    Q_PROPERTY(int encodingIndex READ encodingIndex NOTIFY changed)
    Q_PROPERTY(QStringList encodings READ encodings CONSTANT)
    Q_PROPERTY(QStringList columns READ columns NOTIFY changed)
    // The first rows under each column, one text per column.
    Q_PROPERTY(QStringList columnSamples READ columnSamples NOTIFY changed)
    // What each column is used for (ColumnRole), one per column.
    Q_PROPERTY(QVariantList columnRoles READ columnRoles NOTIFY changed)
    Q_PROPERTY(QStringList roleNames READ roleNames CONSTANT)
    Q_PROPERTY(bool mappingComplete READ mappingComplete NOTIFY changed)
    // The columns are mapped as the user mapped a file with the same header before.
    Q_PROPERTY(bool mappingRemembered READ mappingRemembered NOTIFY changed)
    // A change of mapping or reading is being worked out: the rows shown are the previous ones.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Each category named in the file: {source, rows, option (into categoryOptions), newName}.
    Q_PROPERTY(QVariantList categoryMappings READ categoryMappings NOTIFY changed)
    // Where a source category can go: "No category", "New category", then the stored ones.
    Q_PROPERTY(QStringList categoryOptions READ categoryOptions NOTIFY changed)
    Q_PROPERTY(bool askDateOrder READ askDateOrder NOTIFY changed)
    Q_PROPERTY(QStringList dateChoices READ dateChoices NOTIFY changed)
    Q_PROPERTY(int dateChoice READ dateChoice NOTIFY changed)
    Q_PROPERTY(bool askDecimalMark READ askDecimalMark NOTIFY changed)
    Q_PROPERTY(bool decimalComma READ decimalComma NOTIFY changed)
    Q_PROPERTY(bool spendingNegative READ spendingNegative NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString incomingText READ incomingText NOTIFY changed)
    Q_PROPERTY(int toImport READ toImport NOTIFY changed)
    Q_PROPERTY(QString importButtonText READ importButtonText NOTIFY changed)
    Q_PROPERTY(purslet::ImportRowsModel* rows READ rows CONSTANT)
    // Every skipped or failed line: "Line N: <text> (<reason>)".
    Q_PROPERTY(QStringList problems READ problems NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    // While importing: the share of rows written, from 0 to 1.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // Asked when the backup written before an import cannot be made.
    Q_PROPERTY(purslet::SafetyBackup* safety READ safety CONSTANT)

  public:
    enum class Phase { Empty, Reading, Ready, Failed, Importing, Imported };
    Q_ENUM(Phase)
    enum class ColumnRole { Unused, Date, Amount, Debit, Credit, Category, Note, Currency, Indicator };
    Q_ENUM(ColumnRole)

    explicit ImportViewModel(QObject* parent = nullptr);
    ~ImportViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    [[nodiscard]] SafetyBackup* safety() { return &m_safety; }
    void setEnvironment(AppEnvironment* environment);

    // Reads a file (a file URL or a path) on a worker and shows its preview.
    Q_INVOKABLE void openFile(const QString& location);
    // Reads the same bytes again in another encoding (an index into encodings).
    Q_INVOKABLE void chooseEncoding(int index);
    Q_INVOKABLE void setColumnRole(int column, int role);
    Q_INVOKABLE void chooseDateOrder(int index);
    Q_INVOKABLE void chooseDecimalComma(bool comma);
    Q_INVOKABLE void flipSpending();
    Q_INVOKABLE void toggleRow(int row);
    // Sends the rows of a source category (an index into categoryMappings) to an option of
    // categoryOptions.
    Q_INVOKABLE void setCategoryOption(int source, int option);
    // Names the category an import makes for a source category ("New category" chosen).
    Q_INVOKABLE void renameNewCategory(int source, const QString& name);
    // Backs up the store (as a restore does), then stores every ticked row in one save.
    Q_INVOKABLE void confirm();
    // Gives up an import still being written: the store stays as it was.
    Q_INVOKABLE void cancelImport();
    // Removes what the import just made ("Undo" in the banner).
    Q_INVOKABLE void undo();
    // Forgets the file (the screen closes).
    Q_INVOKABLE void close();

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] QString fileName() const { return m_fileName; }
    [[nodiscard]] QString errorMessage() const { return m_error; }
    [[nodiscard]] QString encoding() const;
    [[nodiscard]] int encodingIndex() const;
    [[nodiscard]] QStringList encodings() const;
    [[nodiscard]] QStringList columns() const;
    [[nodiscard]] QStringList columnSamples() const;
    [[nodiscard]] QVariantList columnRoles() const;
    [[nodiscard]] QStringList roleNames() const;
    [[nodiscard]] bool mappingComplete() const { return m_preview && m_preview->mappingComplete; }
    [[nodiscard]] bool mappingRemembered() const { return m_mappingRemembered; }
    [[nodiscard]] bool busy() const { return m_pendingBuild; }
    [[nodiscard]] QVariantList categoryMappings() const;
    [[nodiscard]] QStringList categoryOptions() const;
    [[nodiscard]] bool askDateOrder() const { return m_preview && m_preview->dateFormats.size() > 1; }
    [[nodiscard]] QStringList dateChoices() const;
    [[nodiscard]] int dateChoice() const;
    [[nodiscard]] bool askDecimalMark() const { return m_preview && m_preview->decimalMarkOpen; }
    [[nodiscard]] bool decimalComma() const { return m_preview && m_preview->decimalMark == DecimalMark::comma; }
    [[nodiscard]] bool spendingNegative() const { return m_preview && m_preview->spendingNegative; }
    [[nodiscard]] QString summary() const;
    [[nodiscard]] QString incomingText() const;
    [[nodiscard]] int toImport() const { return m_preview ? static_cast<int>(m_preview->toImport) : 0; }
    [[nodiscard]] QString importButtonText() const;
    [[nodiscard]] ImportRowsModel* rows() const { return m_rows; }
    [[nodiscard]] QStringList problems() const;
    [[nodiscard]] QString bannerText() const { return m_banner; }
    [[nodiscard]] double progress() const { return m_progress; }
    // The name a row's category is shown with ("Books (new)" for one the import makes).
    [[nodiscard]] QString categoryName(const CategoryTarget& target) const;

  signals:
    void environmentChanged();
    void changed();
    // The import was stored (count expenses) or undone.
    void imported(int count);
    void undone();
    void progressChanged();

  private:
    // Any change of the records makes the store's values taken for the rows out of date.
    void contextDidChange(const ChangeSet& changes) override;
    void read(std::optional<std::string> encoding);
    void rebuild();
    // Reads (with bytes) or rebuilds the preview on a worker; a result older than the latest
    // request is dropped.
    void build(bool reread, std::optional<std::string> encoding);
    // Takes the store's values for the rows a slice per turn, then builds what was asked last.
    void takeStoreValues();
    // Lets go of the preview shown (the rows' model first), freed on a worker.
    void releasePreview();
    // Lets go of the store's values taken for the rows, freed on a worker.
    void releaseStoreValues();
    // Writes the records made on a worker (commit() makes them), or saves them here where the
    // store takes no append.
    void writeRecords(ImportedRecords records, const std::shared_ptr<const ImportPreview>& preview,
                      Date importedAt);
    void showPreview();
    void rememberMapping();
    [[nodiscard]] std::vector<PersistentID> categoryOptionIds() const;
    void commit();
    void adoptAppended();
    void finishImport(std::size_t count);
    void setProgress(double progress);
    void fail(const QString& message);

    QPointer<AppEnvironment> m_environment;
    Phase m_phase = Phase::Empty;
    QString m_fileName;
    QString m_error;
    QString m_banner;
    std::filesystem::path m_path;
    std::shared_ptr<const std::string> m_bytes; // once read
    std::shared_ptr<const ImportSource> m_source;
    // The store's values the rows are compared with, taken once for every rebuild until the
    // records change.
    std::shared_ptr<const ImportStoreSnapshot> m_store;
    SlicedTask* m_storeValues;
    // The build asked for while the store's values are being taken.
    struct WaitingBuild {
        bool reread = false;
        std::optional<std::string> encoding;
    };
    std::optional<WaitingBuild> m_waitingBuild;
    std::optional<WaitingBuild> m_lastBuild; // the build under way, or the latest one
    bool m_storeStale = false;               // the records changed while importing
    bool m_storeAwaitsLoad = false;          // the values wait for the background load
    ContextSubscription m_subscription;
    ImportChoices m_choices;
    // Shared with the worker that makes the import's records from it.
    std::shared_ptr<ImportPreview> m_preview;
    std::optional<std::int64_t> m_lastImport;
    int m_generation = 0;
    bool m_pendingBuild = false;
    bool m_mappingRemembered = false;
    ImportRowsModel* m_rows;
    // An import's records made on a worker, written by a worker, then adopted here in slices.
    bool m_making = false;
    QFuture<void> m_write;
    QFutureWatcher<void> m_writeProgress;
    std::shared_ptr<std::optional<StoreAppend::Written>> m_written;
    ModelContext* m_appendStore = nullptr;
    SlicedTask* m_adoption;
    // The time one record took to adopt in the steps so far (its list merge and its observers
    // included), so each step takes as many as its turn has time left for.
    double m_adoptionNsPerRecord = 0;
    std::size_t m_appendCount = 0;
    // Where the import's expenses count against budgets, for the one banner once it is stored.
    std::vector<BudgetTouch> m_budgetTouches;
    int m_writeGeneration = 0;
    double m_progress = 0;
    SafetyBackup m_safety{"Import without a backup of the current data?", "Import Anyway"};
};

} // namespace purslet
