#include "Support/AtomicFile.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"
#include "Support/TemporaryFiles.h"
#include "Support/UUID.h"

#include "ExchangeTesting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <regex>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ExchangeTest {};

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Limits the size of files this process may write, for the length of a scope. Writing past the
// limit then fails with EFBIG part-way, as a full disk would with ENOSPC.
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

  private:
    rlimit m_saved{};
    void (*m_savedHandler)(int);
};

} // namespace

TEST_F(AtomicFileTest, WritesAPrivateFileAndLeavesNothingElse) {
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0277), mode_t(0)}) {
        SCOPED_TRACE(mask);
        const mode_t saved = ::umask(mask);
        const fs::path path = m_tmp / "out.json";
        writeFileAtomically(path, "{\"a\": 1}\n");
        ::umask(saved);
        EXPECT_EQ(readFile(path), "{\"a\": 1}\n");
        EXPECT_EQ(modeOf(path), mode_t(0600));
        EXPECT_EQ(directoryEntries(m_tmp), std::vector<std::string>{"out.json"});
        fs::remove(path);
    }
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileWhole) {
    const fs::path path = m_tmp / "out.csv";
    writeFile(path, std::string(10000, 'x'));
    writeFileAtomically(path, "short");
    EXPECT_EQ(readFile(path), "short");
    writeFileAtomically(path, "");
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(directoryEntries(m_tmp), std::vector<std::string>{"out.csv"});
}

TEST_F(AtomicFileTest, AFailedWriteLeavesNoFileAndNamesTheReason) {
    const fs::path path = m_tmp / "big.json";
    const std::string bytes(1 << 20, 'y');
    try {
        FileSizeLimit limit(4096);
        writeFileAtomically(path, bytes);
        FAIL() << "the write should have failed";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.description(), "Could not write the file “big.json”. The file is too large.");
    }
    EXPECT_TRUE(directoryEntries(m_tmp).empty());

    // An earlier file under that name survives a failed replacement unchanged.
    writeFile(path, "old");
    try {
        FileSizeLimit limit(4096);
        writeFileAtomically(path, bytes);
        FAIL() << "the write should have failed";
    } catch (const FileError&) {
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(directoryEntries(m_tmp), std::vector<std::string>{"big.json"});
}

TEST_F(AtomicFileTest, AMissingFolderIsAFileError) {
    const fs::path path = m_tmp / "missing" / "out.json";
    try {
        writeFileAtomically(path, "x");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.description(),
                  "Could not write the file “out.json”. The file or its folder does not exist.");
    }
    EXPECT_FALSE(fs::exists(m_tmp / "missing"));
}

TEST_F(AtomicFileTest, DescriptionsFollowTheLanguageAndTheReason) {
    struct Case {
        int code;
        FileError::Operation operation;
        const char* language;
        const char* expected;
    };
    const Case cases[] = {
        {ENOSPC, FileError::Operation::write, "en",
         "Could not write the file “f.csv”. There is not enough free space."},
        {ENOSPC, FileError::Operation::write, "ru",
         "Не удалось записать файл «f.csv». Недостаточно свободного места."},
        {EDQUOT, FileError::Operation::write, "en",
         "Could not write the file “f.csv”. There is not enough free space."},
        {EACCES, FileError::Operation::write, "en",
         "Could not write the file “f.csv”. Permission was denied."},
        {EACCES, FileError::Operation::read, "ru", "Не удалось прочитать файл «f.csv». Доступ запрещён."},
        {EFBIG, FileError::Operation::read, "en", "Could not read the file “f.csv”. The file is too large."},
        {EROFS, FileError::Operation::write, "en",
         "Could not write the file “f.csv”. The disk is read-only."},
        {EROFS, FileError::Operation::write, "ru",
         "Не удалось записать файл «f.csv». Диск доступен только для чтения."},
        // Without a text of our own: the system's reason, as a sentence.
        {EIO, FileError::Operation::write, "en", "Could not write the file “f.csv”. Input/output error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.code));
        setLanguage(c.language);
        const FileError error(m_tmp / "f.csv", std::error_code(c.code, std::generic_category()), c.operation);
        EXPECT_EQ(error.description(), c.expected);
    }
}

TEST_F(AtomicFileTest, UUIDsAreRandomVersion4InUpperCase) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = makeUUID();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(AtomicFileTest, TemporaryLocationsLieInTheTemporaryDirectory) {
    const fs::path a = newTemporaryFileLocation("expenses-", ".csv");
    const fs::path b = newTemporaryFileLocation("expenses-", ".csv");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(fs::weakly_canonical(a.parent_path()), fs::weakly_canonical(m_tmp));
    const std::string name = a.filename().string();
    EXPECT_EQ(name.size(), std::string("expenses-").size() + 36 + 4);
    EXPECT_TRUE(name.starts_with("expenses-"));
    EXPECT_TRUE(name.ends_with(".csv"));
}

TEST_F(AtomicFileTest, ReadsWholeFilesWithinTheLimit) {
    const fs::path path = m_tmp / "in.json";
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeFile(path, bytes);
    EXPECT_EQ(readWholeFile(path, bytes.size()), bytes);

    try {
        (void)readWholeFile(path, bytes.size() - 1);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
        EXPECT_EQ(error.operation(), FileError::Operation::read);
    }

    // A file whose size the system does not report is read to its end as well.
    const std::string status = readWholeFile("/proc/self/status", 1 << 20);
    EXPECT_NE(status.find("Name:"), std::string::npos);
    EXPECT_THROW((void)readWholeFile("/proc/self/status", 16), FileError);
}

TEST_F(AtomicFileTest, ReadFailuresNameTheFile) {
    struct Case {
        fs::path path;
        std::errc code;
    };
    fs::create_directory(m_tmp / "folder.json");
    const Case cases[] = {
        {m_tmp / "absent.json", std::errc::no_such_file_or_directory},
        {m_tmp / "folder.json", std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            (void)readWholeFile(c.path, 1000);
            FAIL();
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.path(), c.path);
            EXPECT_NE(error.description().find(c.path.filename().string()), std::string::npos);
            EXPECT_TRUE(error.description().starts_with("Could not read the file"));
        }
    }
}
