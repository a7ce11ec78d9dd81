/*
 * Compares texts by their NFC form, so "é" as one code point equals "e" followed by a combining
 * acute accent. canonicallyEqual normalizes only when the bytes differ and at least one side is
 * not ASCII. When nfc cannot normalize its input, it returns the same bytes, so such text equals
 * only identical bytes.
 */
#include "Support/Localization/TextCompare.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace purslet {

namespace {

// True when every byte is ASCII: such text is already in NFC, which spares ICU on the
// common path (keys, hex colours, English names).
bool isASCII(std::string_view text) {
    for (const unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string nfc(std::string_view text) {
    // The size check must come before isValidUTF8, which narrows the length to int32_t, as the
    // StringPiece below does too.
    if (isASCII(text) || text.size() > static_cast<std::size_t>(INT32_MAX) || !isValidUTF8(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) {
        return std::string(text);
    }
    // A failed isNormalized leaves its error in status, and ICU calls do nothing when handed a
    // failure, so it is cleared first.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    return nfc(a) == nfc(b);
}

} // namespace purslet
