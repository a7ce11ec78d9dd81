#include "LaunchOptions.h"

#include <gtest/gtest.h>

namespace purslet {
namespace {

using Action = LaunchOptions::Action;

TEST(LaunchOptionsTest, EachArgumentFormHasItsMeaning) {
    const struct {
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
        // The app's own arguments keep their single-dash forms; other single-dash words are
        // left alone, as are words without a dash.
        {{"-ui-testing", "-appLanguage=ru", "-ui-testing2", "-NSFoo", "YES", "file.txt"}, Action::run, ""},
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
        EXPECT_NE(options.error.find(c.error), std::string::npos) << shown << "-> " << options.error;
        EXPECT_EQ(options.error.find('\n'), std::string::npos) << "one line: " << options.error;
    }
}

TEST(LaunchOptionsTest, ValuesAreReadAndTheLastOneWins) {
    const LaunchOptions options =
        LaunchOptions::parse({"--store=/tmp/a.sqlite", "--window-size=800x600", "-ui-testing",
                              "--store=b.sqlite", "--self-test", "--window-size=1920x1080"});
    EXPECT_EQ(options.action, Action::run);
    EXPECT_EQ(options.storeFile, std::filesystem::path("b.sqlite"));
    EXPECT_EQ(options.windowSize, (std::pair{1920, 1080}));
    EXPECT_TRUE(options.selfTest);
    EXPECT_TRUE(options.uiTesting);

    const LaunchOptions none = LaunchOptions::parse({"-ui-testing2", "--store=x=y"});
    EXPECT_FALSE(none.uiTesting) << "only the exact argument";
    EXPECT_EQ(none.storeFile, std::filesystem::path("x=y"));
    EXPECT_FALSE(none.windowSize.has_value());
}

TEST(LaunchOptionsTest, UsageListsEveryLaunchArgument) {
    const std::string usage = LaunchOptions::usage();
    for (const char* argument : {"-ui-testing", "-appLanguage=<code>", "--store=<file>",
                                 "--window-size=<w>x<h>", "--self-test", "--help", "--version"})
        EXPECT_NE(usage.find(argument), std::string::npos) << argument;
    EXPECT_EQ(LaunchOptions::versionText().rfind("Purslet 1.", 0), 0u) << LaunchOptions::versionText();
}

} // namespace
} // namespace purslet
