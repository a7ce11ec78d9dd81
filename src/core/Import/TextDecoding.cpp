/*
 * Turns the raw bytes of an import file into UTF-8 text and reports the encoding used. Without a
 * given encoding, a byte-order mark decides first, then a strict UTF-8 check, and last ICU's
 * charset detection. A marked file is passed to the overload that takes an encoding, which strips
 * the mark. Size limits are checked before decoding and NUL characters in the decoded text after
 * it, and failures leave as ImportError.
 */
#include "Import/TextDecoding.h"

#include "Import/ImportError.h"
#include "Support/UTF8.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace purslet {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// How much of the non-ASCII lines the detector is fed.
constexpr std::size_t kSampleBytes = 64 * 1024;

void checkSize(std::string_view bytes) {
    if (bytes.size() > maximumImportBytes)
        throw ImportError(ImportError::Kind::tooLarge);
    if (bytes.empty())
        throw ImportError(ImportError::Kind::empty);
}

// Runs on decoded text because UTF-16 bytes hold zeros in ordinary text: "a" in UTF-16LE is 61 00.
// Only a zero that survives decoding marks the file as binary.
void checkText(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        throw ImportError(ImportError::Kind::binary);
}

// Converts with ICU; substitution of unmappable bytes is refused for UTF-16 (a broken pair),
// never needed for the single-byte encodings.
std::string convert(std::string_view bytes, std::string_view encoding) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name(encoding);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> from(ucnv_open(name.c_str(), &status), &ucnv_close);
    if (U_FAILURE(status))
        throw ImportError(ImportError::Kind::undecodable);
    // ICU's default callback would put U+FFFD in place of a bad sequence and report success; the
    // stop callback makes it an error. If this call fails, status stays failed, the next ucnv_open
    // does nothing, and the check after it throws.
    ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> to(ucnv_open("UTF-8", &status), &ucnv_close);
    if (U_FAILURE(status))
        throw ImportError(ImportError::Kind::undecodable);

    std::string out;
    // Three bytes of output per input byte is enough: a single-byte character such as the euro
    // sign takes at most 3, and a two-byte UTF-16 unit also at most 3. ICU cannot grow the buffer,
    // and running out would surface as undecodable.
    out.resize(bytes.size() * 3 + 16);
    char* target = out.data();
    const char* source = bytes.data();
    UChar pivot[4096];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    // The two true arguments reset both converters and mark the input as complete, so half a
    // UTF-16 unit at the end is an error rather than state held for a next call.
    ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                   pivot, &pivotSource, &pivotTarget, pivot + 4096, true, true, &status);
    if (U_FAILURE(status))
        throw ImportError(ImportError::Kind::undecodable);
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

// UTF8::isValid with eight ASCII bytes taken at a time, which is most of any CSV file.
bool wellFormedUtf8(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (pos < n) {
        while (pos + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, 8);
            // The mask tests the top bit of all eight bytes at once, so byte order does not
            // matter; memcpy lets the read start at an unaligned position.
            if (word & 0x8080'8080'8080'8080ull)
                break;
            pos += 8;
        }
        if (pos >= n)
            break;
        // Steps singly through the ASCII before a non-ASCII byte and through a tail under eight
        // bytes. For "abc", C3 A9, "defgh", pos goes 1, 2, 3, then 5 after the two-byte sequence,
        // then singly to 10.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = UTF8::sequenceLength(text, pos);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

bool isLegacyChoice(std::string_view name) {
    return name == "windows-1251" || name == "windows-1252" || name == "ISO-8859-1" || name == "KOI8-R";
}

} // namespace

std::string detectLegacyEncoding(std::string_view bytes) {
    // The detector reads only the start of its input: give it the lines that carry the evidence.
    std::string sample;
    std::size_t pos = 0;
    // The limit is tested before a line is added, and lines go in whole: with 65,000 bytes held, a
    // 2,000-byte line still fits and the sample ends at 67,001.
    while (pos < bytes.size() && sample.size() < kSampleBytes) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            sample.append(line);
            sample += '\n';
        }
        pos = end + 1;
    }
    if (sample.empty())
        return "windows-1252";

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status))
        return "windows-1252";
    // ICU keeps a pointer to the sample instead of copying it, so sample must stay unchanged until
    // detection is done. The matches and their names belong to the detector; returning a
    // std::string copies the name before the detector closes.
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    int32_t found = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &status);
    if (U_FAILURE(status) || !matches)
        return "windows-1252";
    // Matches come by confidence, highest first.
    for (int32_t i = 0; i < found; ++i) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &nameStatus);
        // The detector also names encodings outside the four legacy choices. Those are passed
        // over: ISO-8859-5 followed by windows-1251 gives windows-1251.
        if (U_SUCCESS(nameStatus) && name && isLegacyChoice(name))
            return name;
    }
    return "windows-1252";
}

bool decodesToItself(std::string_view bytes) {
    checkSize(bytes);
    // Must follow the same order as decodeImportBytes: marks first, since the NUL test below would
    // reject nearly any UTF-16 file as binary.
    if (bytes.starts_with(kUtf8Bom) || bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom))
        return false;
    if (std::memchr(bytes.data(), 0, bytes.size()))
        throw ImportError(ImportError::Kind::binary);
    return wellFormedUtf8(bytes);
}

DecodedText decodeImportBytes(std::string_view bytes) {
    checkSize(bytes);
    DecodedText result;
    if (bytes.starts_with(kUtf8Bom)) {
        result = decodeImportBytes(bytes, "UTF-8");
    } else if (bytes.starts_with(kUtf16LeBom)) {
        result = decodeImportBytes(bytes, "UTF-16LE");
    } else if (bytes.starts_with(kUtf16BeBom)) {
        result = decodeImportBytes(bytes, "UTF-16BE");
    } else {
        if (std::memchr(bytes.data(), 0, bytes.size()))
            throw ImportError(ImportError::Kind::binary);
        if (wellFormedUtf8(bytes)) {
            result.text.assign(bytes);
            result.encoding = "UTF-8";
        } else {
            // Each name the detection can return is also in importEncodings, so the reported
            // encoding can be passed to the other overload to read the file again.
            result.encoding = detectLegacyEncoding(bytes);
            result.text = convert(bytes, result.encoding);
        }
    }
    checkText(result.text);
    return result;
}

DecodedText decodeImportBytes(std::string_view bytes, std::string_view encoding) {
    checkSize(bytes);
    if (std::find(importEncodings.begin(), importEncodings.end(), encoding) == importEncodings.end())
        throw ImportError(ImportError::Kind::undecodable);
    DecodedText result;
    result.encoding = std::string(encoding);
    std::string_view body = bytes;
    if (encoding == "UTF-8") {
        if (body.starts_with(kUtf8Bom)) {
            body.remove_prefix(kUtf8Bom.size());
            result.byteOrderMark = true;
        }
        if (!UTF8::isValid(body))
            throw ImportError(ImportError::Kind::undecodable);
        result.text.assign(body);
    } else {
        // Only the mark of the chosen byte order is dropped. The size check above counted it, so a
        // file holding just FF FE passes and gives empty text with byteOrderMark set.
        if ((encoding == "UTF-16LE" && body.starts_with(kUtf16LeBom)) ||
            (encoding == "UTF-16BE" && body.starts_with(kUtf16BeBom))) {
            body.remove_prefix(2);
            result.byteOrderMark = true;
        }
        result.text = convert(body, encoding);
    }
    checkText(result.text);
    return result;
}

} // namespace purslet
