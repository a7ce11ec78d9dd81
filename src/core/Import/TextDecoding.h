#pragma once

#include <array>
#include <string>
#include <string_view>

namespace purslet {

// A file's bytes as UTF-8 text, and how they were read.
struct DecodedText {
    std::string text;     // UTF-8, without a byte-order mark
    std::string encoding; // one of importEncodings
    bool byteOrderMark = false;
};

// The encodings the import screen offers, in the order it lists them (ICU converter names).
inline constexpr std::array<std::string_view, 7> importEncodings{
    "UTF-8", "UTF-16LE", "UTF-16BE", "windows-1251", "windows-1252", "ISO-8859-1", "KOI8-R"};

// Reads the bytes: a UTF-8 or UTF-16 byte-order mark is honoured and dropped; else strict UTF-8;
// else the legacy encoding (windows-1251, windows-1252, ISO-8859-1, KOI8-R) that ICU's charset
// detection names with the highest confidence, fed the lines that hold non-ASCII bytes.
// Throws ImportError: empty (no bytes), binary (NUL characters), tooLarge.
[[nodiscard]] DecodedText decodeImportBytes(std::string_view bytes);
// The bytes read in `encoding` (one of importEncodings; a byte-order mark of that encoding is
// dropped). Throws ImportError: undecodable (strict UTF-8 that is not, an unknown name), empty,
// binary, tooLarge.
[[nodiscard]] DecodedText decodeImportBytes(std::string_view bytes, std::string_view encoding);

// Whether the bytes, read as decodeImportBytes reads them (detected, or as "UTF-8"), are their
// own text: no byte-order mark and valid UTF-8. The caller then keeps the bytes instead of the
// copy decodeImportBytes makes of a file of up to 256 MB. Throws what decodeImportBytes throws
// for such bytes (tooLarge, empty, binary).
[[nodiscard]] bool decodesToItself(std::string_view bytes);

// The legacy encoding ICU's detection picks for these bytes (see decodeImportBytes).
[[nodiscard]] std::string detectLegacyEncoding(std::string_view bytes);

} // namespace purslet
