#include "Views/AddExpense/AddExpenseViewModel.h"
#include "Views/CategoryEditor/CategoryEditorViewModel.h"
#include "Views/Expenses/ExpensesViewModel.h"
#include "Views/Root/RootViewModel.h"
#include "Views/Settings/SettingsViewModel.h"

#include "Store/ModelContext.h"

#include "harness/TestApp.h"

#include "EnvironmentVariable.h"
#include "FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace purslet {
namespace {

class FailedExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_app.reset({});
        const QVariantMap food =
            m_app.addCategory({{"name", "Food"}, {"emoji", "🍔"}, {"colorHex", "#F97316"}, {"sortOrder", 0}});
        for (int i = 0; i < 20; ++i)
            m_app.addExpense({{"amount", 1.25 * (i + 1)},
                              {"note", QStringLiteral("note %1, with a comma").arg(i)},
                              {"category", i % 2 ? food.value("id") : QVariant()}});
        m_model.setEnvironment(m_app.environment());
        m_app.clearHaptics();
    }

    // Every field of every record.
    [[nodiscard]] QVariantList snapshot() const { return {m_app.categories(), m_app.expenses()}; }

    // Taps the row as the user does.
    void tap(bool backup) {
        if (backup)
            m_model.data()->tapBackup();
        else
            m_model.data()->tapExportCSV();
    }

    // Export, backup and restore work on a worker: wait until the result has come back.
    void finish() {
        while (m_model.data()->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    TestApp m_app;
    SettingsViewModel m_model;
};

// The error's own description (no prefix), no share sheet, nothing left in the directory and
// nothing changed in the store, for a full disk, a folder that refuses new files and a folder
// that does not exist.
TEST_F(FailedExportTest, ShowsTheReasonLeavesNoFileAndChangesNothing) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString full = scratch.filePath("full");
    ASSERT_TRUE(QDir().mkdir(full));

    struct Case {
        const char* what;
        QString directory;
        bool limitSize;
        // The reasons the system may give; the file name before them is the new file's.
        QStringList reasons;
    };
    const Case cases[] = {
        {"full disk", full, true, {QStringLiteral("The file is too large.")}},
        // sysfs takes no new files, whoever asks (read-only where it is mounted so).
        {"no write access",
         QStringLiteral("/sys"),
         false,
         {QStringLiteral("Permission was denied."), QStringLiteral("The disk is read-only.")}},
        {"missing folder",
         scratch.filePath("missing"),
         false,
         {QStringLiteral("The file or its folder does not exist.")}},
    };
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QVariantList before = snapshot();
    for (const Case& c : cases) {
        if (c.reasons.size() > 1 && !QFileInfo(c.directory).isDir())
            continue; // no sysfs on this machine
        for (const bool backup : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (backup ? " backup" : " CSV"));
            const QStringList entriesBefore = QDir(c.directory).entryList(everything);
            {
                testing::EnvironmentVariable tmp("TMPDIR", c.directory.toStdString());
                std::optional<testing::FileSizeLimit> limit;
                if (c.limitSize)
                    limit.emplace(256); // the header and a few rows fit, the rest does not
                tap(backup);
                finish();
            }
            EXPECT_EQ(m_app.haptics(), QStringList{"lightImpact"});
            EXPECT_EQ(m_model.sheetKind(), SettingsViewModel::SheetKind::None);
            EXPECT_TRUE(m_model.shareUrl().isEmpty());
            ASSERT_TRUE(m_model.errorShown());
            const QString message = m_model.errorMessage();
            const QString name = backup ? QStringLiteral("purslet-backup-[0-9A-F-]{36}\\.json")
                                        : QStringLiteral("expenses-[0-9A-F-]{36}\\.csv");
            QStringList reasons;
            for (const QString& reason : c.reasons)
                reasons << QRegularExpression::escape(reason);
            const QRegularExpression form(QRegularExpression::anchoredPattern(
                QStringLiteral("Could not write the file “%1”\\. (%2)").arg(name, reasons.join('|'))));
            EXPECT_TRUE(form.match(message).hasMatch()) << message.toStdString();
            EXPECT_EQ(QDir(c.directory).entryList(everything), entriesBefore) << "no partial file is left";
            EXPECT_EQ(snapshot(), before);
            EXPECT_FALSE(m_app.hasUnsavedChanges());

            m_model.setErrorShown(false);
            m_app.clearHaptics();
        }
    }

    // Once the disk has room again the same rows work.
    testing::EnvironmentVariable tmp("TMPDIR", full.toStdString());
    m_model.data()->tapExportCSV();
    finish();
    EXPECT_FALSE(m_model.errorShown()) << m_model.errorMessage().toStdString();
    ASSERT_EQ(m_model.sheetKind(), SettingsViewModel::SheetKind::Share);
    EXPECT_EQ(QFileInfo(m_model.shareUrl().toLocalFile()).absolutePath(), QFileInfo(full).absoluteFilePath());
    EXPECT_EQ(QDir(full).entryList(everything).size(), 1);
}

// Every view-model action that saves, with writes refused: the alert carries the store's own
// reason after the one lead-in, the error haptic plays, the context is back to what is stored
// (a record saved earlier is untouched), and the same action succeeds once writes work again.
TEST(FailedSaveTest, EveryActionSaysWhyAndKeepsWhatIsStored) {
    struct Case {
        const char* what;
        // Makes the change; returns the alert's message (empty: no alert).
        std::function<QString(TestApp&)> act;
        QStringList haptics;
    };
    const auto expenseId = [](TestApp& app) {
        return app.expenses().front().toMap().value("id").toLongLong();
    };
    const auto categoryId = [](TestApp& app) {
        return app.categories().front().toMap().value("id").toLongLong();
    };
    const Case cases[] = {
        {"adding an expense",
         [](TestApp& app) {
             AddExpenseViewModel form;
             form.setEnvironment(app.environment());
             form.setAmountText("3.50");
             form.save();
             return form.errorMessage();
         },
         {"error"}},
        {"deleting an expense",
         [&](TestApp& app) {
             ExpensesViewModel screen;
             screen.setEnvironment(app.environment());
             screen.deleteExpense(expenseId(app));
             EXPECT_NE(screen.undoVisible(), screen.errorShown()) << "a deletion not saved has no undo";
             return screen.errorMessage();
         },
         {"warning", "error"}},
        {"renaming a category",
         [&](TestApp& app) {
             CategoryEditorViewModel editor;
             editor.setEnvironment(app.environment());
             editor.setCategoryId(categoryId(app));
             editor.load();
             editor.setName("Renamed");
             editor.save();
             return editor.errorMessage();
         },
         {"error"}},
        {"deleting a category",
         [&](TestApp& app) {
             CategoryEditorViewModel editor;
             editor.setEnvironment(app.environment());
             editor.setCategoryId(categoryId(app));
             editor.load();
             editor.deleteCategory();
             return editor.errorMessage();
         },
         {"warning", "error"}},
        {"swiping a category away",
         [](TestApp& app) {
             SettingsViewModel settings;
             settings.setEnvironment(app.environment());
             settings.categories()->deleteCategories({0});
             return settings.errorMessage();
         },
         {"error"}},
        {"deleting all expenses",
         [](TestApp& app) {
             SettingsViewModel settings;
             settings.setEnvironment(app.environment());
             settings.data()->reset();
             return settings.errorMessage();
         },
         {"warning", "error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app;
        app.reset({});
        const QVariantMap food = app.addCategory({{"name", "Food"}, {"sortOrder", 0}});
        app.addExpense({{"amount", 7.5}, {"note", "dinner"}, {"category", food.value("id")}});
        const QVariantList before{app.categories(), app.expenses()};

        // The reason the store gives for a refused write.
        app.refuseWrites(true);
        ModelContext& context = app.container().mainContext();
        context.insert(std::make_shared<Category>("probe", "x", "#000000", 9, Date(0), std::nullopt));
        const std::optional<StoreError> refused = context.trySave();
        ASSERT_TRUE(refused.has_value());
        context.rollback();
        app.clearHaptics();

        const QString message = c.act(app);
        EXPECT_EQ(message, QString::fromStdString(refused->description()));
        EXPECT_EQ(app.haptics(), c.haptics);
        EXPECT_EQ((QVariantList{app.categories(), app.expenses()}), before);
        EXPECT_FALSE(app.hasUnsavedChanges());

        app.refuseWrites(false);
        app.clearHaptics();
        EXPECT_EQ(c.act(app), QString()) << "the same action works once the store takes writes";
        EXPECT_NE((QVariantList{app.categories(), app.expenses()}), before);
    }
}

// The start-up maintenance that cannot be saved is dropped from the context and told after the
// start-up alert; nothing is left pending for a later save to write by surprise.
TEST(FailedSaveTest, MaintenanceThatCannotBeSavedFollowsTheStartupAlert) {
    TestApp app;
    app.reset({{"storeError", "damaged"}});
    app.refuseWrites(true);
    RootViewModel root;
    root.setEnvironment(app.environment());
    root.start();
    EXPECT_EQ(root.alertId(), "store");
    EXPECT_TRUE(app.categories().isEmpty()) << "the defaults were never stored";
    EXPECT_FALSE(app.hasUnsavedChanges());
    EXPECT_EQ(app.haptics(), QStringList{"error"});
    root.dismissAlert();
    EXPECT_EQ(root.alertId(), "save");
    EXPECT_EQ(root.alertTitle(), "Error");
    EXPECT_TRUE(root.alertMessage().startsWith("The changes could not be saved."));
    root.dismissAlert();
    EXPECT_FALSE(root.alertShown());
}

// What the store's opening has to tell (a journal set aside) is shown once the window is up, as
// an alert of its own, and goes when dismissed.
TEST(FailedSaveTest, AStoreNoticeIsShownAtStartUp) {
    TestApp app;
    app.reset({{"storeNotice", "kept as /x/purslet.sqlite.foreign-journal-1"}});
    RootViewModel root;
    root.setEnvironment(app.environment());
    root.start();
    EXPECT_EQ(root.alertId(), "store-notice");
    EXPECT_EQ(root.alertTitle(), "About your data");
    EXPECT_EQ(root.alertMessage(), "kept as /x/purslet.sqlite.foreign-journal-1");
    root.dismissAlert();
    EXPECT_FALSE(root.alertShown());
}

} // namespace
} // namespace purslet
