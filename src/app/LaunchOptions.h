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

    // Reads argv[1..]. The app's own "-ui-testing" and "-appLanguage=<code>" keep their exact
    // forms; Qt's own options (-platform NAME, --style=NAME, -reverse, ...) are passed over with
    // their values; any other argument that starts with "--" is a usage error. Other arguments
    // are left to the parts of the app that read them, as before.
    [[nodiscard]] static LaunchOptions parse(const std::vector<std::string>& arguments);

    // The text --help prints, and a usage error prints after its one line.
    [[nodiscard]] static std::string usage();
    // "Purslet 1.0.0 (build 7)".
    [[nodiscard]] static std::string versionText();
};

} // namespace purslet
