// Every file the app writes is private to its owner, whatever umask the process starts with:
// the store's folders 0700 and its files (with the write-ahead log and its index) 0600, the
// settings file 0600 in 0700 folders, exported CSV and backup files 0600.
#include "Exchange/Backup.h"
#include "Exchange/CSVExport.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace purslet;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A fresh folder for one umask, its own TMPDIR inside it, the process's umask set for the
// length of the scope.
class PermissionScope {
  public:
    explicit PermissionScope(mode_t mask) {
        std::string pattern = (fs::temp_directory_path() / "purslet-modes-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        if (const char* tmp = std::getenv("TMPDIR"))
            m_savedTmp = tmp;
        // A temporary folder that anyone may write, as /tmp is: only the file's own mode protects it.
        fs::create_directory(tmpDirectory());
        fs::permissions(tmpDirectory(), fs::perms::all);
        ::setenv("TMPDIR", tmpDirectory().c_str(), 1);
        m_savedMask = ::umask(mask);
    }
    ~PermissionScope() {
        ::umask(m_savedMask);
        if (m_savedTmp)
            ::setenv("TMPDIR", m_savedTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    PermissionScope(const PermissionScope&) = delete;
    PermissionScope& operator=(const PermissionScope&) = delete;

    [[nodiscard]] const fs::path& root() const { return m_root; }
    [[nodiscard]] fs::path tmpDirectory() const { return m_root / "tmp"; }

  private:
    fs::path m_root;
    std::optional<std::string> m_savedTmp;
    mode_t m_savedMask = 022;
};

class FilePermissionTest : public testing::TestWithParam<mode_t> {};

TEST_P(FilePermissionTest, StoreFilesAndFoldersArePrivate) {
    const PermissionScope scope(GetParam());
    const fs::path file = scope.root() / "share" / "purslet" / "purslet.sqlite";
    {
        auto container = ModelContainer::open(file);
        auto& context = container->mainContext();
        auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(1700000000), "Food");
        context.insert(food);
        context.insert(makeExpense(12.5, Date(1710000000), "lunch", food, Date(1710000000)));
        context.save();
        // The write-ahead log and its index exist while the store is open.
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::path side = file;
            side += suffix;
            ASSERT_TRUE(fs::exists(side)) << side;
            EXPECT_EQ(modeOf(side), mode_t(0600)) << side;
        }
    }
    EXPECT_EQ(modeOf(file), mode_t(0600));
    EXPECT_EQ(modeOf(file.parent_path()), mode_t(0700));
    EXPECT_EQ(modeOf(file.parent_path().parent_path()), mode_t(0700));
}

TEST_P(FilePermissionTest, SettingsFileAndFoldersArePrivate) {
    const PermissionScope scope(GetParam());
    const fs::path file = scope.root() / "config" / "purslet" / "settings.json";
    UserSettings settings(file);
    settings.setString("appLanguage", "ru");
    settings.setBoolean("hapticsEnabled", false);
    EXPECT_EQ(modeOf(file), mode_t(0600));
    EXPECT_EQ(modeOf(file.parent_path()), mode_t(0700));
    EXPECT_EQ(modeOf(file.parent_path().parent_path()), mode_t(0700));
}

TEST_P(FilePermissionTest, ExportedFilesArePrivate) {
    const PermissionScope scope(GetParam());
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(1700000000), "Food");
    context.insert(food);
    context.insert(makeExpense(12.5, Date(1710000000), "lunch", food, Date(1710000000)));
    context.save();

    const fs::path csv = CSVExport::write(context.expenses());
    const fs::path backup = Backup::makeFile(context.categories(), context.expenses());
    for (const fs::path& path : {csv, backup}) {
        EXPECT_EQ(path.parent_path(), scope.tmpDirectory());
        EXPECT_EQ(modeOf(path), mode_t(0600)) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, FilePermissionTest,
                         testing::Values(mode_t(0), mode_t(002), mode_t(022), mode_t(077)),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             return "umask0" + std::to_string((info.param >> 6) & 7) +
                                    std::to_string((info.param >> 3) & 7) + std::to_string(info.param & 7);
                         });

} // namespace
