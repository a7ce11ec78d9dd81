#include "ImportViewModel.h"

#include "Import/ImportCommit.h"
#include "Import/ImportError.h"
#include "Import/ImportHistory.h"
#include "Import/ImportSnapshot.h"
#include "Import/RememberedMappings.h"
#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Models/Money.h"
#include "Platform/AutomaticBackupService.h"
#include "Platform/WorkerJob.h"
#include "Store/ModelContext.h"
#include "Support/AppError.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <utility>

namespace purslet {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QString describe(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return q(appError->description());
    return QString::fromLocal8Bit(error.what());
}

// Records taken into the context per step of the sliced adoption: at most this many, and as many
// as fit in what is left of the turn at the pace of the steps before (a fixed number overran
// the turn by a whole step where the records cost more than thought, on a list of a million).
constexpr std::size_t kAdoptionStep = 5'000;
constexpr std::size_t kAdoptionLeast = 250;
// Until a step has been timed.
constexpr double kAdoptionFirstNsPerRecord = 1'500;
// Stored expenses copied per step of the sliced taking of the store's values.
constexpr std::size_t kStoreValuesStep = 10'000;

// How long after an import its mapping reaches the settings file.
constexpr int kMappingWriteDelayMs = 400;

// Rows shown under each column in the mapping.
constexpr std::size_t kSampleRows = 3;

QString reason(const ImportPreview& preview, const StagedRow& row) {
    switch (row.problem) {
    case RowProblem::none:
        return {};
    case RowProblem::raggedRow:
        return q(L10n::t("The row has another number of fields than the header."));
    case RowProblem::unterminatedQuote:
        return q(L10n::t("A quoted field is not closed."));
    case RowProblem::noDate:
        return q(L10n::t("The row has no date."));
    case RowProblem::badDate:
        return q(L10n::t("The date cannot be read."));
    case RowProblem::noAmount:
        return q(L10n::t("The row has no amount."));
    case RowProblem::badAmount:
        return q(L10n::t("The amount cannot be read."));
    case RowProblem::tooManyFractionDigits:
        return q(L10n::t("The amount has more than two decimal places."));
    case RowProblem::amountOutOfRange:
        return q(L10n::t("The amount must be more than 0 and at most 1,000,000."));
    case RowProblem::unknownIndicator:
        return q(L10n::t("The debit/credit column says neither."));
    case RowProblem::incoming:
        return q(L10n::t("Incoming payment"));
    case RowProblem::otherCurrency:
        return q(L10n::format("In %@", preview.currency(row)));
    case RowProblem::duplicate:
        return q(L10n::t("Already in Purslet"));
    }
    return {};
}

QString dayText(const ParsedDate& d) {
    if (d.year == 0)
        return QStringLiteral("—");
    return q(mediumDateText(Date(double(daysFromCivil(d.year, d.month, d.day)) * 86400.0 + 43200.0)));
}

} // namespace

// ---- Rows

int ImportRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_preview ? 0 : static_cast<int>(m_preview->rows.size());
}

QVariant ImportRowsModel::data(const QModelIndex& index, int role) const {
    if (!m_preview || !index.isValid() || index.row() >= rowCount())
        return {};
    const StagedRow& row = m_preview->rows[static_cast<std::size_t>(index.row())];
    const bool readable = row.status != RowStatus::failed;
    switch (role) {
    case LineRole:
        return static_cast<qint64>(row.line);
    case DateTextRole:
        return readable ? q(mediumDateText(row.date)) : QString();
    case AmountTextRole:
        return readable ? q(Money::display(row.cents)) : QString();
    case CategoryTextRole: {
        auto* vm = qobject_cast<ImportViewModel*>(parent());
        return vm ? vm->categoryName(row.category) : QString();
    }
    case NoteRole:
        return q(m_preview->note(row));
    case StatusTextRole:
        return reason(*m_preview, row);
    case TickedRole:
        return row.ticked;
    case TickableRole:
        return row.status == RowStatus::ready || row.status == RowStatus::duplicate;
    default:
        return {};
    }
}

QHash<int, QByteArray> ImportRowsModel::roleNames() const {
    return {{LineRole, "line"},         {DateTextRole, "dateText"}, {AmountTextRole, "amountText"},
            {CategoryTextRole, "categoryText"}, {NoteRole, "note"},     {StatusTextRole, "statusText"},
            {TickedRole, "ticked"},     {TickableRole, "tickable"}};
}

void ImportRowsModel::reset(const ImportPreview* preview, std::vector<QString> categoryNames) {
    beginResetModel();
    m_preview = preview;
    m_categoryNames = std::move(categoryNames);
    endResetModel();
}

void ImportRowsModel::rowChanged(int row) {
    emit dataChanged(index(row), index(row), {TickedRole});
}

// ---- The screen

ImportViewModel::ImportViewModel(QObject* parent)
    : QObject(parent), m_storeValues(new SlicedTask(this)), m_rows(new ImportRowsModel(this)),
      m_adoption(new SlicedTask(this)) {
    connect(&m_writeProgress, &QFutureWatcher<void>::progressValueChanged, this, [this](int value) {
        const int maximum = m_writeProgress.progressMaximum();
        if (maximum > 0)
            setProgress(double(value) / double(maximum));
    });
}

ImportViewModel::~ImportViewModel() {
    ++m_writeGeneration; // a continuation still queued does nothing
    if (m_write.isValid() && !m_write.isFinished()) {
        m_write.cancel(); // the worker gives up at its next count, unless it has committed
        (void)failureOf(m_write);
    }
    // The store holds the import already: the context must show it too.
    if (m_written && *m_written && m_appendStore) {
        while (!StoreAppend::adopt(*m_appendStore, **m_written, kAdoptionStep)) {
        }
    }
}

void ImportViewModel::contextDidChange(const ChangeSet& changes) {
    if (changes.empty())
        return;
    // Records merged by the background load were stored all along; any other change is one the
    // rows shown may not have been compared with.
    const bool recordsChanged = !changes.onlyLoaded();
    if (m_phase == Phase::Importing) {
        // The import's own records arriving, a slice per turn: the values are freed once it is
        // over. Freed now, on a worker, they were given back to the system while the slices ran,
        // and the slices waited for the memory the worker held.
        if (recordsChanged)
            m_storeStale = true;
        return;
    }
    releaseStoreValues();
    // Values being taken are out of date too: taken again from the start.
    if (m_storeValues->running()) {
        m_storeValues->cancel();
        takeStoreValues();
    }
    // The rows shown (or being worked out) were compared with the records as they were: a
    // record added or changed since may now equal a row shown as new, or one removed leave a row
    // marked as already there. They are worked out again with the values as they are now, with
    // the user's choices and ticks; until then the import cannot be confirmed.
    if (m_storeAwaitsLoad && m_environment && m_environment->context().isFullyLoaded()) {
        m_storeAwaitsLoad = false;
        takeStoreValues();
    }
    if (!m_environment || !recordsChanged)
        return;
    if (m_pendingBuild && !m_waitingBuild && m_lastBuild)
        build(m_lastBuild->reread, m_lastBuild->encoding); // its values are out of date
    else if (!m_pendingBuild && m_preview && m_phase == Phase::Ready)
        rebuild();
}

void ImportViewModel::releaseStoreValues() {
    m_storeStale = false;
    // The values of a million expenses take longer than a frame to free: a worker frees them
    // (a preview being built may hold them still).
    if (m_store)
        QThreadPool::globalInstance()->start([values = std::move(m_store)]() mutable { values.reset(); });
    m_store.reset();
}

void ImportViewModel::setProgress(double progress) {
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void ImportViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    m_environment = environment;
    releaseStoreValues();
    m_storeValues->cancel();
    if (m_waitingBuild) {
        m_waitingBuild.reset();
        m_pendingBuild = false;
    }
    m_subscription.reset();
    if (m_environment)
        m_subscription = m_environment->context().subscribe(*this);
    emit environmentChanged();
}

void ImportViewModel::fail(const QString& message) {
    m_error = message;
    m_phase = Phase::Failed;
    releasePreview();
    emit changed();
}

void ImportViewModel::openFile(const QString& location) {
    // The rows being written belong to the file before: it is finished first.
    if (m_phase == Phase::Importing)
        return;
    const QUrl url(location);
    const QString path = url.isLocalFile() ? url.toLocalFile() : location;
    m_fileName = QFileInfo(path).fileName();
    m_choices = ImportChoices();
    m_source.reset();
    m_banner.clear();
    m_lastImport.reset();
    m_bytes.reset();
    m_path = path.toStdString();
    read(std::nullopt);
}

void ImportViewModel::chooseEncoding(int index) {
    if (!m_bytes || index < 0 || index >= static_cast<int>(importEncodings.size()))
        return;
    m_choices.mapping.reset();
    read(std::string(importEncodings[static_cast<std::size_t>(index)]));
}

void ImportViewModel::read(std::optional<std::string> encoding) {
    if (!m_environment)
        return;
    m_phase = Phase::Reading;
    m_error.clear();
    m_mappingRemembered = false;
    build(true, std::move(encoding));
}

void ImportViewModel::rebuild() {
    if (!m_source || !m_environment)
        return;
    build(false, std::nullopt);
}

void ImportViewModel::build(bool reread, std::optional<std::string> encoding) {
    if (m_storeStale)
        releaseStoreValues();
    const int generation = ++m_generation;
    m_lastBuild = WaitingBuild{reread, encoding};
    m_pendingBuild = true;
    emit changed();
    m_choices.languageCode = L10n::effectiveCode();
    // The store's values are taken here, where the records live; the worker reads only them.
    if (!m_store) {
        if (m_waitingBuild && !reread) {
            // A file being read stays the one read; it is built with the latest choices.
        } else {
            m_waitingBuild = WaitingBuild{reread, std::move(encoding)};
        }
        takeStoreValues();
        return;
    }
    auto store = m_store;
    std::optional<RememberedMappings> remembered;
    if (reread && !m_choices.mapping)
        remembered = RememberedMappings::parse(
            m_environment->settings().string(rememberedMappingsKey).value_or(std::string()));
    struct Built {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const ImportSource> source;
        std::shared_ptr<ImportPreview> preview;
        bool mappingRemembered = false;
    };
    std::shared_ptr<const ImportSource> source = reread ? nullptr : m_source;
    whenFinished(this, QtConcurrent::run([bytes = m_bytes, path = m_path, source = std::move(source), encoding = std::move(encoding),
                       store, choices = m_choices,
                       remembered = std::move(remembered)](QPromise<Built>& promise) mutable {
        Built built;
        // A file of up to 256 MB is read here, never on the interface thread.
        if (!bytes)
            bytes = readImportFile(path);
        throwIfCancelled(promise);
        if (!source)
            source = std::make_shared<const ImportSource>(ImportSource::read(bytes, encoding));
        built.bytes = std::move(bytes);
        throwIfCancelled(promise);
        // A file of no known layout whose header was mapped before is offered that mapping.
        if (remembered && !choices.mapping && source->guess.layout == ImportLayout::other)
            if (auto mapping = remembered->find(source->headerKey(), static_cast<int>(source->csv.fieldCount))) {
                choices.mapping = std::move(*mapping);
                built.mappingRemembered = true;
            }
        built.preview = std::make_shared<ImportPreview>(buildImportPreview(*source, *store, choices));
        built.source = std::move(source);
        promise.addResult(std::move(built));
    }), [this, generation](QFuture<Built> done) {
        if (generation != m_generation)
            return; // a later read or change replaced it
        m_pendingBuild = false;
        if (const std::exception_ptr failure = failureOf(done)) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                fail(describe(error));
            } catch (...) {
                fail(q(L10n::t("The file could not be read.")));
            }
            return;
        }
        // A copy of the few pointers, not takeResult(): taking resets the future's state, and
        // a worker whose promise is released after that reports it finished a second time,
        // running this continuation again.
        Built built = done.result();
        m_bytes = std::move(built.bytes);
        m_source = std::move(built.source);
        // The preview shown before goes on a worker: a million rows take longer than a frame
        // to free. The rows' model lets go of it first.
        releasePreview();
        m_preview = std::move(built.preview);
        if (built.mappingRemembered) {
            m_choices.mapping = m_preview->mapping;
            m_mappingRemembered = true;
        }
        // Rows the user ticked or unticked while this was worked out keep what the user made them.
        for (std::size_t i = 0; i < m_preview->rows.size(); ++i) {
            const StagedRow& r = m_preview->rows[i];
            m_preview->setTicked(i, (r.status == RowStatus::ready) != (m_choices.toggled.count(r.record) > 0));
        }
        showPreview();
    });
}

void ImportViewModel::releasePreview() {
    m_rows->reset(nullptr, {});
    if (std::shared_ptr<ImportPreview> before = std::move(m_preview))
        QThreadPool::globalInstance()->start([before = std::move(before)]() mutable { before.reset(); });
}

void ImportViewModel::takeStoreValues() {
    if (m_storeValues->running() || !m_environment)
        return; // the values under way serve the latest request too
    // Stored expenses the background load has not read yet could equal rows of the file: compared
    // with part of the store, a file opened at start-up (from the file manager) would bring in
    // duplicates of older expenses unmarked. The rows wait for the rest of the store.
    if (!m_environment->context().isFullyLoaded()) {
        m_storeAwaitsLoad = true;
        return;
    }
    auto taking = std::make_shared<ImportStoreSnapshot>(beginImportSnapshot(m_environment->context()));
    m_storeValues->start(
        [this, taking](const SlicedTask::Turn&) {
            return continueImportSnapshot(m_environment->context(), *taking, kStoreValuesStep)
                       ? SlicedTask::Status::finished
                       : SlicedTask::Status::more;
        },
        [this, taking] {
            m_store = taking;
            if (auto waiting = std::exchange(m_waitingBuild, std::nullopt))
                build(waiting->reread, std::move(waiting->encoding));
        });
}

void ImportViewModel::showPreview() {
    m_phase = Phase::Ready;
    std::vector<QString> names;
    for (const auto& n : m_preview->newCategories)
        names.push_back(q(n.name));
    m_rows->reset(m_preview.get(), std::move(names));
    emit changed();
}

QString ImportViewModel::categoryName(const CategoryTarget& target) const {
    switch (target.kind) {
    case CategoryTarget::Kind::none:
        return {};
    case CategoryTarget::Kind::created:
        return m_preview && target.created < m_preview->newCategories.size()
                   ? q(L10n::format("%@ (new)", m_preview->newCategories[target.created].name))
                   : QString();
    case CategoryTarget::Kind::existing:
        if (m_environment)
            for (const auto& c : m_environment->context().categories())
                if (c->persistentModelID() == target.existing)
                    return q(c->displayName());
        return {};
    }
    return {};
}

void ImportViewModel::setColumnRole(int column, int role) {
    if (!m_preview || column < 0 || column >= static_cast<int>(m_source->csv.fieldCount))
        return;
    // The latest mapping asked for, also while the one before it is still worked out.
    ColumnMapping m = m_choices.mapping.value_or(m_preview->mapping);
    // The column leaves whatever it was used for.
    const auto drop = [column](std::optional<int>& slot) {
        if (slot == column)
            slot.reset();
    };
    drop(m.date);
    drop(m.amount);
    drop(m.debit);
    drop(m.credit);
    drop(m.category);
    drop(m.currency);
    drop(m.indicator);
    m.note.erase(std::remove(m.note.begin(), m.note.end(), column), m.note.end());
    switch (static_cast<ColumnRole>(role)) {
    case ColumnRole::Unused:
        break;
    case ColumnRole::Date:
        m.date = column;
        break;
    case ColumnRole::Amount:
        m.amount = column;
        break;
    case ColumnRole::Debit:
        m.debit = column;
        break;
    case ColumnRole::Credit:
        m.credit = column;
        break;
    case ColumnRole::Category:
        m.category = column;
        break;
    case ColumnRole::Note:
        m.note.push_back(column);
        std::sort(m.note.begin(), m.note.end());
        break;
    case ColumnRole::Currency:
        m.currency = column;
        break;
    case ColumnRole::Indicator:
        m.indicator = column;
        break;
    }
    if (m.debit && m.credit && !m.amount)
        m.amountKind = ColumnMapping::AmountKind::debitCredit;
    else if (m.amount && m.indicator)
        m.amountKind = ColumnMapping::AmountKind::withIndicator;
    else
        m.amountKind = ColumnMapping::AmountKind::single;
    m_choices.mapping = m;
    m_choices.dateFormat.reset();
    m_choices.decimalMark.reset();
    m_choices.spendingNegative.reset();
    rebuild();
}

void ImportViewModel::chooseDateOrder(int index) {
    if (!m_preview || index < 0 || index >= static_cast<int>(m_preview->dateFormats.size()))
        return;
    m_choices.dateFormat = m_preview->dateFormats[static_cast<std::size_t>(index)];
    rebuild();
}

void ImportViewModel::chooseDecimalComma(bool comma) {
    if (!m_preview)
        return;
    m_choices.decimalMark = comma ? DecimalMark::comma : DecimalMark::point;
    rebuild();
}

void ImportViewModel::flipSpending() {
    if (!m_preview)
        return;
    m_choices.spendingNegative = !m_preview->spendingNegative;
    rebuild();
}

void ImportViewModel::toggleRow(int row) {
    if (!m_preview || row < 0 || row >= static_cast<int>(m_preview->rows.size()) || m_phase != Phase::Ready)
        return;
    StagedRow& r = m_preview->rows[static_cast<std::size_t>(row)];
    if (r.status != RowStatus::ready && r.status != RowStatus::duplicate)
        return;
    m_preview->setTicked(static_cast<std::size_t>(row), !r.ticked);
    if (!m_choices.toggled.erase(r.record))
        m_choices.toggled.insert(r.record);
    m_rows->rowChanged(row);
    emit changed();
}

void ImportViewModel::confirm() {
    // While a change is worked out the rows shown are not what the user asked for.
    if (!m_preview || !m_environment || m_phase != Phase::Ready || m_pendingBuild || m_preview->toImport == 0)
        return;
    if (m_storeStale) {
        // The records changed during an import that did not happen: the rows are worked out
        // again first.
        releaseStoreValues();
        rebuild();
        return;
    }
    m_phase = Phase::Importing;
    emit changed();
    // The current data is backed up first, by the rule a restore follows: when that backup
    // cannot be made the user decides whether to go on without it.
    m_safety.run(m_environment, [this](bool goOn) {
        if (goOn) {
            commit();
            return;
        }
        m_phase = Phase::Ready;
        emit changed();
    });
}

void ImportViewModel::commit() {
    if (!m_preview || !m_environment)
        return;
    setProgress(0);
    // The records are made on a worker: a million of them take far longer than a frame. It
    // reads the preview (shared, not changed while importing) and the categories taken here.
    const Date now = Clock::now();
    const int generation = ++m_writeGeneration;
    struct Made {
        ImportedRecords records;
        std::vector<BudgetTouch> touches;
    };
    m_making = true;
    std::shared_ptr<const ImportPreview> preview = m_preview;
    whenFinished(this, QtConcurrent::run([preview, categories = m_environment->context().categories(), now]() {
        auto made = std::make_shared<Made>();
        made->records = makeImportRecords(categories, *preview, now);
        made->touches = BudgetCenter::touches(made->records.expenses);
        return made;
    }), [this, generation, preview, now](QFuture<std::shared_ptr<Made>> done) {
        if (generation != m_writeGeneration)
            return; // cancelled or gone: nothing was stored
        m_making = false;
        if (const std::exception_ptr failure = failureOf(done)) {
            m_phase = Phase::Ready;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                m_error = describe(error);
            } catch (...) {
                m_error = q(L10n::t("The changes could not be saved."));
            }
            emit changed();
            return;
        }
        const std::shared_ptr<Made> made = done.result();
        m_budgetTouches = std::move(made->touches);
        writeRecords(std::move(made->records), preview, now);
    });
}

void ImportViewModel::writeRecords(ImportedRecords records, const std::shared_ptr<const ImportPreview>& preview,
                                   Date now) {
    if (!m_environment)
        return;
    ModelContext& context = m_environment->context();
    try {
        const std::size_t count = records.expenses.size();
        // A store on disk: a worker writes every row in one transaction on its own connection,
        // then this thread takes the records in a slice per turn. Until the commit nothing has
        // changed; a failure or a cancellation leaves the store and the lists as they were.
        if (auto job = ImportHistory::beginAppend(context, std::move(records), now)) {
            m_appendStore = &context;
            m_appendCount = count;
            m_written = std::make_shared<std::optional<StoreAppend::Written>>();
            const auto total = int(std::min<std::size_t>(job->records.categories.size() + count, INT_MAX));
            const int generation = ++m_writeGeneration;
            m_write = QtConcurrent::run([job = std::move(*job), written = m_written,
                                         total](QPromise<void>& promise) mutable {
                promise.setProgressRange(0, total);
                *written = ImportHistory::writeAppend(std::move(job), [&promise, total](std::size_t rows) {
                    throwIfCancelled(promise);
                    promise.setProgressValue(int(std::min<std::size_t>(rows, std::size_t(total))));
                });
            });
            m_writeProgress.setFuture(m_write);
            whenFinished(this, m_write, [this, generation](QFuture<void> done) {
                if (generation != m_writeGeneration)
                    return;
                if (const std::exception_ptr failure = failureOf(done)) {
                    m_written.reset();
                    m_appendStore = nullptr;
                    m_phase = Phase::Ready;
                    try {
                        std::rethrow_exception(failure);
                    } catch (const JobCancelled&) {
                        m_error.clear();
                    } catch (const std::exception& error) {
                        m_error = describe(error);
                    } catch (...) {
                        m_error = q(L10n::t("The changes could not be saved."));
                    }
                    setProgress(0);
                    emit changed();
                    return;
                }
                setProgress(1); // every row written: the bar stays full while they are taken in
                adoptAppended();
            });
            return;
        }
        // The append took the records and left them untouched: the same ones are made again here,
        // where the store is saved the one way (in memory, or with unsaved changes).
        ImportHistory::saveImport(context, makeImportRecords(context, *preview, now), now);
        setProgress(1);
        finishImport(count);
    } catch (const std::exception& error) {
        m_phase = Phase::Ready;
        m_error = describe(error);
        emit changed();
    }
}

void ImportViewModel::adoptAppended() {
    m_adoptionNsPerRecord = kAdoptionFirstNsPerRecord;
    m_adoption->start(
        [this](const SlicedTask::Turn& turn) {
            StoreAppend::Written& written = **m_written;
            // Three quarters of the time left, so a step a little slower than the last still ends
            // within the turn.
            const double left = std::max<double>(0, static_cast<double>(turn.remaining().count()) * 1000 * 0.75);
            const auto count = std::clamp(static_cast<std::size_t>(left / m_adoptionNsPerRecord), kAdoptionLeast,
                                          kAdoptionStep);
            const std::size_t before = written.placed;
            QElapsedTimer clock;
            clock.start();
            const bool done = StoreAppend::adopt(*m_appendStore, written, count);
            if (const std::size_t taken = written.placed - before; taken > 0) {
                const double pace = static_cast<double>(clock.nsecsElapsed()) / static_cast<double>(taken);
                // Mostly the latest step's: the pace changes with the list and the observers.
                m_adoptionNsPerRecord = std::max(50.0, 0.3 * m_adoptionNsPerRecord + 0.7 * pace);
            }
            return done ? SlicedTask::Status::finished : SlicedTask::Status::more;
        },
        [this] {
            // The written records' bookkeeping is freed off this thread.
            QThreadPool::globalInstance()->start([written = std::move(m_written)]() mutable { written.reset(); });
            m_written.reset();
            m_appendStore = nullptr;
            finishImport(m_appendCount);
        });
}

void ImportViewModel::cancelImport() {
    if (m_phase == Phase::Importing && m_making) {
        // The records are still being made: nothing is stored, and they are dropped when made.
        ++m_writeGeneration;
        m_making = false;
        m_phase = Phase::Ready;
        m_error.clear();
        setProgress(0);
        emit changed();
        return;
    }
    if (m_phase != Phase::Importing || !m_write.isValid() || m_write.isFinished())
        return;
    m_write.cancel();
    (void)failureOf(m_write); // the worker gives up at its next count
    if (m_written && *m_written) {
        // It had committed already: the import is stored, so it is shown and can be undone.
        ++m_writeGeneration;
        setProgress(1);
        adoptAppended();
        return;
    }
    ++m_writeGeneration; // its continuation is never called; nothing was stored
    m_written.reset();
    m_appendStore = nullptr;
    m_phase = Phase::Ready;
    m_error.clear();
    setProgress(0);
    emit changed();
}

void ImportViewModel::finishImport(std::size_t count) {
    if (!m_environment)
        return;
    releaseStoreValues(); // compared with the records before the import
    rememberMapping();
    try {
        const auto last = ImportHistory::lastImport(m_environment->context());
        m_lastImport = last ? std::optional<std::int64_t>(last->id) : std::nullopt;
    } catch (const std::exception&) {
        m_lastImport.reset(); // stored, but not offered to undo here
    }
    m_environment->budgets()->checkSaved(std::exchange(m_budgetTouches, {}));
    m_phase = Phase::Imported;
    m_banner = q(L10n::format("Imported %lld expenses", static_cast<std::int64_t>(count)));
    m_error.clear();
    emit changed();
    emit imported(static_cast<int>(count));
}

void ImportViewModel::rememberMapping() {
    if (!m_source || !m_preview || m_preview->layout != ImportLayout::other || !m_source->csv.header)
        return;
    UserSettings& settings = m_environment->settings();
    auto remembered = RememberedMappings::parse(settings.string(rememberedMappingsKey).value_or(std::string()));
    remembered.remember(m_source->headerKey(), m_preview->mapping);
    // Only a convenience: a settings file that cannot be written loses nothing imported. Held
    // now and written a moment later, in a turn of its own: the synced write held up the turn
    // that ends the import.
    settings.setStringUnwritten(rememberedMappingsKey, remembered.text());
    QTimer::singleShot(kMappingWriteDelayMs, this, [this] {
        if (m_environment)
            (void)m_environment->settings().flush();
    });
}

std::vector<PersistentID> ImportViewModel::categoryOptionIds() const {
    std::vector<PersistentID> ids;
    if (m_environment)
        for (const auto& c : m_environment->context().categories())
            ids.push_back(c->persistentModelID());
    return ids;
}

QStringList ImportViewModel::categoryOptions() const {
    QStringList list{q(L10n::t("No category")), q(L10n::t("New category"))};
    if (m_environment)
        for (const auto& c : m_environment->context().categories())
            list << q(c->emoji()) + QStringLiteral(" ") + q(c->displayName());
    return list;
}

QVariantList ImportViewModel::categoryMappings() const {
    QVariantList list;
    if (!m_preview)
        return list;
    const auto ids = categoryOptionIds();
    for (const auto& a : m_preview->categories) {
        int option = 0;
        QString newName;
        switch (a.target.kind) {
        case CategoryTarget::Kind::none:
            break;
        case CategoryTarget::Kind::created:
            option = 1;
            if (a.target.created < m_preview->newCategories.size())
                newName = q(m_preview->newCategories[a.target.created].name);
            break;
        case CategoryTarget::Kind::existing: {
            const auto found = std::find(ids.begin(), ids.end(), a.target.existing);
            option = found == ids.end() ? 0 : 2 + static_cast<int>(found - ids.begin());
            break;
        }
        }
        // A source whose rows are none of them imported gets no new category: "New" stays
        // chosen when the user chose it.
        const auto choice = m_choices.categories.find(a.source);
        if (choice != m_choices.categories.end() && choice->second.kind == CategoryTarget::Kind::created &&
            option != 1 && a.target.kind == CategoryTarget::Kind::none) {
            option = 1;
            newName = q(choice->second.newName.empty() ? a.source : choice->second.newName);
        }
        list << QVariantMap{{QStringLiteral("source"), q(a.source)},
                            {QStringLiteral("rows"), static_cast<qint64>(a.rows)},
                            {QStringLiteral("option"), option},
                            {QStringLiteral("newName"), newName}};
    }
    return list;
}

void ImportViewModel::setCategoryOption(int source, int option) {
    if (!m_preview || source < 0 || source >= static_cast<int>(m_preview->categories.size()) || option < 0)
        return;
    const std::string& name = m_preview->categories[static_cast<std::size_t>(source)].source;
    ImportChoices::CategoryChoice choice;
    if (option == 0) {
        choice.kind = CategoryTarget::Kind::none;
    } else if (option == 1) {
        choice.kind = CategoryTarget::Kind::created;
        const auto previous = m_choices.categories.find(name);
        if (previous != m_choices.categories.end() && previous->second.kind == CategoryTarget::Kind::created)
            choice.newName = previous->second.newName;
    } else {
        const auto ids = categoryOptionIds();
        const auto index = static_cast<std::size_t>(option - 2);
        if (index >= ids.size())
            return;
        choice.kind = CategoryTarget::Kind::existing;
        choice.existing = ids[index];
    }
    m_choices.categories[name] = std::move(choice);
    rebuild();
}

void ImportViewModel::renameNewCategory(int source, const QString& name) {
    if (!m_preview || source < 0 || source >= static_cast<int>(m_preview->categories.size()))
        return;
    const std::string& sourceName = m_preview->categories[static_cast<std::size_t>(source)].source;
    ImportChoices::CategoryChoice choice;
    choice.kind = CategoryTarget::Kind::created;
    choice.newName = name.trimmed().toStdString();
    const auto previous = m_choices.categories.find(sourceName);
    if (previous != m_choices.categories.end() && previous->second.kind == choice.kind &&
        previous->second.newName == choice.newName)
        return;
    m_choices.categories[sourceName] = std::move(choice);
    rebuild();
}

void ImportViewModel::undo() {
    if (!m_environment || !m_lastImport)
        return;
    try {
        ModelContext& context = m_environment->context();
        ImportHistory::undo(context, ImportHistory::planUndo(context, *m_lastImport));
    } catch (const std::exception& error) {
        m_error = describe(error);
        emit changed();
        return;
    }
    m_lastImport.reset();
    m_banner.clear();
    m_phase = Phase::Empty;
    releasePreview();
    emit changed();
    emit undone();
}

void ImportViewModel::close() {
    cancelImport();
    ++m_generation;
    m_storeValues->cancel();
    m_waitingBuild.reset();
    m_pendingBuild = false;
    m_mappingRemembered = false;
    m_phase = Phase::Empty;
    releasePreview();
    m_source.reset();
    m_bytes.reset();
    m_banner.clear();
    m_error.clear();
    emit changed();
}

QString ImportViewModel::encoding() const { return m_source ? q(m_source->encoding) : QString(); }

int ImportViewModel::encodingIndex() const {
    if (!m_source)
        return -1;
    const auto found = std::find(importEncodings.begin(), importEncodings.end(), m_source->encoding);
    return found == importEncodings.end() ? -1 : static_cast<int>(found - importEncodings.begin());
}

QStringList ImportViewModel::encodings() const {
    QStringList list;
    for (const auto e : importEncodings)
        list << QString::fromUtf8(e.data(), static_cast<qsizetype>(e.size()));
    return list;
}

QStringList ImportViewModel::columns() const {
    QStringList list;
    if (m_source)
        for (const auto& h : m_source->header)
            list << q(h);
    return list;
}

QStringList ImportViewModel::columnSamples() const {
    QStringList list;
    if (!m_source)
        return list;
    const SniffedCsv& csv = m_source->csv;
    for (std::uint32_t c = 0; c < csv.fieldCount; ++c) {
        QStringList cells;
        for (std::size_t r = csv.dataBegin; r < csv.dataEnd && static_cast<std::size_t>(cells.size()) < kSampleRows; ++r) {
            const auto fields = csv.table->fields(r);
            if (c < fields.size())
                cells << QString::fromUtf8(fields[c].data(), static_cast<qsizetype>(fields[c].size())).left(40);
        }
        list << cells.join(QStringLiteral(" · "));
    }
    return list;
}

QVariantList ImportViewModel::columnRoles() const {
    QVariantList roles;
    if (!m_source || !m_preview)
        return roles;
    const ColumnMapping& m = m_choices.mapping ? *m_choices.mapping : m_preview->mapping;
    for (int c = 0; c < static_cast<int>(m_source->csv.fieldCount); ++c) {
        ColumnRole role = ColumnRole::Unused;
        if (m.date == c)
            role = ColumnRole::Date;
        else if (m.amount == c)
            role = ColumnRole::Amount;
        else if (m.debit == c)
            role = ColumnRole::Debit;
        else if (m.credit == c)
            role = ColumnRole::Credit;
        else if (m.category == c)
            role = ColumnRole::Category;
        else if (m.currency == c)
            role = ColumnRole::Currency;
        else if (m.indicator == c)
            role = ColumnRole::Indicator;
        else if (std::find(m.note.begin(), m.note.end(), c) != m.note.end())
            role = ColumnRole::Note;
        roles << static_cast<int>(role);
    }
    return roles;
}

QStringList ImportViewModel::roleNames() const {
    return {q(L10n::t("Not imported")), q(L10n::t("Date")),     q(L10n::t("Amount")),
            q(L10n::t("Debit")),        q(L10n::t("Credit")),   q(L10n::t("Category")),
            q(L10n::t("Note")),         q(L10n::t("Currency")), q(L10n::t("Debit/credit"))};
}

QStringList ImportViewModel::dateChoices() const {
    QStringList list;
    if (!m_preview)
        return list;
    for (std::size_t f = 0; f < m_preview->dateFormats.size(); ++f) {
        QStringList samples;
        for (const auto& s : m_preview->dateSamples)
            if (f < s.readings.size())
                samples << q(s.cell) + QStringLiteral(" → ") + dayText(s.readings[f]);
        const auto pattern = dateFormatPattern(m_preview->dateFormats[f]);
        list << QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size())) + QStringLiteral(": ") +
                    samples.join(QStringLiteral(", "));
    }
    return list;
}

int ImportViewModel::dateChoice() const {
    if (!m_preview)
        return -1;
    const auto found = std::find(m_preview->dateFormats.begin(), m_preview->dateFormats.end(), m_preview->dateFormat);
    return found == m_preview->dateFormats.end() ? -1 : static_cast<int>(found - m_preview->dateFormats.begin());
}

QString ImportViewModel::summary() const {
    if (!m_preview)
        return {};
    const std::size_t skipped =
        m_preview->incoming + m_preview->otherCurrency + m_preview->failed + m_preview->skippedLines.size();
    return q(L10n::format("To import: %lld", static_cast<std::int64_t>(m_preview->toImport))) + QStringLiteral(" · ") +
           q(L10n::format("Already in Purslet: %lld", static_cast<std::int64_t>(m_preview->duplicates))) +
           QStringLiteral(" · ") + q(L10n::format("Skipped: %lld", static_cast<std::int64_t>(skipped)));
}

QString ImportViewModel::incomingText() const {
    if (!m_preview || m_preview->incoming == 0)
        return {};
    return q(L10n::format("%lld incoming payments skipped", static_cast<std::int64_t>(m_preview->incoming)));
}

QString ImportViewModel::importButtonText() const {
    return q(L10n::format("Import %lld Expenses", static_cast<std::int64_t>(toImport())));
}

QStringList ImportViewModel::problems() const {
    QStringList list;
    if (!m_preview || !m_source)
        return list;
    const CsvTable& table = *m_source->csv.table;
    for (const auto& s : m_preview->skippedLines)
        list << q(L10n::format("Line %lld", static_cast<std::int64_t>(s.line))) + QStringLiteral(": ") + q(s.text) +
                    QStringLiteral(" (") +
                    q(L10n::t(s.aboveHeader ? "Above the header" : "Below the data")) + QStringLiteral(")");
    for (const auto& r : m_preview->rows) {
        if (r.status == RowStatus::ready || r.status == RowStatus::duplicate)
            continue;
        list << q(L10n::format("Line %lld", static_cast<std::int64_t>(r.line))) + QStringLiteral(": ") +
                    q(std::string(table.rawText(r.record))) + QStringLiteral(" (") + reason(*m_preview, r) + QStringLiteral(")");
    }
    return list;
}

} // namespace purslet
