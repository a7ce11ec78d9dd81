/*
 * Stands in for the running app in QML tests: it builds a full app environment around a temporary
 * folder, a hand-moved clock and a hand-driven scheduler, then loads screens into it and plays the
 * user's input. Reset comes first, as construction does it, and makes settings, store, language
 * and scheduler before the environment that points at them; tearDown undoes this in the opposite
 * direction. Tests then fill the store through map-based helpers, load a root or screen, look
 * items up by object name and send them mouse and key events. Screens keep a plain pointer to the
 * environment, so a reset deletes the loaded ones first.
 */
#include "harness/TestApp.h"
#include "PursletApp.h"

#include "Exchange/PendingWrites.h"
#include "Localization/L10n.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContext.h"
#include "Store/SeedData.h"
#include "Store/StoreError.h"
#include "Support/Clock.h"
#include "Support/SigningInfo.h"

#include "LocalDate.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QThreadPool>
#include <QtQuickTest/quicktest.h>

#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace purslet {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// An absent text becomes an invalid QVariant, which QML sees as undefined, so a test can tell it
// from an empty string.
QVariant optionalText(const std::optional<std::string>& text) {
    return text ? QVariant(q(*text)) : QVariant();
}

// The maps handed to QML are snapshots: a later change to the model does not show in one already
// returned, so a test has to ask again.
QVariantMap categoryMap(const Category& category) {
    return {{"id", qint64(category.persistentModelID())},
            {"name", q(category.name())},
            {"emoji", q(category.emoji())},
            {"colorHex", q(category.colorHex())},
            {"sortOrder", qint64(category.sortOrder())},
            {"createdAt", category.createdAt().seconds},
            {"localizationKey", optionalText(category.localizationKey())},
            {"displayName", q(category.displayName())},
            {"expenseCount", qint64(category.expenseCount())}};
}

// An expense without stored cents gets an invalid amountCents while cents still carries a number,
// so a test can check both the raw field and the value the model reports. Without a category,
// category and categoryName are invalid too.
QVariantMap expenseMap(const Expense& expense) {
    const CategoryRef& category = expense.category();
    return {{"id", qint64(expense.persistentModelID())},
            {"amount", expense.amount()},
            {"amountCents", expense.amountCents() ? QVariant(qint64(*expense.amountCents())) : QVariant()},
            {"cents", qint64(expense.cents())},
            {"date", expense.date().seconds},
            {"note", QString::fromUtf8(expense.note())},
            {"category", category ? QVariant(qint64(category->persistentModelID())) : QVariant()},
            {"categoryName", category ? QVariant(q(category->name())) : QVariant()},
            {"createdAt", expense.createdAt().seconds}};
}

// Tests compare these strings with the recorded haptics, so a renamed one breaks them. The switch
// has no default, which lets the compiler warn when a new kind lacks a name; the last return
// covers a value outside the enumeration.
const char* hapticName(HapticKind kind) {
    switch (kind) {
    case HapticKind::selection:
        return "selection";
    case HapticKind::lightImpact:
        return "lightImpact";
    case HapticKind::success:
        return "success";
    case HapticKind::warning:
        return "warning";
    case HapticKind::error:
        return "error";
    }
    return "unknown";
}

} // namespace

TestApp::TestApp(QObject* parent) : QObject(parent) {
    reset();
}

// The process-wide hooks go after tearDown, so work that is still finishing there runs with them
// in place. They must go before the members do: the clock override captures this object and the
// standard settings point at m_settings.
TestApp::~TestApp() {
    tearDown();
    UserSettings::setStandard(nullptr);
    Clock::clearOverride();
    SigningInfo::setExecutablePathForTesting(std::nullopt);
    PendingWrites::setFolder({});
}

// Safe to call with nothing built yet, as the first reset does: empty pointers and an empty list
// pass through unchanged.
void TestApp::tearDown() {
    // A backup or export still being written goes into this app's temporary folder.
    QThreadPool::globalInstance()->waitForDone();
    // Items go first because they hold the environment. QPointer turns null when an item was
    // already destroyed elsewhere, for example with its window, and deleting null does nothing.
    for (const QPointer<QQuickItem>& item : m_loaded)
        delete item.data();
    m_loaded.clear();
    // The environment was given plain pointers to the language store, the scheduler and the
    // container's main context, so it has to end before them.
    m_environment.reset();
    m_language.reset();
    m_container.reset();
    m_scheduler.reset();
}

// Plays one launch of the app, configured by options; a key left out takes its default. Settings
// and clock are ready before the store opens, and the store before the environment, since each
// later step reads the earlier ones.
void TestApp::reset(const QVariantMap& options) {
    tearDown();
    m_haptics.clear();

    // A later launch finds the files the one before left: its settings, store and backups.
    const bool sameFiles = options.value(QStringLiteral("sameFiles")).toBool() && m_directory;
    // Replacing the QTemporaryDir deletes the previous folder with its contents, so paths returned
    // before this reset stop being valid unless sameFiles was given.
    if (!sameFiles)
        m_directory = std::make_unique<QTemporaryDir>();
    // The settings object is made anew even for the same files, so a relaunch sees what was
    // written to the file rather than what the old object held in memory.
    m_settings = std::make_unique<UserSettings>(
        std::filesystem::path(m_directory->filePath(QStringLiteral("settings.json")).toStdString()));
    UserSettings::setStandard(m_settings.get());
    L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
    // Writes to a place chosen in a save dialog are noted here, never in the user's own folders.
    PendingWrites::setFolder(m_directory->filePath(QStringLiteral("pending-writes")).toStdString());

    // The language is written on a relaunch as well: without the option, "en" replaces the one
    // stored before. The settings map comes afterwards, so an appLanguage given there wins.
    const QString language = options.value(QStringLiteral("language"), QStringLiteral("en")).toString();
    m_settings->setString("appLanguage", language.toStdString());
    const QVariantMap settings = options.value(QStringLiteral("settings")).toMap();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        setSetting(it.key(), it.value());

    // The time does not carry over from the launch before; without the option it is noon on 15
    // March 2025, local time.
    m_now = options.contains(QStringLiteral("now")) ? options.value(QStringLiteral("now")).toDouble()
                                                    : localDate(2025, 3, 15, 12, 0, 0);
    // The lambda reads m_now at the moment of the call, so setNow and advanceTime take effect
    // without installing the override again.
    Clock::setOverride([this] { return Date(m_now); });

    // The signature age: a file whose modification time is the given install time, or none.
    const QString executable = m_directory->filePath(QStringLiteral("installed-app"));
    if (options.contains(QStringLiteral("installedAt"))) {
        QFile file(executable);
        (void)file.open(QIODevice::WriteOnly);
        file.close();
        const double installed = options.value(QStringLiteral("installedAt")).toDouble();
        // utimensat takes the access time first and the modification time second; both get the
        // install time in whole seconds, so 1000.7 becomes 1000.
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time_t(installed);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, executable.toLocal8Bit().constData(), times, 0);
    }
    // The path is set even when no file was made, which keeps the test runner's own executable out
    // of the signature age.
    SigningInfo::setExecutablePathForTesting(std::filesystem::path(executable.toStdString()));

    QStringList arguments = options.value(QStringLiteral("arguments")).toStringList();
    std::vector<std::string> stdArguments;
    for (const QString& argument : arguments)
        stdArguments.push_back(argument.toStdString());

    const std::filesystem::path storeFile = m_directory->filePath(QStringLiteral("store.sqlite")).toStdString();
    // A launch that used the in-memory store leaves no store file, so sameFiles alone is not
    // enough: such a relaunch goes on to the branches below and keeps just the settings and other
    // files.
    if (sameFiles && std::filesystem::exists(storeFile)) {
        m_container = ModelContainer::open(storeFile, PursletApp::firstWindow(*m_settings));
    } else if (options.contains(QStringLiteral("storedExpenses"))) {
        // A store on disk holding these expenses, opened as the app opens it: the first screen's
        // months now, the rest later (the background load, or the first read that needs it).
        const std::filesystem::path file =
            m_directory->filePath(QStringLiteral("store.sqlite")).toStdString();
        {
            // The inner block closes this first container before the same file is opened again, so
            // the second one starts from what was saved and not from objects still in memory.
            auto writer = ModelContainer::open(file);
            for (const QVariant& value : options.value(QStringLiteral("storedExpenses")).toList()) {
                const QVariantMap fields = value.toMap();
                writer->mainContext().insert(makeExpense(
                    fields.value(QStringLiteral("amount")).toDouble(),
                    Date(fields.value(QStringLiteral("date")).toDouble()),
                    fields.value(QStringLiteral("note")).toString().toStdString(), nullptr, Date(m_now)));
            }
            writer->mainContext().save();
        }
        // firstWindow works from the settings, which is why they have to be filled in before this
        // point.
        m_container = ModelContainer::open(file, PursletApp::firstWindow(*m_settings));
    } else {
        m_container = ModelContainer::openInMemory();
    }
    // The language store is built after appLanguage was written and gets the launch arguments as
    // well, so both sources are there when it is constructed.
    m_language = std::make_unique<LanguageStore>(*m_settings, stdArguments);
    m_scheduler = std::make_unique<ManualScheduler>();

    // An absent option stays nullopt, while an empty string still counts as a store error being
    // present.
    std::optional<std::string> storeError;
    if (options.contains(QStringLiteral("storeError")))
        storeError = options.value(QStringLiteral("storeError")).toString().toStdString();

    m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
        &m_container->mainContext(), m_settings.get(), m_language.get(), m_scheduler.get(), storeError,
        arguments, std::filesystem::path(m_directory->filePath(QStringLiteral("backups")).toStdString()), false,
        std::string(), std::filesystem::path(m_directory->path().toStdString())});
    if (options.contains(QStringLiteral("storeNotice")))
        m_environment->setStoreNotice(options.value(QStringLiteral("storeNotice")).toString().toStdString());
    m_environment->automaticBackups()->start();
    // Haptics are noted by name in the order they occur; reset empties the list before the new
    // environment exists, so names from the last launch don't mix in.
    m_environment->haptics()->setRecorder(
        [this](HapticKind kind) { m_haptics << QString::fromLatin1(hapticName(kind)); });

    // Seeding comes before loading starts, so the seed data is in the context by the time the rest
    // of the store is asked for. With holdLoading a test can look at the half-loaded state and
    // then call startLoading itself.
    if (options.value(QStringLiteral("seed")).toBool())
        seed();
    if (!options.value(QStringLiteral("holdLoading")).toBool())
        startLoading();
    // Announced last, so QML that reads the environment again on this signal finds it complete.
    emit environmentChanged();
}

void TestApp::startLoading() {
    if (m_environment)
        m_environment->storeLoading().start();
}

bool TestApp::storeLoaded() const {
    return m_environment && m_environment->storeLoaded();
}

QVariantMap TestApp::addCategory(const QVariantMap& fields) {
    std::optional<std::string> key;
    if (fields.contains(QStringLiteral("localizationKey")) &&
        !fields.value(QStringLiteral("localizationKey")).isNull())
        key = fields.value(QStringLiteral("localizationKey")).toString().toStdString();
    // The default sortOrder is the number of categories already there, which puts the new one at
    // the end: with three numbered 0 to 2 it gets 3.
    auto category = std::make_shared<Category>(
        fields.value(QStringLiteral("name")).toString().toStdString(),
        fields.value(QStringLiteral("emoji"), QStringLiteral("🍔")).toString().toStdString(),
        fields.value(QStringLiteral("colorHex"), QStringLiteral("#F97316")).toString().toStdString(),
        fields.value(QStringLiteral("sortOrder"), qint64(m_container->mainContext().categories().size()))
            .toLongLong(),
        Date(fields.value(QStringLiteral("createdAt"), m_now).toDouble()), key);
    ModelContext& context = m_container->mainContext();
    context.insert(category);
    context.save();
    return categoryMap(*category);
}

QVariantMap TestApp::addExpense(const QVariantMap& fields) {
    ModelContext& context = m_container->mainContext();
    // An id that matches no category leaves this null, and the expense is then stored without a
    // category rather than refused.
    CategoryRef category;
    if (fields.contains(QStringLiteral("category")) && !fields.value(QStringLiteral("category")).isNull()) {
        const qint64 id = fields.value(QStringLiteral("category")).toLongLong();
        for (const CategoryRef& candidate : context.categories())
            if (candidate->persistentModelID() == id)
                category = candidate;
    }
    auto expense = makeExpense(fields.value(QStringLiteral("amount"), 1.0).toDouble(),
                               Date(fields.value(QStringLiteral("date"), m_now).toDouble()),
                               fields.value(QStringLiteral("note")).toString().toStdString(), category,
                               Date(fields.value(QStringLiteral("createdAt"), m_now).toDouble()));
    // A legacy expense has its amount but no stored cents; they are cleared before the insert so
    // the saved record lacks them from the start.
    if (fields.value(QStringLiteral("legacy")).toBool())
        expense->setAmountCents(std::nullopt);
    context.insert(expense);
    context.save();
    return expenseMap(*expense);
}

// Returns the new rule's id, or 0 when the repository refuses the rule. The start has no default
// and must be an ISO date: "2025-01-31" gives that start day and a dayOfMonth of 31.
qint64 TestApp::addRule(const QVariantMap& fields) {
    RecurrenceRule rule;
    rule.amountCents = fields.value(QStringLiteral("amountCents"), 100).toLongLong();
    const QDate start = QDate::fromString(fields.value(QStringLiteral("start")).toString(), Qt::ISODate);
    rule.start = CalendarDay{start.year(), start.month(), start.day()};
    rule.dayOfMonth = start.day();
    const QString frequency = fields.value(QStringLiteral("frequency"), QStringLiteral("monthly")).toString();
    // An unknown frequency falls through to monthly, so a misspelt one does not fail here.
    rule.frequency = frequency == QStringLiteral("daily")    ? RecurrenceFrequency::daily
                     : frequency == QStringLiteral("weekly") ? RecurrenceFrequency::weekly
                     : frequency == QStringLiteral("yearly") ? RecurrenceFrequency::yearly
                                                             : RecurrenceFrequency::monthly;
    rule.note = fields.value(QStringLiteral("note")).toString().toStdString();
    if (fields.value(QStringLiteral("arrival")).toString() == QStringLiteral("asked"))
        rule.arrival = RecurrenceArrival::asked;
    // A result that tests true is a refusal. The id is read after the call, once the repository
    // has had the rule.
    if (m_environment->rules().add(rule, m_environment->dayFollower().today()))
        return 0;
    return rule.id;
}

// Days are given as ISO text, the form addRule takes. The end is empty unless the rule ends on a
// day, so other kinds of ending look the same here.
QVariantList TestApp::rules() const {
    auto text = [](CalendarDay day) { return QDate(day.year, day.month, day.day).toString(Qt::ISODate); };
    QVariantList list;
    for (const RecurrenceRule& rule : m_environment->rules().rules()) {
        list.append(QVariantMap{{QStringLiteral("id"), qint64(rule.id)},
                                {QStringLiteral("amountCents"), qint64(rule.amountCents)},
                                {QStringLiteral("start"), text(rule.start)},
                                {QStringLiteral("end"), rule.end == RecurrenceEnd::onDay ? text(rule.endDay) : QString()},
                                {QStringLiteral("exceptions"), int(rule.exceptions.size())}});
    }
    return list;
}

// An unknown id is ignored without a save. The return straight after the removal matters, because
// the loop must not step on through a list that has just changed.
void TestApp::removeCategory(qint64 id) {
    ModelContext& context = m_container->mainContext();
    for (const CategoryRef& candidate : context.categories()) {
        if (candidate->persistentModelID() == id) {
            const CategoryRef category = candidate; // the list changes under the removal
            context.remove(category);
            context.save();
            return;
        }
    }
}

void TestApp::removeExpense(qint64 id) {
    ModelContext& context = m_container->mainContext();
    for (const ExpenseRef& candidate : context.expenses()) {
        if (candidate->persistentModelID() == id) {
            // Copied for the same reason as in removeCategory: candidate refers into the list that
            // the removal changes.
            const ExpenseRef expense = candidate;
            context.remove(expense);
            context.save();
            return;
        }
    }
}

QVariantList TestApp::categories() const {
    QVariantList list;
    for (const CategoryRef& category : m_container->mainContext().categories())
        list << categoryMap(*category);
    return list;
}

QVariantList TestApp::expenses() const {
    QVariantList list;
    for (const ExpenseRef& expense : m_container->mainContext().expenses())
        list << expenseMap(*expense);
    return list;
}

bool TestApp::hasUnsavedChanges() const {
    return m_container->mainContext().hasChanges();
}

void TestApp::refuseWrites(bool refuse) {
    m_container->refuseWritesForTesting(refuse);
}

void TestApp::seed() {
    seedIfNeeded(m_container->mainContext());
}

// The typed readers are tried in turn and the first that answers decides the type of the result. A
// key that none of them knows gives an invalid QVariant, undefined in QML.
QVariant TestApp::setting(const QString& key) const {
    const std::string k = key.toStdString();
    if (auto text = m_settings->string(k))
        return q(*text);
    if (auto integer = m_settings->integer(k))
        return qint64(*integer);
    if (auto real = m_settings->real(k))
        return *real;
    if (auto boolean = m_settings->boolean(k))
        return *boolean;
    return {};
}

// Without a type, the value's own type picks the setter: an int 5 is stored as an integer, and
// passing "real" stores it as a floating-point number instead. Types not listed, and unknown type
// names, are stored as text.
void TestApp::setSetting(const QString& key, const QVariant& value, const QString& type) {
    const std::string k = key.toStdString();
    QString kind = type;
    if (kind.isEmpty()) {
        switch (value.typeId()) {
        case QMetaType::Bool:
            kind = QStringLiteral("boolean");
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            kind = QStringLiteral("integer");
            break;
        case QMetaType::Double:
            kind = QStringLiteral("real");
            break;
        default:
            kind = QStringLiteral("string");
            break;
        }
    }
    if (kind == QLatin1String("boolean"))
        m_settings->setBoolean(k, value.toBool());
    else if (kind == QLatin1String("integer"))
        m_settings->setInteger(k, value.toLongLong());
    else if (kind == QLatin1String("real"))
        m_settings->setReal(k, value.toDouble());
    else
        m_settings->setString(k, value.toString().toStdString());
}

void TestApp::removeSetting(const QString& key) {
    m_settings->remove(key.toStdString());
}

namespace {
// Builds the item in two stages, so that parent, size and properties are in place before its
// bindings finish and its start-up code runs. A failure is logged and gives null.
QQuickItem* create(QQmlEngine* engine, const QUrl& url, QQuickItem* parent, QVariantMap properties) {
    QQmlComponent component(engine, url);
    if (component.isError()) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // Parented before completion, as a Loader does, so the item is in the window when its
    // start-up code runs (popups opened there need the window's overlay).
    QObject* object = component.beginCreate(qmlContext(parent));
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning().noquote() << component.errorString();
        delete object;
        return nullptr;
    }
    // Initial properties must be set before completeCreate, since that is where required ones are
    // checked and start-up code first reads them.
    component.setInitialProperties(item, properties);
    // This sets the visual parent and not the QObject owner, so callers note the item in m_loaded
    // to have it deleted at tearDown.
    item->setParentItem(parent);
    // A parent that has no size yet would give an empty layout with nothing to tap, so 390 by 844
    // is used instead, each dimension on its own.
    item->setWidth(parent->width() > 0 ? parent->width() : 390);
    item->setHeight(parent->height() > 0 ? parent->height() : 844);
    component.completeCreate();
    return item;
}
} // namespace

QQuickItem* TestApp::loadRoot(QQuickItem* parent) {
    if (!parent)
        return nullptr;
    QQuickItem* item = create(qmlEngine(parent), QUrl(QStringLiteral("qrc:/Purslet/AppContent.qml")), parent,
                              {{QStringLiteral("environment"), QVariant::fromValue(m_environment.get())}});
    if (item)
        m_loaded.emplace_back(item);
    return item;
}

QQuickItem* TestApp::loadScreen(const QString& name, QQuickItem* parent, const QVariantMap& properties) {
    if (!parent)
        return nullptr;
    QVariantMap all = properties;
    // Inserted after copying the caller's properties, so this environment wins over one passed
    // under the same name.
    all.insert(QStringLiteral("environment"), QVariant::fromValue(m_environment.get()));
    // Screens sit in folders of their own (Views/Expenses/ExpensesView.qml): find the file by name.
    QString path;
    QDirIterator files(QStringLiteral(":/Purslet/Views"), {name + QStringLiteral(".qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (files.hasNext())
        path = files.next().mid(1); // ":/Purslet/..." -> "/Purslet/..."
    if (path.isEmpty())
        return nullptr;
    QQuickItem* item = create(qmlEngine(parent), QUrl(QStringLiteral("qrc:") + path), parent, all);
    if (item)
        m_loaded.emplace_back(item);
    return item;
}

// Searches depth first: the item itself, then its non-visual children, then its child items. Items
// among the plain children are skipped because the last loop reaches them through the visual tree.
QObject* TestApp::findIn(QQuickItem* item, const QString& identifier, bool visibleOnly) const {
    if (!item)
        return nullptr;
    if (item->objectName() == identifier && (!visibleOnly || item->isVisible()))
        return item;
    // Popups are plain objects owned by the item that declares them.
    for (QObject* child : item->children())
        if (!qobject_cast<QQuickItem*>(child) && child->objectName() == identifier &&
            (!visibleOnly || child->property("visible").toBool()))
            return child;
    for (QQuickItem* child : item->childItems())
        if (QObject* found = findIn(child, identifier, visibleOnly))
            return found;
    return nullptr;
}

// Looks in four places in order: visible in the item, visible in the whole window, then hidden in
// the item and hidden in the window. A visible match elsewhere therefore beats a hidden one inside
// the item. The window is searched because open popups show their content in its overlay, outside
// the item.
QObject* TestApp::find(QQuickItem* item, const QString& identifier) const {
    for (bool visibleOnly : {true, false}) {
        if (QObject* found = findIn(item, identifier, visibleOnly))
            return found;
        if (item && item->window())
            if (QObject* found = findIn(item->window()->contentItem(), identifier, visibleOnly))
                return found;
    }
    return nullptr;
}

// Adds matches in tree order, parents before children. Unlike findIn it considers visible items
// and nothing else, so popup objects don't appear.
void TestApp::collect(QQuickItem* item, const QString& identifier, QVariantList& found) const {
    if (!item)
        return;
    if (item->objectName() == identifier && item->isVisible())
        found << QVariant::fromValue(item);
    for (QQuickItem* child : item->childItems())
        collect(child, identifier, found);
}

// An item in a window serves just to reach that window: matches outside the item are returned too.
// Without a window the search stays within the item.
QVariantList TestApp::findAll(QQuickItem* item, const QString& identifier) const {
    QVariantList found;
    collect(item && item->window() ? item->window()->contentItem() : item, identifier, found);
    return found;
}

namespace {
// Lets pending layout settle first, so a tap lands where the user sees the item now.
QPoint centre(QQuickItem* item) {
    // Events go first because they may be what schedules the layout. Callers check for a window
    // beforehand, which the polish calls need.
    QCoreApplication::processEvents();
    if (QQuickTest::qIsPolishScheduled(item->window()))
        (void)QQuickTest::qWaitForPolish(item->window());
    // For an untransformed 100 by 40 item placed at (10, 200) in the scene this gives (60, 220).
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
} // namespace

void TestApp::tap(QQuickItem* item) {
    if (!item || !item->window())
        return;
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre(item));
}

namespace {
// The signal by which the item, or the first of its descendants, reports a press held long
// enough (a control's pressAndHold(), a mouse area's pressAndHold(mouse)).
std::optional<std::pair<QObject*, QMetaMethod>> pressAndHoldReporter(QQuickItem* item) {
    // The loop starts at method 0, so signals inherited from base types are found as well. The
    // item is checked before its children, so the outermost reporter wins.
    const QMetaObject* meta = item->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == "pressAndHold")
            return std::make_pair(static_cast<QObject*>(item), method);
    }
    for (QQuickItem* child : item->childItems())
        if (auto found = pressAndHoldReporter(child))
            return found;
    return std::nullopt;
}
} // namespace

void TestApp::longPress(QQuickItem* item) {
    if (!item || !item->window())
        return;
    QQuickWindow* window = item->window();
    const QPoint point = centre(item);
    // Looked up after centre has let events run, since these can still create or replace child
    // items.
    const auto reporter = pressAndHoldReporter(item);
    // Held until the control says the press was long enough (its own timer decides), not for a
    // guessed time; a loaded machine only makes the wait longer.
    std::optional<QSignalSpy> held;
    // The spy has to be connected before the press, or a signal sent early would be missed and the
    // wait would run to its limit.
    if (reporter)
        held.emplace(reporter->first, reporter->second);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, point);
    // The wait ends with the signal, or after ten seconds without one, and the button is released
    // either way. With no reporter, twice the platform's hold interval is used: 1600 ms for an
    // interval of 800.
    if (held)
        (void)held->wait(10000);
    else
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() * 2);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, point);
}

// The first round delivers changes that may schedule a layout; the second handles what that layout
// posted in turn.
void TestApp::settle(QQuickItem* item) {
    QCoreApplication::processEvents();
    if (item && item->window() && QQuickTest::qIsPolishScheduled(item->window()))
        (void)QQuickTest::qWaitForPolish(item->window());
    QCoreApplication::processEvents();
}

void TestApp::rightClick(QQuickItem* item) {
    if (!item || !item->window())
        return;
    QTest::mouseClick(item->window(), Qt::RightButton, Qt::NoModifier, centre(item));
}

// Drags sideways by dx pixels from the centre, to the left when dx is negative. Intermediate moves
// let drag handlers pass their start threshold and follow the pointer, which one jump might not.
void TestApp::swipe(QQuickItem* item, double dx) {
    if (!item || !item->window())
        return;
    QQuickWindow* window = item->window();
    const QPoint start = centre(item);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // Offsets come from the total and not from the last step, so rounding does not add up: dx
        // of 50 gives 4, 8, 12 and ends at exactly 50.
        QTest::mouseMove(window, start + QPoint(int(dx * i / steps), 0), 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(int(dx), 0), 10);
}

void TestApp::typeText(QQuickItem* item, const QString& text) {
    if (!item || !item->window())
        return;
    item->forceActiveFocus(Qt::MouseFocusReason);
    QQuickWindow* window = item->window();
    for (const QChar ch : text) {
        // A line break is typed as Shift+Return: Return alone saves a form.
        const bool newline = ch == QLatin1Char('\n');
        const int key = newline ? Qt::Key_Return : 0;
        const Qt::KeyboardModifiers modifiers = newline ? Qt::ShiftModifier : Qt::NoModifier;
        const QString keyText = newline ? QStringLiteral("\n") : QString(ch);
        // Ordinary characters carry key code 0 and just their text, which is enough for text
        // input; a handler that looks for a certain key code won't react to them.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, keyText);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, keyText);
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

// Selecting and deleting by keys sends the change through the field's own editing, so its handlers
// run as for a user.
void TestApp::clearText(QQuickItem* item) {
    if (!item || !item->window())
        return;
    item->forceActiveFocus(Qt::MouseFocusReason);
    QTest::keyClick(item->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(item->window(), Qt::Key_Backspace);
}

// The clock moves before the scheduler, so work that falls due reads the new time: 1500 ms adds
// 1.5 seconds to it first. The whole step is added at once, and callbacks due midway see the final
// time too.
void TestApp::advanceTime(int milliseconds) {
    m_now += milliseconds / 1000.0;
    m_scheduler->advance(milliseconds);
}

// Moves the clock alone; scheduled work stays pending until advanceTime.
void TestApp::setNow(double seconds) {
    m_now = seconds;
}

double TestApp::now() const {
    return m_now;
}

double TestApp::localDate(int year, int month, int day, int hour, int minute, int second) const {
    return testing::localSeconds(year, month, day, hour, minute, second);
}

// Replaces a file of the same name. The path comes back even if the file could not be opened.
QString TestApp::writeFile(const QString& name, const QString& text) const {
    const QString path = m_directory->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
    return path;
}

// A file that can't be opened reads as empty text, so a test for a missing file needs another
// check.
QString TestApp::readFile(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TestApp::temporaryPath() const {
    return m_directory->path();
}

} // namespace purslet
