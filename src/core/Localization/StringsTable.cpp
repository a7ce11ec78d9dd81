/*
 * Turns the raw bytes of a strings table into a map in two stages: the bytes are decoded to valid
 * UTF-8, then a parser walks that text once from front to back. The parser's methods share one
 * cursor, and filler is skipped after each token so that the next read starts on a token. A
 * failure at any depth travels up as an empty optional and ends as an empty table, so entries read
 * before the error are dropped as well.
 */
#include "Localization/StringsTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace purslet {
namespace {

// Appends the UTF-8 form of a scalar value (never a surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t cp) {
    // The lead byte carries the length and the top bits, and each following byte carries six more.
    // U+20AC takes the three-byte branch: 0x20AC >> 12 is 2, giving E2, then 82 and AC.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isHighSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // The lead ranges leave out C0 and C1, which could only start overlong forms, F5 and up,
        // which would pass U+10FFFF, and stray continuation bytes 80 to BF.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the loop below could read
        // past it.
        if (s.size() - i < len)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The lead byte alone does not settle these cases: E0 80 80 decodes to 0 (overlong), ED A0
        // 80 to 0xD800 (a surrogate) and F4 90 80 80 to 0x110000 (too large).
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

// UTF-16 (after its byte-order mark) to UTF-8; nothing on an odd length or a lone surrogate.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes from i, so i + 1 must be in range; the even length checked above ensures
    // that for each even i below the size.
    const auto unitAt = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (std::uint32_t{a} << 8) | b : (std::uint32_t{b} << 8) | a;
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t u = unitAt(i);
        if (isHighSurrogate(u)) {
            // The low half takes up bytes i + 2 and i + 3, so both must exist before it is read.
            if (i + 3 >= bytes.size())
                return std::nullopt;
            const std::uint32_t low = unitAt(i + 2);
            if (!isLowSurrogate(low))
                return std::nullopt;
            // Each half gives ten bits above 0x10000: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            // Steps over the low half; the loop's own step covers the high one.
            i += 2;
        } else if (isLowSurrogate(u)) {
            return std::nullopt;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// The text of the file as UTF-8, or nothing when its encoding is broken.
std::optional<std::string> decode(std::string_view bytes) {
    // substr shortens itself to what is there, so input shorter than a mark simply does not match.
    const auto startsWith = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    // The mark has to go, because the parser would reject it as an unexpected character. FF and FE
    // never occur in valid UTF-8, so the two UTF-16 tests cannot catch a valid UTF-8 file.
    if (startsWith("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    else if (startsWith("\xFF\xFE"))
        return utf16ToUtf8(bytes.substr(2), false);
    else if (startsWith("\xFE\xFF"))
        return utf16ToUtf8(bytes.substr(2), true);
    if (!isValidUtf8(bytes))
        return std::nullopt;
    return std::string(bytes);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isUnquotedChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A single pass over the decoded text; every loop advances, so any input ends in linear time.
class Parser {
  public:
    // Keeps only a view, so the text must outlive the parser.
    explicit Parser(std::string_view text) : m_text(text) {}

    // Reads entries until the end or, in a braced list, the closing brace. Each entry needs its
    // semicolon, the last one included. Text with nothing but filler is valid and gives an empty
    // table.
    std::optional<StringsTable> run() {
        StringsTable table;
        if (!skipFiller())
            return std::nullopt;
        // A plist dictionary may also be written with its braces.
        const bool braced = peek() == '{';
        if (braced) {
            ++m_pos;
            if (!skipFiller())
                return std::nullopt;
        }
        // Without an opening brace a '}' does not end the loop; readString then refuses it and the
        // whole parse fails.
        while (!atEnd() && !(braced && peek() == '}')) {
            auto key = readString();
            if (!key || !skipFiller())
                return std::nullopt;
            std::string value;
            if (peek() == ';') {
                // `"key";` is the short form of `"key" = "key";`.
                value = *key;
            } else {
                if (peek() != '=')
                    return std::nullopt;
                ++m_pos;
                if (!skipFiller())
                    return std::nullopt;
                auto read = readString();
                if (!read || !skipFiller())
                    return std::nullopt;
                value = std::move(*read);
                if (peek() != ';')
                    return std::nullopt;
            }
            // Both branches above arrive here with the cursor on the semicolon.
            ++m_pos;
            table.insert_or_assign(std::move(*key), std::move(value));
            if (!skipFiller())
                return std::nullopt;
        }
        if (braced) {
            if (peek() != '}')
                return std::nullopt;
            ++m_pos;
            if (!skipFiller())
                return std::nullopt;
        }
        // Catches text after the closing brace; without braces the loop has already reached the
        // end.
        if (!atEnd())
            return std::nullopt;
        return table;
    }

  private:
    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives '\0' past the end, which looks the same as a NUL in the text, so loops ask atEnd()
    // instead of relying on this value.
    [[nodiscard]] char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }

    // Skips whitespace and comments; false on an unterminated block comment.
    bool skipFiller() {
        while (!atEnd()) {
            const char c = peek();
            if (isSpace(c)) {
                ++m_pos;
            } else if (c == '/' && peek(1) == '/') {
                // Stops on the line break itself, which the next round skips as whitespace.
                const auto end = m_text.find_first_of("\n\r", m_pos + 2);
                m_pos = end == std::string_view::npos ? m_text.size() : end;
            } else if (c == '/' && peek(1) == '*') {
                const auto end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos)
                    return false;
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // An unquoted word must have at least one character, while a quoted string may be empty.
    // Success therefore always moves the cursor, which keeps run() advancing.
    std::optional<std::string> readString() {
        if (peek() == '"' && !atEnd())
            return readQuoted();
        std::string out;
        while (!atEnd() && isUnquotedChar(peek())) {
            // "//" or "/*" starts a comment even right after an unquoted word.
            if (peek() == '/' && (peek(1) == '/' || peek(1) == '*'))
                break;
            out.push_back(peek());
            ++m_pos;
        }
        if (out.empty())
            return std::nullopt;
        return out;
    }

    // Four hex digits after \U or \u; nothing when they are missing.
    std::optional<std::uint32_t> readHex4() {
        // The cursor never passes the end, so this subtraction cannot wrap around.
        if (m_text.size() - m_pos < 4)
            return std::nullopt;
        std::uint32_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hexValue(m_text[m_pos + static_cast<std::size_t>(k)]);
            if (h < 0)
                return std::nullopt;
            // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0, 0xE, 0xE9.
            unit = (unit << 4) | static_cast<std::uint32_t>(h);
        }
        m_pos += 4;
        return unit;
    }

    // Expects the cursor on the opening quote and leaves it after the closing one. Other bytes,
    // raw line breaks included, are copied as they are; comparing single bytes works because no
    // byte of a multi-byte UTF-8 character equals a quote or backslash.
    std::optional<std::string> readQuoted() {
        ++m_pos; // opening quote
        std::string out;
        while (true) {
            if (atEnd())
                return std::nullopt;
            const char c = m_text[m_pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\'':
                out.push_back('\'');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'v':
                out.push_back('\v');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'a':
                out.push_back('\a');
                break;
            case 'U':
            case 'u': {
                const auto unit = readHex4();
                // A low half with no high one before it has no UTF-8 form, so it fails the parse.
                if (!unit || isLowSurrogate(*unit))
                    return std::nullopt;
                if (!isHighSurrogate(*unit)) {
                    appendUtf8(out, *unit);
                    break;
                }
                // A high surrogate must be followed at once by an escaped low one.
                if (peek() != '\\' || (peek(1) != 'U' && peek(1) != 'u'))
                    return std::nullopt;
                m_pos += 2;
                const auto low = readHex4();
                if (!low || !isLowSurrogate(*low))
                    return std::nullopt;
                // The same sum as for UTF-16 input: \Ud834\Udd1e is 0x10000 + (0x34 << 10) + 0x11E
                // = 0x1D11E.
                appendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                break;
            }
            default:
                // An unknown escape fails the whole table instead of being kept as literal text.
                return std::nullopt;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

// Malformed input and a valid list without entries both give an empty table, so the result does
// not tell them apart. The decoded text stays alive in this function while the parser reads it.
StringsTable parseStringsTable(std::string_view bytes) {
    const auto text = decode(bytes);
    if (!text)
        return {};
    auto table = Parser(*text).run();
    return table ? std::move(*table) : StringsTable{};
}

} // namespace purslet
