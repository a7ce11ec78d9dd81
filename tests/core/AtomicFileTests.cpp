/*
 * Checks that files are written whole or not at all, that failures carry a reason and a file name,
 * and that leftovers of killed writes are cleared. A write collects its bytes in a side file,
 * named after the target with a tag and .partial, and the target changes only once the content is
 * complete. atomicWriteTarget() turns such a name back into its target, and
 * removeInterruptedWrites() tells an abandoned side file from one in progress by its lock. The
 * tests work in m_tmp, which is also the process's temporary directory.
 */
#include "Exchange/ExchangeFiles.h"
#include "Support/AtomicFile.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"
#include "Support/TemporaryFiles.h"
#include "Support/UUID.h"
#include "Support/UserDirectories.h"

#include "ExchangeTesting.h"

#include <gtest/gtest.h>

#include "FileSizeLimit.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ExchangeTest {};

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type. If
// stat() fails, the test is marked as failed and the zeroed struct gives mode 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

using purslet::testing::FileSizeLimit;

} // namespace

TEST_F(AtomicFileTest, WritesAPrivateFileAndLeavesNothingElse) {
    // The result must not depend on the umask. A mask of 0277 would cut 0600 down to 0400, and a
    // mask of 0 would let any wider creation mode through, so the exact 0600 shows that neither
    // happens.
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
        // The limit stops the 1048576-byte write after 4096 bytes. It lives inside the try block,
        // so it is gone when the handler runs and does not affect the writeFile() further down.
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

// A file written in pieces (a large backup as it is encoded) is the pieces in order, placed
// whole; a producer that fails at any point, by its own error or the disk's, leaves no file,
// and a file already there is never replaced.
TEST_F(AtomicFileTest, AFileWrittenInPiecesIsWholeOrAbsent) {
    const fs::path path = m_tmp / "pieces.json";
    // Piece i is 1000 + i copies of one letter, so a dropped, repeated or swapped piece changes
    // the result. Each piece is a temporary string that dies right after its append call, so
    // append has to write or copy the bytes before it returns. With failAtEnd the error comes
    // after the last piece, the latest point at which a producer can fail.
    const auto pieces = [](int count, bool failAtEnd) -> FilePieces {
        return [=](const std::function<void(std::string_view)>& append) {
            for (int i = 0; i < count; ++i)
                append(std::string(std::size_t(1000 + i), char('a' + i % 26)));
            if (failAtEnd)
                throw std::runtime_error("the producer gave up");
        };
    };
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += std::string(std::size_t(1000 + i), char('a' + i % 26));
    // The new-file form reports an existing target by returning false and leaves it alone; errors
    // of the producer or the disk are thrown.
    ASSERT_TRUE(writeNewFileAtomicallyFrom(path, pieces(40, false)));
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_FALSE(writeNewFileAtomicallyFrom(path, pieces(3, false))) << "replaced an existing file";
    EXPECT_EQ(readFile(path), expected);
    fs::remove(path);

    EXPECT_THROW((void)writeNewFileAtomicallyFrom(path, pieces(40, true)), std::runtime_error);
    EXPECT_TRUE(directoryEntries(m_tmp).empty());
    try {
        FileSizeLimit limit(4096);
        (void)writeNewFileAtomicallyFrom(path, pieces(40, false));
        FAIL() << "the write should have failed";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
    EXPECT_TRUE(directoryEntries(m_tmp).empty());

    // Replacing: the old file stays as it was when the pieces fail.
    writeFile(path, "old");
    EXPECT_THROW(writeFileAtomicallyFrom(path, pieces(5, true)), std::runtime_error);
    EXPECT_EQ(readFile(path), "old");
    writeFileAtomicallyFrom(path, pieces(40, false));
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(directoryEntries(m_tmp), std::vector<std::string>{"pieces.json"});
}

// A missing folder is reported, not created, which the last check confirms.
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

// The reason is chosen by the error code, and ENOSPC and EDQUOT share one text. The description
// shows the file name without the folders before it, and the language changes the quotation marks
// too.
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
    // The third group begins with the version digit 4 and the fourth with 8, 9, A or B, which
    // carry the variant bits of a UUID.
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
    // Since 7 and 256 share no factor, the bytes run through all 256 values, zero bytes and line
    // ends among them, so text conversion or a stop at a zero byte would show.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeFile(path, bytes);
    EXPECT_EQ(readWholeFile(path, bytes.size()), bytes);

    // The limit is inclusive: a file of exactly that many bytes is read, one byte more is refused.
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
    // The size reported for this file is 0, so the limit has to be enforced on the bytes read, not
    // just on the size beforehand.
    EXPECT_THROW((void)readWholeFile("/proc/self/status", 16), FileError);
}

TEST_F(AtomicFileTest, ReadFailuresNameTheFile) {
    struct Case {
        fs::path path;
        std::errc code;
    };
    // Linux lets a directory be opened for reading and refuses the read itself, so the reader has
    // to report errors from both steps.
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

TEST_F(AtomicFileTest, SideFileNamesGiveTheirTarget) {
    struct Case {
        const char* name;
        std::optional<std::string> target;
    };
    // The shape is a dot, the target, a dot, eight upper-case hex digits and .partial. One leading
    // dot is taken off, so a hidden target such as .a keeps its own.
    const Case cases[] = {
        {".expenses-1.csv.0123ABCD.partial", "expenses-1.csv"},
        {".settings.json.FFFFFFFF.partial", "settings.json"},
        {"..a.00000000.partial", ".a"},
        {"expenses-1.csv.0123ABCD.partial", std::nullopt},  // no leading dot
        {".expenses-1.csv.0123abcd.partial", std::nullopt}, // the tag is upper-case hex
        {".expenses-1.csv.0123ABC.partial", std::nullopt},  // short tag
        {".expenses-1.csv0123ABCD.partial", std::nullopt},  // no dot before the tag
        {".expenses-1.csv.0123ABCD.part", std::nullopt},
        {"..0123ABCD.partial", std::nullopt}, // no target
        {".partial", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atomicWriteTarget(c.name), c.target);
    }
}

TEST_F(AtomicFileTest, AWriteKilledMidwayLeavesASideFileThatTheNextStartRemoves) {
    // A child writes an export and is killed by SIGXFSZ part-way through, as a crash or a kill
    // would stop it: its side file stays behind.
    const fs::path target = newTemporaryFileLocation("expenses-", ".csv");
    // The limit and signal changes are made in the child, so they leave the test process alone.
    // The target name is drawn before the fork, so both sides know it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // An ignored SIGXFSZ would be inherited through fork(), and the write would then fail with
        // EFBIG and clean up after itself instead of being killed.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        writeFileAtomically(target, std::string(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGXFSZ);
    const std::vector<std::string> left = directoryEntries(m_tmp);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(atomicWriteTarget(left[0]), target.filename().string());

    // Beside it: a finished export, a backup still being written (its lock held), another
    // program's side file, a link and a FIFO under our side-file names.
    writeFile(m_tmp / "expenses-F.csv", "kept");
    const fs::path running = m_tmp / ".purslet-backup-R.json.0000000A.partial";
    writeFile(running, "{");
    // flock() locks belong to the open file, not to the process, so a cleanup called in this same
    // process still finds the lock held when it opens the file anew.
    const int runningFd = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(runningFd, 0);
    ASSERT_EQ(::flock(runningFd, LOCK_EX), 0);
    writeFile(m_tmp / ".notes.txt.0000000B.partial", "someone else's");
    writeFile(m_tmp / "elsewhere", "the link's target");
    fs::create_symlink(m_tmp / "elsewhere", m_tmp / ".expenses-L.csv.0000000C.partial");
    // Opening a FIFO for reading normally blocks until a writer comes, so a cleanup that simply
    // opened each matching name would hang here.
    ASSERT_EQ(::mkfifo((m_tmp / ".expenses-P.csv.0000000D.partial").c_str(), 0600), 0);
    // A side file of a killed backup, and one of a killed settings write (not ours to clear here).
    writeFile(m_tmp / ".purslet-backup-K.json.0000000E.partial", "{\"categ");
    writeFile(m_tmp / ".settings.json.0000000F.partial", "{");

    // The two are the killed child's export and the K backup. The settings side file stays, as
    // this call without folders does not take that name.
    EXPECT_EQ(ExchangeFiles::removeInterruptedWrites(), 2u);
    EXPECT_EQ(
        directoryEntries(m_tmp),
        (std::vector<std::string>{".expenses-L.csv.0000000C.partial", ".expenses-P.csv.0000000D.partial",
                                  ".notes.txt.0000000B.partial", ".purslet-backup-R.json.0000000A.partial",
                                  ".settings.json.0000000F.partial", "elsewhere", "expenses-F.csv"}));
    EXPECT_EQ(readFile(m_tmp / "elsewhere"), "the link's target");

    // Once the running write is over (its lock gone), its side file is a leftover too.
    ::close(runningFd);
    EXPECT_EQ(ExchangeFiles::removeInterruptedWrites(), 1u);
    EXPECT_FALSE(fs::exists(running));
}

// A backup or a settings write killed in its own folder leaves its side file there; the start-up
// cleanup of those folders removes it, and leaves a write still running and every other file.
TEST_F(AtomicFileTest, SideFilesLeftInTheBackupsAndSettingsFoldersAreRemovedToo) {
    const fs::path backups = m_tmp / "backups";
    const fs::path config = m_tmp / "config";
    fs::create_directories(backups);
    fs::create_directories(config);
    writeFile(backups / ".purslet-backup-2026-12-30.json.0000000A.partial", std::string(5000, '{'));
    writeFile(backups / "purslet-backup-2026-12-29.json", "{}");
    writeFile(config / ".settings.json.0000000B.partial", "{");
    writeFile(config / "settings.json", "{}");
    const fs::path running = backups / ".purslet-backup-2026-12-31.json.0000000C.partial";
    writeFile(running, "{");
    const int runningFd = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(runningFd, 0);
    ASSERT_EQ(::flock(runningFd, LOCK_EX), 0);

    // Given folders, the cleanup also takes the settings side file, and a folder that does not
    // exist is passed over. The unlocked backup and the settings side file make two.
    EXPECT_EQ(ExchangeFiles::removeInterruptedWrites({backups, config, m_tmp / "missing"}), 2u);
    EXPECT_EQ(directoryEntries(backups),
              (std::vector<std::string>{".purslet-backup-2026-12-31.json.0000000C.partial",
                                        "purslet-backup-2026-12-29.json"}));
    EXPECT_EQ(directoryEntries(config), std::vector<std::string>{"settings.json"});
    ::close(runningFd);
}

TEST_F(AtomicFileTest, PrivateFoldersAreMadeWithTheirParentsAndLeaveExistingOnesAlone) {
    // With the umask at 0, mkdir() applies the mode it is given unchanged, so 0700 on all three
    // levels shows that the parents are made private too, not just the last folder.
    const mode_t saved = ::umask(0);
    const fs::path deep = m_tmp / "a" / "b" / "c";
    // A false result is an empty error code, meaning success; a folder that already exists counts
    // as success.
    EXPECT_FALSE(createPrivateDirectories(deep));
    EXPECT_FALSE(createPrivateDirectories(deep)); // already there
    ::umask(saved);
    for (const fs::path& folder : {m_tmp / "a", m_tmp / "a" / "b", deep})
        EXPECT_EQ(modeOf(folder), mode_t(0700)) << folder;

    // A folder that was there keeps its mode; a file in the way is the failure.
    ASSERT_EQ(::chmod(m_tmp.c_str(), 0755), 0);
    EXPECT_FALSE(createPrivateDirectories(m_tmp / "d"));
    EXPECT_EQ(modeOf(m_tmp), mode_t(0755));
    writeFile(m_tmp / "file", "x");
    EXPECT_EQ(createPrivateDirectories(m_tmp / "file" / "e"), std::errc::not_a_directory);
    // Here the path itself is a plain file, for which mkdir() reports EEXIST; the function answers
    // not_a_directory, so the file is not taken for a ready folder.
    EXPECT_EQ(createPrivateDirectories(m_tmp / "file"), std::errc::not_a_directory);
}
