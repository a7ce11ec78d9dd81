#include "Views/Components/ShownText.h"

#include "Support/UTF8.h"

#include <QTextBoundaryFinder>

namespace purslet::ShownText {

namespace {

// Enough code points past the limit to see where the grapheme that crosses it ends, for the
// graphemes people write (an emoji with its modifiers and joiners, a letter with its marks).
constexpr qsizetype lookahead = 32;

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString prefix(std::string_view text, qsizetype limit) {
    if (limit <= 0)
        return {};
    // The bytes of the first limit + lookahead code points (a byte that starts no sequence
    // counts as one).
    std::size_t end = 0;
    qsizetype codePoints = 0;
    while (end < text.size() && codePoints < limit + lookahead) {
        const std::size_t length = UTF8::sequenceLength(text, end);
        end += length == 0 ? 1 : length;
        ++codePoints;
    }
    const QString start = QString::fromUtf8(text.data(), qsizetype(end));
    if (codePoints <= limit && end == text.size())
        return start;

    // The UTF-16 position after `limit` code points of the decoded start.
    qsizetype cut = 0;
    for (qsizetype n = 0; n < limit && cut < start.size(); ++n)
        cut += start.at(cut).isHighSurrogate() && cut + 1 < start.size() ? 2 : 1;
    if (cut >= start.size() && end == text.size())
        return start;

    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, start);
    graphemes.setPosition(cut);
    if (!graphemes.isAtBoundary()) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        if (previous > 0)
            cut = previous;
    }
    return start.left(cut);
}

QString singleLine(std::string_view text, qsizetype limit) {
    const QString start = prefix(text, limit);
    QString line;
    line.reserve(start.size());
    bool inBreak = false;
    for (const QChar c : start) {
        if (isLineBreak(c)) {
            if (!inBreak)
                line += QLatin1Char(' ');
            inBreak = true;
            continue;
        }
        inBreak = false;
        line += c;
    }
    return line;
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstCharacters(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next == -1)
            return text;
        position = next;
    }
    return text.left(position);
}

} // namespace purslet::ShownText
