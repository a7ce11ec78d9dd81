#include "Localization/TextCompare.h"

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

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace purslet {

namespace {

// Dropped by the search fold: accents (nonspacing or enclosing marks that are diacritics) and
// code points that are invisible by default.
bool droppedForSearch(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) &&
           u_hasBinaryProperty(c, UCHAR_DIACRITIC);
}

// Decomposes (NFKD) and drops what search ignores.
icu::UnicodeString decomposedAndStripped(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfkd->normalize(text, status) : text;
    if (U_FAILURE(status))
        decomposed = text;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (!droppedForSearch(c))
            kept.append(c);
        i += U16_LENGTH(c);
    }
    return kept;
}

// The fold of one code point, from ICU (the slow path, run once per code point and mode).
std::string foldCodePoint(UChar32 c, bool turkic) {
    const uint32_t options = turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    // Case first, so that the Turkic "İ" folds to "i" before its dot could be taken for an accent;
    // then again after decomposing, which can bring out capitals ("℃" is "°C").
    icu::UnicodeString text(c);
    text.foldCase(options);
    text = decomposedAndStripped(text);
    text.foldCase(options);
    text = decomposedAndStripped(text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The folds of 256 consecutive code points: fold i is bytes[offsets[i], offsets[i + 1]).
struct FoldBlock {
    std::array<std::uint32_t, 257> offsets{};
    std::string bytes;
};

constexpr std::size_t kBlockCount = 0x110000 / 256;

// Blocks are made on first use by whichever thread needs them; a thread that loses the race to
// publish its block frees it and uses the winner's. Published blocks live until exit.
class FoldCache {
  public:
    ~FoldCache() {
        for (auto& slot : m_blocks)
            delete slot.load(std::memory_order_acquire);
    }

    const FoldBlock& block(std::size_t index, bool turkic) {
        std::atomic<const FoldBlock*>& slot = m_blocks[index * 2 + (turkic ? 1 : 0)];
        if (const FoldBlock* block = slot.load(std::memory_order_acquire))
            return *block;
        auto* made = new FoldBlock;
        for (std::uint32_t i = 0; i < 256; ++i) {
            made->offsets[i] = static_cast<std::uint32_t>(made->bytes.size());
            made->bytes += foldCodePoint(static_cast<UChar32>(index * 256 + i), turkic);
        }
        made->offsets[256] = static_cast<std::uint32_t>(made->bytes.size());
        const FoldBlock* expected = nullptr;
        if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
            return *made;
        delete made;
        return *expected;
    }

  private:
    std::array<std::atomic<const FoldBlock*>, kBlockCount * 2> m_blocks{};
};

FoldCache& foldCache() {
    static FoldCache cache;
    return cache;
}

bool isTurkic(std::string_view code) {
    const std::string_view language = code.substr(0, code.find_first_of("-_"));
    return language == "tr" || language == "az";
}

} // namespace

void appendFoldedForSearch(std::string& out, std::string_view text, std::string_view languageCode) {
    const bool turkic = isTurkic(languageCode);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            // ASCII: only the Turkic capital I folds to something other than its lower case.
            if (turkic && lead == 'I')
                out += "\xC4\xB1"; // dotless ı
            else
                out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
            ++i;
            continue;
        }
        // One code point at a time; a malformed sequence is one U+FFFD per byte ICU skips.
        const std::size_t chunk = std::min<std::size_t>(length - i, 4);
        int32_t offset = 0;
        UChar32 c = 0;
        U8_NEXT(bytes + i, offset, static_cast<int32_t>(chunk), c);
        i += static_cast<std::size_t>(offset);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        const FoldBlock& block = foldCache().block(static_cast<std::size_t>(c) >> 8, turkic);
        const std::size_t low = static_cast<std::size_t>(c) & 0xFF;
        out.append(block.bytes, block.offsets[low], block.offsets[low + 1] - block.offsets[low]);
    }
}

std::string foldedForSearch(std::string_view text, std::string_view languageCode) {
    std::string result;
    result.reserve(text.size());
    appendFoldedForSearch(result, text, languageCode);
    return result;
}

} // namespace purslet
