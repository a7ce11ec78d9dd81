#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace purslet {

// What the command line asks of this process, read before the toolkit starts so that --help,
// --version and a mistyped option answer without a display.
struct LaunchOptions {
    enum class Action { run, help, version, usageError };

    Action action = Action::run;
    // The one-line complaint for usageError ("unknown option '--x'").
    std::string error;

    bool selfTest = false;
    bool uiTesting = false;
    // --store=<file>; absent means the default location.
    std::optional<std::filesystem::path> storeFile;
    // --window-size=<w>x<h>; absent means the remembered size, else the default.
    std::optional<std::pair<int, int>> windowSize;
    // The one positional argument: an existing file (a CSV to import), made absolute so that it
    // still names the file when another process receives it.
    std::optional<std::filesystem::path> fileToOpen;
    // The value of Qt's -platform option, when given.
    std::optional<std::string> platform;

    // Reads argv[1..]. The app's own "-ui-testing" and "-appLanguage=<code>" keep their exact
    // forms; Qt's own options (-platform NAME, --style=NAME, -reverse, ...) are passed over with
    // their values; one argument without a dash is the file to open, which must exist. Anything
    // else (another option, a second file, a file that is not there) is a usage error.
    [[nodiscard]] static LaunchOptions parse(const std::vector<std::string>& arguments);

    // Why the toolkit could not reach a display, before it starts and aborts on it: the
    // platform (the -platform value, else QT_QPA_PLATFORM) is a windowing one (empty, xcb,
    // wayland) and neither DISPLAY nor WAYLAND_DISPLAY names a display there is. Empty when a
    // display is there or another platform (offscreen, vnc, ...) needs none. `environment`
    // reads a variable (nullptr when unset).
    [[nodiscard]] std::string missingDisplay(const char* (*environment)(const char*)) const;
    // The platform is a windowing one (X11 or Wayland), as missingDisplay reads it.
    [[nodiscard]] bool usesWindowSystem(const char* (*environment)(const char*)) const;

    // The text --help prints, and a usage error prints after its one line.
    [[nodiscard]] static std::string usage();
    // "Purslet 1.0.0 (build 7)".
    [[nodiscard]] static std::string versionText();
};

} // namespace purslet
