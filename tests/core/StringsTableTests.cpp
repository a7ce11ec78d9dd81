/*
 * Checks parseStringsTable on whole inputs: well-formed tables must give exactly the expected
 * entries, and malformed ones must give an empty table instead of the entries read before the
 * fault. Both sets are parameterized cases, a name plus raw input bytes, so a failure is reported
 * under the name of its case. Results are copied into an ordered map before they are compared, so
 * the table's own iteration order does not matter. A last test cuts one good file at each byte
 * length and compares what survives with the complete parse.
 */
#include "Localization/StringsTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace purslet;

namespace {

using Entries = std::map<std::string, std::string>;

Entries sorted(const StringsTable& table) {
    return {table.begin(), table.end()};
}

// UTF-16 bytes (with a byte-order mark) of a UTF-8 text, for the encoding cases.
std::string utf16WithBom(std::string_view utf8, bool bigEndian) {
    std::vector<std::uint32_t> codePoints;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the sequence length: 0xD0 is below 0xE0, so 2 bytes, and 0xF0
        // gives 4. The text must be valid UTF-8, since a sequence cut short would send the next
        // loop past the end.
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // Each continuation byte adds six bits. Ж is D0 96: 0xD0 & 0x1F is 0x10, shifted to 0x400,
        // and 0x16 makes it 0x416.
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        codePoints.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    std::string out;
    // Writes one 16-bit unit as two bytes; anything above 0xFFFF would lose its high bits, so
    // larger code points are split before they get here.
    const auto put = [&](std::uint32_t unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        if (bigEndian)
            out += {hi, lo};
        else
            out += {lo, hi};
    };
    // Goes through the same byte order as the text, giving FE FF for big endian and FF FE for
    // little endian.
    put(0xFEFF);
    for (auto cp : codePoints) {
        // Code points past 0xFFFF need a surrogate pair. 🍔 is 0x1F354: less 0x10000 leaves 0xF354,
        // whose top bits 0x3C give 0xD83C and low ten bits 0x354 give 0xDF54.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

struct GoodCase {
    const char* name;
    // A std::string and not a C string, because ASCII text in UTF-16 has a zero in every second
    // byte.
    std::string input;
    Entries expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoodCase.
void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.name;
}

// Cyrillic takes one UTF-16 unit per letter and the emoji takes two, so the encoding cases go
// through both branches of utf16WithBom.
const std::string kSample = "/* Dates */\n\"Today\" = \"Сегодня\";\n// emoji\n\"Food\" = \"Еда 🍔\";\n";

// Raw literals hand the backslashes to the parser untouched. In the surrogate pair case it must
// join 0xD83D and 0xDE00 into 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
std::vector<GoodCase> goodCases() {
    return {
        {"single entry", R"("Today" = "Сегодня";)", {{"Today", "Сегодня"}}},
        {"whitespace everywhere", " \t\n\"a\"\r\n=\n\t\"b\"\n ;\n\n\"c\"=\"d\";", {{"a", "b"}, {"c", "d"}}},
        {"comments between tokens",
         "/* head */ \"a\" /* k */ = // line\n \"b\" /**/ ; // tail without newline",
         {{"a", "b"}}},
        {"comment markers inside strings are text", R"("a/*b" = "c//d";)", {{"a/*b", "c//d"}}},
        {"simple escapes",
         R"("q\"uote" = "back\\slash\nnew\tline\rcr";)",
         {{"q\"uote", "back\\slash\nnew\tline\rcr"}}},
        {"unicode escapes", R"("A" = "\U0041\U00e9\U0416";)", {{"A", "AéЖ"}}},
        {"surrogate pair escape", R"("emoji" = "\UD83D\UDE00!";)", {{"emoji", "😀!"}}},
        {"placeholders kept",
         R"("Items: %lld" = "Записей: %lld"; "x %@" = "%@ y";)",
         {{"Items: %lld", "Записей: %lld"}, {"x %@", "%@ y"}}},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF" + kSample, {{"Today", "Сегодня"}, {"Food", "Еда 🍔"}}},
        {"utf-16 little endian", utf16WithBom(kSample, false), {{"Today", "Сегодня"}, {"Food", "Еда 🍔"}}},
        {"utf-16 big endian", utf16WithBom(kSample, true), {{"Today", "Сегодня"}, {"Food", "Еда 🍔"}}},
        {"unquoted key and value",
         "key_1 = value.2/x-y$:z;\n\"q\" = plain;",
         {{"key_1", "value.2/x-y$:z"}, {"q", "plain"}}},
        {"duplicate key: last wins", R"("a" = "1"; "a" = "2";)", {{"a", "2"}}},
        {"key-only short form", R"("Save";)", {{"Save", "Save"}}},
        {"braced dictionary", "{\n \"a\" = \"b\";\n}\n", {{"a", "b"}}},
        {"empty key and value", R"("" = "";)", {{"", ""}}},
        {"raw line break inside a string", "\"a\" = \"line1\nline2\";", {{"a", "line1\nline2"}}},
        {"empty file", "", {}},
        {"only comments and space", "/* nothing */\n// here\n  \n", {}},
    };
}

class StringsTableGood : public testing::TestWithParam<GoodCase> {};

TEST_P(StringsTableGood, ReadsEntries) {
    EXPECT_EQ(sorted(parseStringsTable(GetParam().input)), GetParam().expected);
}

// GoogleTest wants unique names of letters, digits and underscores, so "utf-16 big endian" becomes
// utf_16_big_endian. Two case names that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, StringsTableGood, testing::ValuesIn(goodCases()), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

struct BadCase {
    const char* name;
    std::string input;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BadCase> badCases() {
    // Placed before many of the faults, so a parser that returned what it had read so far would
    // give back "ok" and fail the test.
    const std::string good = "\"ok\" = \"fine\";\n";
    return {
        {"unterminated string", good + "\"a\" = \"b;"},
        {"unterminated key", "\"a"},
        {"missing equals", good + R"("a" "b";)"},
        {"missing semicolon", good + R"("a" = "b")"},
        {"missing semicolon between entries", R"("a" = "b" "c" = "d";)"},
        {"missing value", R"("a" = ;)"},
        {"bare string", R"("just text")"},
        {"junk after entries", good + "#"},
        {"junk token", good + "= \"a\";"},
        {"unknown escape", good + R"("a" = "\q";)"},
        {"backslash at end", "\"a\" = \"\\"},
        {"short unicode escape", R"("a" = "\U12";)"},
        {"non-hex unicode escape", R"("a" = "\U12G4";)"},
        {"lone high surrogate", R"("a" = "\UD83Dx";)"},
        {"high surrogate then non-surrogate", R"("a" = "\UD83D\U0041";)"},
        {"lone low surrogate", R"("a" = "\UDE00";)"},
        {"unterminated block comment", good + "/* open"},
        {"invalid utf-8 byte", good + "\"a\" = \"\xC3\x28\";"},
        {"overlong utf-8", good + "\"a\" = \"\xC0\xAF\";"},
        {"utf-8 encoded surrogate", good + "\"a\" = \"\xED\xA0\x80\";"},
        {"truncated utf-8 sequence", good + "\"a\" = \"\xE2\x82"},
        {"invalid utf-8 in a comment", "/* \xFF */" + good},
        {"utf-16 odd length", utf16WithBom(good, false) + "x"},
        {"utf-16 lone surrogate", utf16WithBom(good, true) + std::string("\xD8\x3D", 2)},
        {"nested dictionary value", R"("a" = { "b" = "c"; };)"},
        {"array value", R"("a" = ("b");)"},
        {"unclosed brace", "{ \"a\" = \"b\";"},
        {"brace closed twice", "{ \"a\" = \"b\"; } }"},
        {"closing brace without opening", good + "}"},
    };
}

class StringsTableBad : public testing::TestWithParam<BadCase> {};

TEST_P(StringsTableBad, GivesEmptyTable) {
    EXPECT_TRUE(parseStringsTable(GetParam().input).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StringsTableBad, testing::ValuesIn(badCases()), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// Cutting a file anywhere must give either a subset of its entries (cut between entries) or
// nothing; a cut never yields a half-read value.
TEST(StringsTable, EveryTruncationIsAllOrNothingPerEntry) {
    // Has a byte-order mark, a comment, both escape forms and an unquoted entry, so that cuts also
    // fall inside each of these.
    const std::string full = "\xEF\xBB\xBF/* c */\n\"one\" = \"1\\n\";\n\"two\" = \"\\U0416\";\nthree = 3;\n";
    const auto complete = sorted(parseStringsTable(full));
    ASSERT_EQ(complete.size(), 3u);
    for (std::size_t length = 0; length <= full.size(); ++length) {
        for (const auto& [key, value] : parseStringsTable(std::string_view(full).substr(0, length))) {
            // Asserted first because complete.at() throws on a missing key. An empty result skips
            // the loop and passes.
            ASSERT_TRUE(complete.count(key)) << "length " << length << " key " << key;
            EXPECT_EQ(value, complete.at(key)) << "length " << length;
        }
    }
}

} // namespace
