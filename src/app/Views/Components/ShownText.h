#pragma once

#include <QString>

#include <string_view>

namespace purslet::ShownText {

// How much of a stored text a screen lays out. Names and notes come back from backups at any
// size; a line that is elided anyway never needs more than its start, so the work per row stays
// the same for a 10,000-character name or a 1 MB note. The record keeps the whole text.
inline constexpr qsizetype maximumCodePoints = 200;

// The start of a stored UTF-8 text: the whole text when it has at most `limit` code points,
// otherwise at most `limit` code points cut at a grapheme boundary (inside a grapheme only when
// its first one is longer than that). Bytes that are not UTF-8 read as U+FFFD.
[[nodiscard]] QString prefix(std::string_view text, qsizetype limit = maximumCodePoints);
// The same start on one line: each run of line breaks reads as one space.
[[nodiscard]] QString singleLine(std::string_view text, qsizetype limit = maximumCodePoints);

// What a person types into a form, counted and cut in user-perceived characters (graphemes).
[[nodiscard]] qsizetype characterCount(const QString& text);
// The first `count` user-perceived characters (the whole text when it has fewer).
[[nodiscard]] QString firstCharacters(const QString& text, qsizetype count);

} // namespace purslet::ShownText
