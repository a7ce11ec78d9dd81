#include "Views/Settings/SettingsViewModel.h"

#include "harness/TestApp.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <sys/resource.h>

namespace purslet {
namespace {

// Points the process's temporary directory (TMPDIR) somewhere for the length of a scope.
class TemporaryDirectoryOverride {
  public:
    explicit TemporaryDirectoryOverride(const QString& directory) {
        if (const char* saved = std::getenv("TMPDIR"))
            m_saved = saved;
        ::setenv("TMPDIR", directory.toLocal8Bit().constData(), 1);
    }
    ~TemporaryDirectoryOverride() {
        if (m_saved)
            ::setenv("TMPDIR", m_saved->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryDirectoryOverride(const TemporaryDirectoryOverride&) = delete;
    TemporaryDirectoryOverride& operator=(const TemporaryDirectoryOverride&) = delete;

  private:
    std::optional<std::string> m_saved;
};

// Limits the size of any file this process writes, for the length of a scope: a write past the
// limit fails part-way with EFBIG, as one on a full disk fails with ENOSPC. The limit binds
// privileged users too, unlike a directory without write permission.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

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
            m_model.tapBackup();
        else
            m_model.tapExportCSV();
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
                TemporaryDirectoryOverride tmp(c.directory);
                std::optional<FileSizeLimit> limit;
                if (c.limitSize)
                    limit.emplace(256); // the header and a few rows fit, the rest does not
                tap(backup);
            }
            EXPECT_EQ(m_app.haptics(), QStringList{"lightImpact"});
            EXPECT_EQ(m_model.sheetKind(), SettingsViewModel::SheetKind::none);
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
    TemporaryDirectoryOverride tmp(full);
    m_model.tapExportCSV();
    EXPECT_FALSE(m_model.errorShown()) << m_model.errorMessage().toStdString();
    ASSERT_EQ(m_model.sheetKind(), SettingsViewModel::SheetKind::share);
    EXPECT_EQ(QFileInfo(m_model.shareUrl().toLocalFile()).absolutePath(), QFileInfo(full).absoluteFilePath());
    EXPECT_EQ(QDir(full).entryList(everything).size(), 1);
}

} // namespace
} // namespace purslet
