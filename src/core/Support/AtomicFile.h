#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace purslet {

// Writes bytes to a side file in the same directory (mode 0600), flushes it to disk and renames
// it into place. On failure the side file is removed, nothing is left at `path`, and FileError
// (Support/FileError.h) is thrown. The side file, ".<name>.<8 hex digits>.partial", is locked
// (flock) while it is written, so removeLeftoverSideFiles can tell a write still running from
// one whose process died.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same, but an existing file at `path` is never replaced (renameat2 with RENAME_NOREPLACE,
// else a hard link and an unlink where a file system refuses the flag): returns false, with
// nothing left behind, when `path` exists.
[[nodiscard]] bool writeNewFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Writes a large file without holding all of it in memory: `produce` is called once with a
// function that appends the next piece to the side file (throwing FileError when it cannot).
// Whatever `produce` throws leaves nothing behind (no side file, nothing at `path`) and reaches
// the caller. Otherwise as writeNewFileAtomically.
using FilePieces = std::function<void(const std::function<void(std::string_view)>& append)>;
[[nodiscard]] bool writeNewFileAtomicallyFrom(const std::filesystem::path& path, const FilePieces& produce);
// The same, replacing a file at `path` (as writeFileAtomically).
void writeFileAtomicallyFrom(const std::filesystem::path& path, const FilePieces& produce);

// The name of the file a side file of writeFileAtomically was to become, or none when `name` is
// not of the side-file form.
[[nodiscard]] std::optional<std::string> atomicWriteTarget(std::string_view name);

// Removes from `directory` the side files writeFileAtomically leaves behind when its process is
// killed mid-write, for targets whose names start with one of `targetPrefixes`. Only regular
// files of this user that no running write holds are removed; symbolic links, other people's
// files and every other name are left alone. Returns how many were removed; never throws.
std::size_t removeLeftoverSideFiles(const std::filesystem::path& directory,
                                    std::initializer_list<std::string_view> targetPrefixes);

// The same for the side files of one target only (a file the user named in a save dialog, among
// files of theirs). Returns how many were removed; never throws.
std::size_t removeLeftoverSideFilesOf(const std::filesystem::path& target);

} // namespace purslet
