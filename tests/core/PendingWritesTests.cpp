#include "Exchange/PendingWrites.h"
#include "Support/AtomicFile.h"

#include "ExchangeTesting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;
using testing_support::directoryEntries;
using testing_support::ExchangeTest;
using testing_support::readFile;
using testing_support::writeFile;

class PendingWritesTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        m_notes = m_tmp / "data" / "purslet" / "pending-writes";
        m_chosen = m_tmp / "Documents";
        fs::create_directories(m_chosen);
    }

    // A write to `destination` killed part of the way (the file-size limit ends the process as a
    // kill would): its note and its side file are left.
    void killedWrite(const fs::path& destination) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGXFSZ, SIG_DFL);
            const PendingWrites::Note note(m_notes, destination);
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            writeFileAtomically(destination, std::string(1 << 20, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    fs::path m_notes;
    fs::path m_chosen;
};

// A write into a folder chosen in a save dialog, killed mid-write, leaves a side file among the
// user's files: the next start removes exactly that one, and never a file of the user's, another
// program's, or one a running write holds.
TEST_F(PendingWritesTest, AKilledSaveAsLeavesNothingAfterTheNextStart) {
    const fs::path destination = m_chosen / "report.csv";
    writeFile(destination, "the user's old report"); // agreed to be replaced, never touched by a kill
    killedWrite(destination);
    std::vector<std::string> left = directoryEntries(m_chosen);
    ASSERT_EQ(left.size(), 2u);
    const std::string killedSide = left[0];
    ASSERT_EQ(atomicWriteTarget(killedSide), "report.csv");

    // Beside it: the user's own files, one of them named like a side file of another name.
    writeFile(m_chosen / ".report.csv.bak.0123ABCD.partial", "someone else's");
    writeFile(m_chosen / "notes.txt", "the user's");
    // A Save As to the same file still running in another window: its note and side file held.
    const fs::path running = m_chosen / ".report.csv.0000000A.partial";
    std::optional<PendingWrites::Note> runningNote;
    runningNote.emplace(m_notes, destination);
    ASSERT_TRUE(runningNote->noted());
    writeFile(running, "being written");
    const int runningFd = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(runningFd, 0);
    ASSERT_EQ(::flock(runningFd, LOCK_EX), 0);

    EXPECT_EQ(PendingWrites::removeInterrupted(m_notes), 1u);
    EXPECT_EQ(directoryEntries(m_chosen),
              (std::vector<std::string>{".report.csv.0000000A.partial", ".report.csv.bak.0123ABCD.partial",
                                        "notes.txt", "report.csv"}));
    EXPECT_EQ(readFile(destination), "the user's old report");
    EXPECT_EQ(directoryEntries(m_notes).size(), 1u) << "the running write's note stays";

    // That write ends (its side file placed, or removed by its own failure): nothing is left.
    ::close(runningFd);
    fs::remove(running);
    runningNote.reset();
    EXPECT_TRUE(directoryEntries(m_notes).empty());
    EXPECT_EQ(PendingWrites::removeInterrupted(m_notes), 0u);
    EXPECT_EQ(directoryEntries(m_chosen).size(), 3u);
}

// Notes that are no notes of a write: one cut short while it was made, one whose text does not
// hold its whole path, another user's kind of file. None leads to anything removed but itself.
TEST_F(PendingWritesTest, ANoteCutShortRemovesNothingButItself) {
    const fs::path destination = m_chosen / "r.csv";
    writeFile(m_chosen / ".r.csv.0123ABCD.partial", "a side file no note names whole");
    fs::create_directories(m_notes);
    const std::string path = destination.string();
    writeFile(m_notes / "A.pending.new", std::to_string(path.size()) + "\n" + path); // never renamed
    writeFile(m_notes / "B.pending", std::to_string(path.size() + 3) + "\n" + path); // cut short
    writeFile(m_notes / "C.pending", "");
    fs::create_directory(m_notes / "D.pending");
    EXPECT_EQ(PendingWrites::removeInterrupted(m_notes), 0u);
    EXPECT_EQ(directoryEntries(m_chosen), std::vector<std::string>{".r.csv.0123ABCD.partial"});
    EXPECT_EQ(directoryEntries(m_notes), std::vector<std::string>{"D.pending"});
}

} // namespace
} // namespace purslet
