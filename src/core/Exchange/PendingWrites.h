#pragma once

#include <cstddef>
#include <filesystem>

// A file written into a folder the user chose in a save dialog goes through a side file there
// (Support/AtomicFile.h). When the process is killed mid-write that side file stays among the
// user's own files, where no sweep of the app's folders looks. So each such write is noted first,
// in a folder of the app's own, and the next start removes what a killed write left: the side
// files of exactly the noted file, never anything else there.
namespace purslet::PendingWrites {

// $XDG_DATA_HOME/purslet/pending-writes (default ~/.local/share/purslet/pending-writes).
[[nodiscard]] std::filesystem::path defaultFolder();

// Where the notes go; empty (the default) notes nothing. The app sets it once at start-up.
void setFolder(std::filesystem::path folder);
[[nodiscard]] std::filesystem::path folder();

// Notes, durably, that a file is being written at `destination`, until destroyed. The note is
// locked while it lives, so a start beside a running write leaves both alone. A note that cannot
// be written notes nothing: the write goes on all the same.
class Note {
  public:
    Note(const std::filesystem::path& folder, const std::filesystem::path& destination);
    ~Note();
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

    [[nodiscard]] bool noted() const { return m_fd >= 0; }

  private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

// For each note in `folder` whose write is no longer running: removes the side files that write
// left beside its destination (regular files of this user, unlocked, of that very name) and the
// note. Returns how many side files were removed; never throws. Run once at start-up.
std::size_t removeInterrupted(const std::filesystem::path& folder);

} // namespace purslet::PendingWrites
