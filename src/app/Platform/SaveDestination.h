#pragma once

#include <filesystem>

namespace purslet {

// Puts a file the app has just written in the temporary folder at the place the user chose in a
// save dialog: its bytes written there atomically (a side file in that folder, synced and renamed
// over what the user agreed to replace), then the temporary file removed. Returns `destination`.
// Throws FileError (nothing at `destination` changes then); the temporary file is removed either way.
std::filesystem::path deliverTo(const std::filesystem::path& written, const std::filesystem::path& destination);

} // namespace purslet
