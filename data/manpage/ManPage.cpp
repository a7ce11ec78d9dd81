// Writes the manual page purslet(1) from the table --help prints, at build time:
//   purslet-manpage VERSION OUTPUT
// The app itself is never run for it (a build may have no display).
#include "LaunchOptionsTable.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

// roff text: a backslash doubled, a leading dot or quote escaped, dashes as minus signs.
std::string roff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if ((c == '.' || c == '\'') && (i == 0 || text[i - 1] == '\n'))
            out += std::string("\\&") + c;
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: purslet-manpage VERSION OUTPUT\n";
        return 2;
    }
    namespace table = purslet::LaunchOptionsTable;
    std::ofstream out(argv[2], std::ios::binary);
    out << ".TH PURSLET 1 \"\" \"Purslet " << roff(argv[1]) << "\" \"User Commands\"\n"
        << ".SH NAME\npurslet \\- personal expense tracker\n"
        << ".SH SYNOPSIS\n.B purslet\n[\\fIoptions\\fR] [\\fIfile\\fR]\n"
        << ".SH DESCRIPTION\n" << roff(table::summary) << "\n"
        << "It records what you spend in euros, shows one month at a time grouped by day, analyses a "
           "month by category, and exports CSV files and JSON backups. Everything stays in one local "
           "store.\n"
        << ".SH ARGUMENTS\n.TP\n.B " << roff(table::positional.synopsis) << "\n"
        << roff(table::positional.description) << ".\n"
        << ".SH OPTIONS\n";
    for (const auto& entry : table::options)
        out << ".TP\n.B " << roff(entry.synopsis) << "\n" << roff(entry.description) << ".\n";
    out << ".SH NOTES\n";
    for (std::size_t i = 0; i < std::size(table::notes); ++i)
        out << (i ? ".PP\n" : "") << roff(table::notes[i]) << "\n";
    out << ".SH FILES\n.TP\n.I $XDG_DATA_HOME/purslet/purslet.sqlite\nThe store.\n"
        << ".TP\n.I $XDG_DATA_HOME/purslet/backups/\nThe automatic backups, one folder per store.\n"
        << ".SH EXIT STATUS\n0 on success, 1 when no window can be opened or the store cannot be used, "
           "2 for a mistaken command line.\n";
    out.flush();
    if (!out) {
        std::cerr << "purslet-manpage: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
