#include "LaunchOptions.h"

#include <algorithm>
#include <array>
#include <charconv>

#ifndef PURSLET_VERSION
#define PURSLET_VERSION "0.0.0"
#endif
#ifndef PURSLET_BUILD_NUMBER
#define PURSLET_BUILD_NUMBER "0"
#endif

namespace purslet {
namespace {

// Options every Qt application understands (QGuiApplication, Qt Quick Controls, the QML
// debugger, the X11 platform). Qt takes them with one dash or two; they are Qt's business.
using namespace std::string_view_literals;
constexpr std::array qtOptionsWithValue{"platform"sv,
                                        "platformpluginpath"sv,
                                        "platformtheme"sv,
                                        "plugin"sv,
                                        "qwindowgeometry"sv,
                                        "geometry"sv,
                                        "qwindowicon"sv,
                                        "icon"sv,
                                        "qwindowtitle"sv,
                                        "title"sv,
                                        "session"sv,
                                        "display"sv,
                                        "name"sv,
                                        "style"sv,
                                        "stylesheet"sv,
                                        "visual"sv,
                                        "ncols"sv};
// Options Qt reads only in their "-name=value" form: never followed by a value of their own.
constexpr std::array qtOptionsWithJoinedValue{"qmljsdebugger"sv, "dialogs"sv, "fontengine"sv};
constexpr std::array qtFlags{"reverse"sv, "widgetcount"sv, "testability"sv, "nograb"sv,
                             "dograb"sv,  "sync"sv,        "cmap"sv};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Each side from 1 to 16384: beyond that no screen shows it and the window's buffer alone
// would take gigabytes.
constexpr int largestWindowSide = 16384;

std::optional<int> side(std::string_view digits) {
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1 ||
        value > largestWindowSide)
        return std::nullopt;
    return value;
}

std::optional<std::pair<int, int>> parseWindowSize(std::string_view text) {
    const auto cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const auto width = side(text.substr(0, cross));
    const auto height = side(text.substr(cross + 1));
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

LaunchOptions failed(LaunchOptions options, std::string error) {
    options.action = LaunchOptions::Action::usageError;
    options.error = std::move(error);
    return options;
}

} // namespace

LaunchOptions LaunchOptions::parse(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-ui-testing") {
            options.uiTesting = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            options.action = Action::help;
            return options;
        }
        if (argument == "--version") {
            options.action = Action::version;
            return options;
        }
        if (argument == "--self-test") {
            options.selfTest = true;
            continue;
        }
        if (argument.rfind("--store=", 0) == 0) {
            if (argument.size() == 8)
                return failed(options, "option '--store' needs a file: --store=<file>");
            options.storeFile = argument.substr(8);
            continue;
        }
        if (argument.rfind("--window-size=", 0) == 0) {
            options.windowSize = parseWindowSize(std::string_view(argument).substr(14));
            if (!options.windowSize)
                return failed(options, "invalid window size '" + argument.substr(14) +
                                           "': give <width>x<height>, each from 1 to " +
                                           std::to_string(largestWindowSide));
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-')
            continue;

        const bool doubleDash = argument[1] == '-';
        const std::string_view body = std::string_view(argument).substr(doubleDash ? 2 : 1);
        const auto equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        if (contains(qtOptionsWithValue, name)) {
            if (equals == std::string_view::npos)
                ++i; // the value is the next argument
            continue;
        }
        if (contains(qtOptionsWithJoinedValue, name) ||
            (contains(qtFlags, name) && equals == std::string_view::npos))
            continue;
        if (!doubleDash)
            continue; // single-dash arguments of other forms have always been ignored
        if (name == "store" || name == "window-size")
            return failed(options, "option '--" + std::string(name) + "' needs a value: --" +
                                       std::string(name) +
                                       (name == "store" ? "=<file>" : "=<width>x<height>"));
        if (equals != std::string_view::npos && (name == "help" || name == "version" || name == "self-test"))
            return failed(options, "option '--" + std::string(name) + "' takes no value");
        return failed(options, "unknown option '" + argument + "'");
    }
    return options;
}

std::string LaunchOptions::usage() {
    return "Usage: purslet [options]\n"
           "Purslet, a personal expense tracker.\n"
           "\n"
           "Options:\n"
           "  -ui-testing            keep everything in memory (nothing is saved) and start on the first "
           "tab\n"
           "  -appLanguage=<code>    choose the interface language (system, en, ru) and keep that choice\n"
           "  --store=<file>         use another store file\n"
           "                         (default $XDG_DATA_HOME/purslet/purslet.sqlite)\n"
           "  --window-size=<w>x<h>  window size in points (default: the size it had last time, else "
           "390x844)\n"
           "  --self-test            load the whole interface, print where the string tables were found\n"
           "                         and the time to the first frame, exit\n"
           "  -h, --help             show this help and exit\n"
           "  --version              show the version and exit\n"
           "\n"
           "Qt's own options (-platform <name>, -style <name>, -reverse, ...) work as in any Qt "
           "application.\n"
           "PURSLET_APPEARANCE=dark (or light) forces the appearance.\n"
           "A second launch on a store that is already open brings that window to the front.\n";
}

std::string LaunchOptions::versionText() {
    return std::string("Purslet ") + PURSLET_VERSION + " (build " + PURSLET_BUILD_NUMBER + ")";
}

} // namespace purslet
