#include "Support/TextTrimming.h"

#include "Support/UTF8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace purslet {

namespace {

// Unicode white space and line breaks: the space separators, tab, the line and paragraph
// separators, LF to CR and NEL.
bool isWhitespaceOrNewline(UChar32 c) {
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// The code point that starts at pos, or -1 when the bytes there are not well-formed UTF-8.
UChar32 codePointAt(std::string_view text, std::size_t pos, std::size_t& length) {
    length = UTF8::sequenceLength(text, pos);
    if (length == 0)
        return -1;
    UChar32 c = 0;
    std::int32_t offset = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data() + pos), offset,
            static_cast<std::int32_t>(length), c);
    return c;
}

} // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        const UChar32 c = codePointAt(text, begin, length);
        if (c < 0 || !isWhitespaceOrNewline(c))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point: at most three continuation bytes.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t length = 0;
        const UChar32 c = codePointAt(text, start, length);
        if (c < 0 || start + length != end || !isWhitespaceOrNewline(c))
            break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace purslet
