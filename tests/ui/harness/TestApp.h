#pragma once

#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Platform/Scheduler.h"
#include "Store/ModelContainer.h"
#include "Support/Haptics.h"
#include "Support/UserSettings.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace purslet {

// The interface test harness: builds the same AppEnvironment the app builds, but on an
// in-memory store, temporary settings, a fixed "now", a manual monotonic clock and a haptics
// recorder, and drives screens by their identifiers as a user would. See tests/ui/README.md.
class TestApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(purslet::AppEnvironment* environment READ environment NOTIFY environmentChanged)

  public:
    explicit TestApp(QObject* parent = nullptr);
    ~TestApp() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment.get(); }

    // A fresh app. Options (all optional): language ("en"; "system" or any code), now (seconds
    // since 1970; default 2025-03-15 12:00 local), seed (false: run no maintenance on a screen
    // that is not the root), arguments (launch arguments, e.g. ["-ui-testing"]), storeError (text), storeNotice (text),
    // installedAt (seconds; absent means "cannot be told"), settings ({key: value}),
    // storedExpenses ([{amount, date, note}]: a store on disk opened as the app opens it, the
    // first screen's months at once and the rest read in the background, started at once unless
    // holdLoading is true; then startLoading() starts it), sameFiles (true: a later launch on the
    // settings, store and backups the app before left; the store's options are not applied again).
    Q_INVOKABLE void reset(const QVariantMap& options = {});
    // Starts reading and merging the rest of the store (held back by holdLoading).
    Q_INVOKABLE void startLoading();
    // Every stored expense is in the context.
    Q_INVOKABLE bool storeLoaded() const;

    // Records, returned as maps of their fields plus "id".
    Q_INVOKABLE QVariantMap addCategory(const QVariantMap& fields);
    // fields: amount (euros), date (seconds), note, category (id), createdAt, legacy (true: no amountCents).
    Q_INVOKABLE QVariantMap addExpense(const QVariantMap& fields);
    // A recurring rule, saved: amountCents, start ("YYYY-MM-DD"), frequency ("daily", "weekly",
    // "monthly" on the start's day, "yearly"), note, arrival ("asked": its occurrences wait on the
    // Due list; otherwise they arrive by themselves). Returns its id (0 when refused).
    Q_INVOKABLE qint64 addRule(const QVariantMap& fields);
    // The rules as maps: id, amountCents, start, end ("YYYY-MM-DD" or ""), exceptions (count).
    Q_INVOKABLE QVariantList rules() const;
    // Deletes a category and saves (its expenses keep no category), as the category editor does.
    Q_INVOKABLE void removeCategory(qint64 id);
    // Deletes an expense and saves, as the list's Delete does.
    Q_INVOKABLE void removeExpense(qint64 id);
    Q_INVOKABLE QVariantList categories() const;
    Q_INVOKABLE QVariantList expenses() const;
    // True when the context holds changes that no save has written.
    Q_INVOKABLE bool hasUnsavedChanges() const;
    // Makes every later save fail inside the store.
    Q_INVOKABLE void refuseWrites(bool refuse);
    // Seeds the default categories as the root screen's start-up does.
    Q_INVOKABLE void seed();

    Q_INVOKABLE QVariant setting(const QString& key) const;
    // type: "string", "integer", "real", "boolean"; default from the JS value.
    Q_INVOKABLE void setSetting(const QString& key, const QVariant& value, const QString& type = {});
    Q_INVOKABLE void removeSetting(const QString& key);

    // The window content (root screen, rebuilt on a language change) or one screen, created in `parent`.
    Q_INVOKABLE QQuickItem* loadRoot(QQuickItem* parent);
    Q_INVOKABLE QQuickItem* loadScreen(const QString& name, QQuickItem* parent,
                                       const QVariantMap& properties = {});

    // The first visible item with this objectName under `item` or anywhere in its window
    // (popups and sheets live in the window's overlay); a popup (alert, sheet, dialog) declared
    // there is found by its own objectName too. Null when none.
    Q_INVOKABLE QObject* find(QQuickItem* item, const QString& identifier) const;
    Q_INVOKABLE QVariantList findAll(QQuickItem* item, const QString& identifier) const;
    // A click in the middle of the item, as a finger would tap.
    Q_INVOKABLE void tap(QQuickItem* item);
    // Long press (context menu: held until the control reports it) and right click.
    Q_INVOKABLE void longPress(QQuickItem* item);
    Q_INVOKABLE void rightClick(QQuickItem* item);
    // Lets what was just changed take effect before the test looks: queued calls run and the
    // window's pending layout is done (a wait on that state, not on a time).
    Q_INVOKABLE void settle(QQuickItem* item);
    // A horizontal drag across the item by dx (negative: towards the leading edge).
    Q_INVOKABLE void swipe(QQuickItem* item, double dx);
    // Focuses the item and types text key by key ("\n" as Shift+Return, a line break);
    // clearText empties a field first.
    Q_INVOKABLE void typeText(QQuickItem* item, const QString& text);
    Q_INVOKABLE void clearText(QQuickItem* item);

    Q_INVOKABLE QStringList haptics() const { return m_haptics; }
    Q_INVOKABLE void clearHaptics() { m_haptics.clear(); }

    // Moves both the monotonic clock (timers) and "now" forward.
    Q_INVOKABLE void advanceTime(int milliseconds);
    Q_INVOKABLE void setNow(double seconds);
    Q_INVOKABLE double now() const;
    // Seconds of a local date-time in the process's time zone.
    Q_INVOKABLE double localDate(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0) const;

    // A file for pickers and restores: writes text into the harness's temporary folder.
    Q_INVOKABLE QString writeFile(const QString& name, const QString& text) const;
    Q_INVOKABLE QString readFile(const QString& path) const;
    Q_INVOKABLE QString temporaryPath() const;

    [[nodiscard]] ModelContainer& container() { return *m_container; }
    [[nodiscard]] ManualScheduler& scheduler() { return *m_scheduler; }

  signals:
    void environmentChanged();

  private:
    void tearDown();
    [[nodiscard]] QObject* findIn(QQuickItem* item, const QString& identifier, bool visibleOnly) const;
    void collect(QQuickItem* item, const QString& identifier, QVariantList& found) const;

    std::unique_ptr<QTemporaryDir> m_directory;
    std::unique_ptr<UserSettings> m_settings;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<LanguageStore> m_language;
    std::unique_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<AppEnvironment> m_environment;
    std::vector<QPointer<QQuickItem>> m_loaded;
    QStringList m_haptics;
    double m_now = 0;
};

} // namespace purslet
