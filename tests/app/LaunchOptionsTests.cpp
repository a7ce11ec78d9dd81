/*
 * Checks how a list of launch arguments becomes a LaunchOptions value, and what that value then
 * says about the display. Tables of cases go through LaunchOptions::parse, and the resulting
 * action, error text and fields are compared with what each row expects. The file test works in a
 * real temporary folder and moves the process into it, so it has to put the current directory
 * back. The display test replaces the process environment with a lookup function over a map, so no
 * real variable is read or changed through it.
 */
#include "LaunchOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace purslet {
namespace {

using Action = LaunchOptions::Action;

TEST(LaunchOptionsTest, EachArgumentFormHasItsMeaning) {
    // The first argument that settles the outcome decides: "--self-test --help --bogus" is a help
    // request, because parsing is finished before "--bogus" matters, while "--bogus --help" is a
    // usage error. Swapping the arguments of such a row changes what it tests.
    const struct {
        // The program's own name is not part of the list, so the empty list of the first row
        // stands for a plain launch.
        std::vector<std::string> arguments;
        Action action;
        std::string error; // a part of the one-line complaint
    } cases[] = {
        {{}, Action::run, ""},
        {{"--help"}, Action::help, ""},
        {{"-h"}, Action::help, ""},
        {{"--version"}, Action::version, ""},
        {{"--self-test", "--help", "--bogus"}, Action::help, ""},
        {{"--bogus"}, Action::usageError, "unknown option '--bogus'"},
        {{"--ui-testing"}, Action::usageError, "unknown option '--ui-testing'"},
        {{"--", "x"}, Action::usageError, "unknown option '--'"},
        {{"--bogus", "--help"}, Action::usageError, "--bogus"},
        {{"--help=yes"}, Action::usageError, "'--help' takes no value"},
        {{"--store"}, Action::usageError, "--store=<file>"},
        {{"--store="}, Action::usageError, "--store=<file>"},
        {{"--window-size"}, Action::usageError, "--window-size=<width>x<height>"},
        {{"--window-size=800"}, Action::usageError, "invalid window size '800'"},
        {{"--window-size=0x600"}, Action::usageError, "invalid window size"},
        {{"--window-size=800x600px"}, Action::usageError, "invalid window size"},
        {{"--window-size=+800x600"}, Action::usageError, "invalid window size"},
        {{"--window-size=16385x600"}, Action::usageError, "invalid window size"},
        // The app's own arguments keep their single-dash forms; any other single-dash word is
        // an error as a "--" one is.
        {{"-ui-testing", "-appLanguage=ru"}, Action::run, ""},
        {{"-ui-testing2"}, Action::usageError, "unknown option '-ui-testing2'"},
        {{"-NSFoo", "YES"}, Action::usageError, "unknown option '-NSFoo'"},
        {{"-"}, Action::usageError, "unknown option '-'"},
        // One positional argument: a file that is there.
        {{"/nonexistent/expenses.csv"}, Action::usageError, "no such file: '/nonexistent/expenses.csv'"},
        {{"/"}, Action::usageError, "is a folder"},
        // Qt's options, with one dash or two, with their values even when these look like ours.
        {{"-platform", "offscreen", "--platform", "xcb", "-style", "--bogus", "--reverse",
          "-qmljsdebugger=port:1"},
         Action::run,
         ""},
        {{"--style=Basic", "--qwindowgeometry", "100x100+0+0", "-session", "s1"}, Action::run, ""},
        {{"--reverse=1"}, Action::usageError, "unknown option '--reverse=1'"},
        {{"-qmljsdebugger=port:1", "--bogus"}, Action::usageError, "--bogus"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += a + " ";
        const LaunchOptions options = LaunchOptions::parse(c.arguments);
        EXPECT_EQ(options.action, c.action) << shown;
        // Searching for an empty string succeeds at position 0, so a row with "" says nothing
        // about the error text. Such rows rest on the action check above and the one-line check
        // below.
        EXPECT_NE(options.error.find(c.error), std::string::npos) << shown << "-> " << options.error;
        EXPECT_EQ(options.error.find('\n'), std::string::npos) << "one line: " << options.error;
    }
}

TEST(LaunchOptionsTest, ValuesAreReadAndTheLastOneWins) {
    // Two options appear twice with different values, so keeping the first instead of the last
    // would give /tmp/a.sqlite and 800x600. The flags stand between them to show that the order of
    // different options does not matter.
    const LaunchOptions options =
        LaunchOptions::parse({"--store=/tmp/a.sqlite", "--window-size=800x600", "-ui-testing",
                              "--store=b.sqlite", "--self-test", "--window-size=1920x1080"});
    EXPECT_EQ(options.action, Action::run);
    EXPECT_EQ(options.storeFile, std::filesystem::path("b.sqlite"));
    EXPECT_EQ(options.windowSize, (std::pair{1920, 1080}));
    EXPECT_TRUE(options.selfTest);
    EXPECT_TRUE(options.uiTesting);

    // Only the first '=' separates the name from the value, so "--store=x=y" names the file "x=y".
    // The same parse shows the defaults: an absent flag is false and an absent size is an empty
    // optional, not 0x0.
    const LaunchOptions none = LaunchOptions::parse({"--store=x=y"});
    EXPECT_FALSE(none.uiTesting);
    EXPECT_EQ(none.storeFile, std::filesystem::path("x=y"));
    EXPECT_FALSE(none.windowSize.has_value());
}

TEST(LaunchOptionsTest, OneExistingFileIsTheFileToOpen) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "purslet-launch-options";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "expenses.csv";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file. It has to exist before parse runs, since a positional argument naming no file is a
    // usage error.
    std::ofstream(file) << "date,amount\n";
    const std::filesystem::path previous = std::filesystem::current_path();
    // The relative name below is resolved against the current directory, which belongs to the
    // whole process. That is why the old one was read first and is set again at the end.
    std::filesystem::current_path(folder);

    // "offscreen" is taken as the value of -platform, which leaves "expenses.csv" as the single
    // positional argument. Were it counted as a file, this launch would be refused.
    const LaunchOptions relative = LaunchOptions::parse({"-platform", "offscreen", "expenses.csv", "-ui-testing"});
    EXPECT_EQ(relative.action, Action::run) << relative.error;
    EXPECT_EQ(relative.fileToOpen, file) << "made absolute, for another process";
    EXPECT_EQ(relative.platform, "offscreen") << "a Qt option's value is not a file";

    // Both arguments name the same file, one relative and one absolute, and are still refused:
    // positional arguments are counted, not compared.
    const LaunchOptions two = LaunchOptions::parse({"expenses.csv", file.string()});
    EXPECT_EQ(two.action, Action::usageError);
    EXPECT_NE(two.error.find("only one file"), std::string::npos) << two.error;
    EXPECT_FALSE(LaunchOptions::parse({}).fileToOpen.has_value());

    // This has to come before the removal, or the process would be left standing in a deleted
    // folder and later tests using relative paths would fail.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

TEST(LaunchOptionsTest, AMissingDisplayIsFoundBeforeTheToolkitStarts) {
    // A static local can be used in the lambda without a capture. The pointers the lambda returns
    // point into this map, so they hold only until the next row replaces its contents.
    static std::map<std::string, std::string> variables;
    const auto environment = [](const char* name) -> const char* {
        const auto found = variables.find(name);
        // Null stands for an unset variable, as with getenv, and differs from a variable set to an
        // empty string.
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    const std::filesystem::path runtime = std::filesystem::temp_directory_path() / "purslet-display-test";
    std::filesystem::create_directories(runtime);
    // An ordinary empty file takes the place of the compositor's socket, so the row with wayland-7
    // passes on the file's presence alone, without a connection.
    std::ofstream(runtime / "wayland-7") << "";
    // The rows also fix which source wins: with QT_QPA_PLATFORM=offscreen and "-platform xcb", the
    // argument counts and a display is missing. "remote:0" names another host, so there is no
    // local socket to look for and it is accepted, while ":4711" is local and its socket is
    // absent.
    const struct {
        std::map<std::string, std::string> variables;
        std::vector<std::string> arguments;
        bool missing;
    } cases[] = {
        {{}, {}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {{}, {"-platform", "offscreen"}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, true},
        {{{"DISPLAY", ":4711"}}, {}, true}, // no such X server socket
        {{{"DISPLAY", "remote:0"}}, {}, false},
        {{{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtime.string()}}, {}, false},
        {{{"WAYLAND_DISPLAY", "wayland-8"}, {"XDG_RUNTIME_DIR", runtime.string()}}, {}, true},
    };
    for (const auto& c : cases) {
        variables = c.variables;
        const std::string missing = LaunchOptions::parse(c.arguments).missingDisplay(environment);
        EXPECT_EQ(!missing.empty(), c.missing) << (c.variables.empty() ? "" : c.variables.begin()->second);
        EXPECT_EQ(missing.find('\n'), std::string::npos);
    }
    std::filesystem::remove_all(runtime);
}

TEST(LaunchOptionsTest, UsageListsEveryLaunchArgument) {
    const std::string usage = LaunchOptions::usage();
    // The list is kept by hand, so a new option needs an entry here to be covered. The usage text
    // writes the size as <w>x<h>, while the complaint about a missing value writes
    // <width>x<height>; each test holds its own spelling.
    for (const char* argument : {"[<file>]", "-ui-testing", "-appLanguage=<code>", "--store=<file>",
                                 "--window-size=<w>x<h>", "--self-test", "--help", "--version"})
        EXPECT_NE(usage.find(argument), std::string::npos) << argument;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this prefix.
    EXPECT_EQ(LaunchOptions::versionText().rfind("Purslet 1.", 0), 0u) << LaunchOptions::versionText();
}

} // namespace
} // namespace purslet
