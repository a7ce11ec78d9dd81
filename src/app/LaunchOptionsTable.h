#pragma once

// The command line as the user reads it: one table for --help and for the manual page
// (purslet(1), written at build time by purslet-manpage from this table, without the app).
// No Qt here: the page's generator is a plain C++ program.

namespace purslet::LaunchOptionsTable {

struct Entry {
    const char* synopsis;    // "--store=<file>"
    const char* description; // one sentence, no trailing period in --help
};

inline constexpr char summary[] = "Purslet, a personal expense tracker.";

inline constexpr Entry positional = {
    "<file>", "a CSV file of expenses to import: the import screen opens with it (at most one file)"};

inline constexpr Entry options[] = {
    {"-ui-testing", "keep everything in memory (nothing is saved) and start on the first tab"},
    {"-appLanguage=<code>", "choose the interface language (system, en, ru) and keep that choice"},
    {"--store=<file>", "use another store file (default $XDG_DATA_HOME/purslet/purslet.sqlite)"},
    {"--window-size=<w>x<h>", "window size in points (default: the size it had last time, else 390x844)"},
    {"--self-test", "load the whole interface, print where the string tables were found and the time to "
                    "the first frame, exit"},
    {"-h, --help", "show this help and exit"},
    {"--version", "show the version and exit"},
};

inline constexpr const char* notes[] = {
    "Qt's own options (-platform <name>, -style <name>, -reverse, ...) work as in any Qt application; "
    "any other argument is an error.",
    "PURSLET_APPEARANCE=dark (or light) forces the appearance.",
    "A second launch on a store that is already open brings that window to the front, and hands it "
    "the file to import.",
    "Without a display (no DISPLAY or WAYLAND_DISPLAY) it says so and exits with status 1.",
};

} // namespace purslet::LaunchOptionsTable
