/*
 * Turns the command-line arguments into a LaunchOptions value and produces the texts for help,
 * version and a missing display. The parser walks the arguments once, left to right, and the first
 * help, version or faulty argument ends the walk, so nothing after it is checked. A platform name
 * picked up there takes precedence over the environment when the display check later decides
 * whether a window system is needed. That check looks only at environment variables and the file
 * system and opens no connection.
 */
#include "LaunchOptions.h"

#include "LaunchOptionsTable.h"

#include <algorithm>
#include <array>
#include <charconv>

#ifndef PURSLET_VERSION
// A fallback for builds that define no version. A definition from outside must expand to a quoted
// string, because versionText joins it to a std::string.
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
// These stand alone: parse refuses them with a value attached, so "-reverse=1" ends as an unknown
// option.
constexpr std::array qtFlags{"reverse"sv, "widgetcount"sv, "testability"sv, "nograb"sv,
                             "dograb"sv,  "sync"sv,        "cmap"sv};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Each side from 1 to 16384: beyond that no screen shows it and the window's buffer alone
// would take gigabytes.
constexpr int largestWindowSide = 16384;

// Reads one side of the size, or gives nothing unless the whole text is a number in range. Five
// characters are enough for 16384 and keep the value well inside an int, though padded input such
// as "000390" is refused too. from_chars accepts a minus sign, so "-5" is turned away by the lower
// bound, and "390px" because reading stops before the end.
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
    // Splits at the first "x": "390x844" gives 390 and 844, while "390x844x2" leaves "844x2" for
    // the height, which side refuses.
    const auto cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const auto width = side(text.substr(0, cross));
    const auto height = side(text.substr(cross + 1));
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

// Works on a copy, so the result still carries the options read before the mistake, with the
// action and error set on top.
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
        // rfind with position 0 tests only the start of the text, so this means "begins with". The
        // prefix is 8 characters long, hence a size of 8 means that nothing follows the equals
        // sign.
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
        // An empty argument lands here as well and is reported as a file that does not exist.
        if (argument.empty() || argument[0] != '-') {
            if (options.fileToOpen)
                return failed(options, "only one file can be opened: '" + argument + "'");
            // The error_code overloads keep a file system failure from throwing; a path that
            // cannot be examined counts as missing.
            std::error_code error;
            const std::filesystem::path file(argument);
            if (!std::filesystem::exists(file, error))
                return failed(options, "no such file: '" + argument + "'");
            if (std::filesystem::is_directory(file, error))
                return failed(options, "'" + argument + "' is a folder, not a file");
            const std::filesystem::path absolute = std::filesystem::absolute(file, error);
            // Normalising works on the text alone: "/home/a/../b.csv" becomes "/home/b.csv"
            // without resolving symbolic links. If no absolute path can be formed, the path is
            // kept as given.
            options.fileToOpen = error ? file : absolute.lexically_normal();
            continue;
        }
        if (argument.size() < 2)
            return failed(options, "unknown option '" + argument + "'");
        if (argument.rfind("-appLanguage=", 0) == 0)
            continue; // read by the language store

        const bool doubleDash = argument[1] == '-';
        const std::string_view body = std::string_view(argument).substr(doubleDash ? 2 : 1);
        const auto equals = body.find('=');
        // Without an equals sign the position is npos, and substr then returns the whole body as
        // the name.
        const std::string_view name = body.substr(0, equals);
        if (contains(qtOptionsWithValue, name)) {
            std::string value;
            if (equals == std::string_view::npos) {
                // Stepping the index here keeps the value from being read as the file to open: in
                // "-style Fusion a.csv" only "a.csv" is positional.
                if (i + 1 < arguments.size())
                    value = arguments[++i]; // the value is the next argument
            } else {
                value = std::string(body.substr(equals + 1));
            }
            // Of the options with a value only this one is kept, for usesWindowSystem; when it is
            // repeated, the last one wins.
            if (name == "platform")
                options.platform = value;
            continue;
        }
        if (contains(qtOptionsWithJoinedValue, name) ||
            (contains(qtFlags, name) && equals == std::string_view::npos))
            continue;
        // The accepted forms were handled above, so what arrives here is "--store" without its
        // equals sign, or a single-dash spelling.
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
    namespace table = LaunchOptionsTable;
    constexpr std::size_t column = 25;
    std::string text = "Usage: purslet [options] [" + std::string(table::positional.synopsis) + "]\n" +
                       table::summary + "\n\nArguments:\n";
    const auto line = [&text](const LaunchOptionsTable::Entry& entry) {
        std::string left = std::string("  ") + entry.synopsis;
        left.append(left.size() + 2 <= column ? column - left.size() : 2, ' ');
        text += left + entry.description + "\n";
    };
    line(table::positional);
    text += "\nOptions:\n";
    for (const auto& entry : table::options)
        line(entry);
    text += "\n";
    for (const char* note : table::notes)
        text += std::string(note) + "\n";
    return text;
}

bool LaunchOptions::usesWindowSystem(const char* (*environment)(const char*)) const {
    const char* variable = environment("QT_QPA_PLATFORM");
    // An option that was given wins even when its value is empty; the variable is consulted only
    // when the option is absent.
    const std::string platformName = platform ? *platform : std::string(variable ? variable : "");
    // "wayland;xcb" lists platforms to try in order: each must be a windowing one.
    const auto windowing = [](std::string_view name) {
        // Drops plugin parameters after a colon, so "xcb:name=value" is judged as "xcb". The
        // prefix test below also accepts names such as "wayland-egl".
        const std::string_view plugin = name.substr(0, name.find(':'));
        return plugin.empty() || plugin == "xcb" || plugin.rfind("wayland", 0) == 0;
    };
    for (std::size_t start = 0;;) {
        const std::size_t end = platformName.find(';', start);
        // For "wayland;xcb" the first pass takes 7 characters from 0, the second starts at 8 and
        // takes the rest. One name that is not windowing, as in "wayland;offscreen", settles the
        // answer as false.
        if (!windowing(std::string_view(platformName).substr(start, end == std::string::npos ? end : end - start)))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string LaunchOptions::missingDisplay(const char* (*environment)(const char*)) const {
    const auto variable = [environment](const char* name) {
        const char* value = environment(name);
        return value ? std::string(value) : std::string();
    };
    if (!usesWindowSystem(environment))
        return {};
    const std::string x11 = variable("DISPLAY");
    const std::string wayland = variable("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty())
        return "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    std::error_code error;
    // A local X display (":0", ":1.0") listens on its socket in /tmp/.X11-unix; a remote one
    // ("host:0") is taken on trust.
    bool reachable = false;
    if (!x11.empty()) {
        if (x11[0] == ':') {
            // Takes the display number without the screen: in ":1.0" the dot is at 2, so one
            // character, "1", is taken. With no dot the count is huge and substr stops at the end
            // of the text.
            const std::string number = x11.substr(1, x11.find('.') - 1);
            reachable = std::filesystem::exists("/tmp/.X11-unix/X" + number, error);
        } else {
            reachable = true;
        }
    }
    // One reachable display is enough, so the Wayland socket is looked for only when X11 gave
    // none.
    if (!wayland.empty() && !reachable) {
        // WAYLAND_DISPLAY may be an absolute socket path or a name inside XDG_RUNTIME_DIR:
        // "wayland-0" with "/run/user/1000" gives "/run/user/1000/wayland-0".
        const std::filesystem::path socket = wayland[0] == '/' ? std::filesystem::path(wayland)
                                                               : std::filesystem::path(variable("XDG_RUNTIME_DIR")) / wayland;
        reachable = std::filesystem::exists(socket, error);
    }
    if (reachable)
        return {};
    // When both variables are set and neither display was found, the message names the X11 one.
    return "cannot open a window: the display " + (x11.empty() ? "'" + wayland + "'" : "'" + x11 + "'") +
           " is not there";
}

std::string LaunchOptions::versionText() {
    return std::string("Purslet ") + PURSLET_VERSION + " (build " + PURSLET_BUILD_NUMBER + ")";
}

} // namespace purslet
