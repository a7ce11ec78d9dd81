// Files picked for a restore that try to hurt the app: too big to hold, not files at all, nested
// to exhaust the stack, or full of text that looks like SQL, paths or control bytes. Each is
// refused with a clear message or kept as plain data; none hangs, crashes or changes the store.
#include "Exchange/Backup.h"

#include "Exchange/CSVExport.h"
#include "ExchangeTesting.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/AtomicFile.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

class HostileInputTest : public ExchangeTest {};

// A document whose one expense carries `junk` in a member the reader does not know.
std::string backupWithJunk(const std::string& junk) {
    return R"({"version": 2, "exportedAt": "2024-03-07T14:05:09Z", "categories": [], "expenses": [)"
           R"({"amount": 1, "date": "2024-03-07T14:05:09Z", "note": "", "junk": )" +
           junk + "}]}";
}

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Backup::parse on another thread, so that a read that blocks fails the test instead of hanging
// it: after the wait, a writer is opened on `unblock` (a FIFO), which ends a blocked read.
std::exception_ptr parseWithin(const fs::path& path, std::chrono::seconds wait,
                               const fs::path& unblock = {}) {
    auto outcome = std::async(std::launch::async, [path]() -> std::exception_ptr {
        try {
            (void)Backup::parse(path);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    });
    if (outcome.wait_for(wait) == std::future_status::timeout) {
        ADD_FAILURE() << "reading " << path << " blocked";
        if (!unblock.empty()) {
            const int fd = ::open(unblock.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return outcome.get();
}

std::string descriptionOf(const std::exception_ptr& failure) {
    if (!failure)
        return "accepted";
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return std::string("not an AppError: ") + error.what();
    }
}

} // namespace

// What the user reads inside "Could not read the backup: %@" for each hostile file.
TEST_F(HostileInputTest, HostileFilesAreRefusedWithAClearMessage) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& directory)> make;
        std::string expected;
    };
    const Case cases[] = {
        {"a sparse file of 257 MB",
         [](const fs::path& directory) {
             const fs::path path = directory / "huge.json";
             writeFile(path, "{\"version\": 2, ");
             EXPECT_EQ(::truncate(path.c_str(), 257 * 1024 * 1024), 0);
             return path;
         },
         "The backup is too large to read."},
        {"one byte above the limit",
         [](const fs::path& directory) {
             const fs::path path = directory / "limit.json";
             writeFile(path, "");
             EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(Backup::maxFileSize + 1)), 0);
             return path;
         },
         "The backup is too large to read."},
        {"100000 nested lists in an unknown member",
         [](const fs::path& directory) {
             const fs::path path = directory / "deep.json";
             writeFile(path, backupWithJunk(nested(100000)));
             return path;
         },
         "The file is nested too deeply to be a backup."},
        {"100000 nested objects as the document",
         [](const fs::path& directory) {
             std::string text;
             for (int i = 0; i < 100000; ++i)
                 text += "{\"a\":";
             text += "1" + std::string(100000, '}');
             const fs::path path = directory / "objects.json";
             writeFile(path, text);
             return path;
         },
         "The file is nested too deeply to be a backup."},
        {"a folder",
         [](const fs::path& directory) {
             const fs::path path = directory / "folder.json";
             fs::create_directory(path);
             return path;
         },
         "Could not read the file “folder.json”. Is a directory."},
        {"a missing file", [](const fs::path& directory) { return directory / "absent.json"; },
         "Could not read the file “absent.json”. The file or its folder does not exist."},
        {"a device", [](const fs::path&) { return fs::path("/dev/null"); }, "The file is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = c.make(m_tmp);
        EXPECT_EQ(descriptionOf(parseWithin(path, std::chrono::seconds(20))), c.expected);
    }
}

// A FIFO opened for reading waits for a writer; a restore must not freeze the app on one.
TEST_F(HostileInputTest, AFifoDoesNotBlockTheRead) {
    const fs::path fifo = m_tmp / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(descriptionOf(parseWithin(fifo, std::chrono::seconds(5), fifo)), "The file is empty.");
}

// Endless input is cut off at the limit, not read until memory runs out.
TEST_F(HostileInputTest, EndlessInputStopsAtTheLimit) {
    try {
        (void)readWholeFile("/dev/zero", 1 << 20);
        FAIL() << "read without end";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
        EXPECT_EQ(error.description(), "Could not read the file “zero”. The file is too large.");
    }
}

// Nesting is refused only beyond the reader's limit: the document, its list and its element
// take three levels, so an unknown member may nest maxDepth - 3 more.
TEST_F(HostileInputTest, NestingUpToTheLimitIsRead) {
    EXPECT_NO_THROW((void)Backup::decode(backupWithJunk(nested(Backup::maxDepth - 3))));
    try {
        (void)Backup::decode(backupWithJunk(nested(Backup::maxDepth - 2)));
        FAIL() << "accepted";
    } catch (const BackupDecodingError& error) {
        EXPECT_EQ(error.kind(), BackupDecodingError::Kind::tooDeep);
    }
}

// Names and notes that look like SQL, paths or control bytes are stored, restored and exported
// as the text they are: no statement, file or folder comes of them.
TEST_F(HostileInputTest, TextThatLooksLikeCodeStaysText) {
    const std::string texts[] = {
        "'); DROP TABLE expense; --",
        "\" OR 1=1; --",
        "../../../../etc/passwd",
        "/tmp/purslet-evil.json",
        "$(touch /tmp/purslet-evil) `id` ; rm -rf ~",
        std::string("nul\0inside", 10),
        "%s%n%x %@ %lld",
        "\x1B[31mred\x1B[0m\r\n\t",
    };
    nlohmann::json categories = nlohmann::json::array();
    nlohmann::json expenses = nlohmann::json::array();
    int order = 0;
    for (const auto& text : texts) {
        categories.push_back({{"name", text}, {"emoji", text}, {"colorHex", text}, {"sortOrder", order++}});
        expenses.push_back(
            {{"amount", 1.5}, {"date", "2024-03-07T14:05:09Z"}, {"note", text}, {"category", text}});
    }
    const nlohmann::json document = {{"version", 2},
                                     {"exportedAt", "2024-03-07T14:05:09Z"},
                                     {"categories", categories},
                                     {"expenses", expenses}};
    const fs::path picked = m_tmp / "picked.json";
    writeFile(picked, document.dump());

    const fs::path storeDirectory = m_tmp / "store";
    const fs::path storeFile = storeDirectory / "purslet.sqlite";
    {
        auto container = ModelContainer::open(storeFile);
        auto& context = container->mainContext();
        Backup::apply(Backup::parse(picked), context, context.categories(), context.expenses());
    }
    auto container = ModelContainer::open(storeFile);
    auto& context = container->mainContext();
    ASSERT_EQ(context.categories().size(), std::size(texts));
    ASSERT_EQ(context.expenses().size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        const auto& category = context.categories()[i];
        EXPECT_EQ(category->name(), texts[i]);
        EXPECT_EQ(category->emoji(), texts[i]);
        EXPECT_EQ(category->colorHex(), texts[i]);
        EXPECT_EQ(category->expenseCount(), 1u);
    }
    for (const auto& expense : context.expenses()) {
        ASSERT_NE(expense->category(), nullptr);
        EXPECT_EQ(expense->note(), expense->category()->name());
    }

    // The tables are whole, they are the ones a new store has, and nothing else appeared beside
    // the store or elsewhere.
    {
        const fs::path freshFile = m_tmp / "fresh" / "purslet.sqlite";
        (void)ModelContainer::open(freshFile);
        SQLite::Database fresh(freshFile.string(), SQLite::OPEN_READONLY);
        SQLite::Database database(storeFile.string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok");
        const char* tables = "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)";
        EXPECT_EQ(database.execAndGet(tables).getString(), fresh.execAndGet(tables).getString());
    }
    fs::remove_all(m_tmp / "fresh");
    for (const auto& entry : fs::directory_iterator(storeDirectory))
        EXPECT_TRUE(entry.path().filename().string().starts_with("purslet.sqlite")) << entry.path();
    EXPECT_FALSE(fs::exists("/tmp/purslet-evil"));
    EXPECT_FALSE(fs::exists("/tmp/purslet-evil.json"));

    // Exports name their files themselves; the records' texts only fill them.
    const fs::path csv = CSVExport::write(context.expenses());
    const fs::path backup = Backup::makeFile(context.categories(), context.expenses());
    EXPECT_EQ(csv.parent_path(), m_tmp);
    EXPECT_EQ(backup.parent_path(), m_tmp);
    EXPECT_EQ(Backup::decode(readFile(backup)).categories.size(), std::size(texts));
    std::vector<std::string> names = directoryEntries(m_tmp);
    EXPECT_EQ(names.size(), 4u) << "the picked file, the store folder and the two exports";
}
