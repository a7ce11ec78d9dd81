#include "Support/ColorHex.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace purslet {

namespace {

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The text without the non-alphanumeric characters (Unicode letters and decimal digits count as
// alphanumeric) at either end. Bytes that are not UTF-8 count as non-alphanumeric characters.
Span trimmedSpan(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    Span span{text.size(), text.size()};
    bool found = false;
    int64_t i = 0;
    while (i < length) {
        const int64_t start = i;
        UChar32 c = 0;
        // U8_NEXT works on int32_t offsets; decode in windows so texts of any length are fine.
        const int32_t window = static_cast<int32_t>(std::min<int64_t>(length - start, 4));
        int32_t offset = 0;
        U8_NEXT(bytes + start, offset, window, c);
        i = start + offset;
        if (c >= 0 && u_isalnum(c)) {
            if (!found) {
                span.begin = static_cast<std::size_t>(start);
                found = true;
            }
            span.end = static_cast<std::size_t>(i);
        }
    }
    if (!found) {
        return Span{0, 0};
    }
    return span;
}

// The number of user-perceived characters (grapheme clusters), as the platform's string
// count gives them: "e" followed by a combining accent is one character, "\r\n" too.
std::size_t characterCount(std::string_view text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::size_t count = text.size();
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n') {
                --count;
            }
        }
        return count;
    }
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2)) {
        return 0; // far beyond 6 or 8 characters either way
    }
    // One per thread: an iterator holds the text it walks, so it cannot be shared.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            it.reset();
        }
        return it;
    }();
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (!iterator) {
        return static_cast<std::size_t>(unicode.countChar32());
    }
    iterator->setText(unicode);
    std::size_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    // The iterator refers to the text; let it go before the text does.
    iterator->setText(icu::UnicodeString());
    return count;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A hexadecimal number from the start of the text, like the platform scanner reads one: an
// optional 0x/0X, then digits up to the first non-hex character; no digit gives 0. A value beyond
// 64 bits is held at the largest one (such a text has more than 8 characters, so it never
// reaches a colour channel).
std::uint64_t scanHex(std::string_view text) {
    std::size_t i = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        i = 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            break;
        }
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            value = std::numeric_limits<std::uint64_t>::max();
            continue;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

double channel(std::uint64_t value, int shift) {
    return static_cast<double>((value >> shift) & 0xFF) / 255.0;
}

Color rgba(int r, int g, int b, double a) {
    return Color{r / 255.0, g / 255.0, b / 255.0, a};
}

int byteOf(double channelValue) {
    if (!(channelValue > 0.0)) {
        return 0;
    }
    if (channelValue >= 1.0) {
        return 255;
    }
    return static_cast<int>(std::lround(channelValue * 255.0));
}

} // namespace

Color Color::fromHex(std::string_view text) {
    const Span span = trimmedSpan(text);
    const std::string_view trimmed = text.substr(span.begin, span.end - span.begin);
    const std::uint64_t value = scanHex(trimmed);
    switch (characterCount(trimmed)) {
    case 6:
        return Color{channel(value, 16), channel(value, 8), channel(value, 0), 1.0};
    case 8:
        return Color{channel(value, 24), channel(value, 16), channel(value, 8), channel(value, 0)};
    default:
        return Color{0.5, 0.5, 0.5, 1.0};
    }
}

std::string Color::rgbaHex() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const double c : {red, green, blue, opacity}) {
        const int byte = byteOf(c);
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

Color Color::appAccent() {
    static const Color accent = fromHex("#0D9488");
    return accent;
}

// The platform's grouped backgrounds and fills, light and dark.
const InterfaceColors& interfaceColors(bool dark) {
    static const InterfaceColors light{
        rgba(0xF2, 0xF2, 0xF7, 1.0), // grouped background
        rgba(0xFF, 0xFF, 0xFF, 1.0), // secondary grouped background
        rgba(120, 120, 128, 0.16),   // secondary fill
        rgba(118, 118, 128, 0.12),   // tertiary fill
    };
    static const InterfaceColors darkColors{
        rgba(0x00, 0x00, 0x00, 1.0),
        rgba(0x1C, 0x1C, 0x1E, 1.0),
        rgba(120, 120, 128, 0.32),
        rgba(118, 118, 128, 0.24),
    };
    return dark ? darkColors : light;
}

} // namespace purslet
