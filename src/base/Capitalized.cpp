/*
 * Walks the text by code point, not by UTF-16 unit, so a letter stored as a surrogate pair gets
 * its case mapped too.
 */
#include "base/Capitalized.h"

#include <QChar>

namespace quellix {

QString capitalized(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool atWordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (QChar::isSpace(cp)) {
            atWordStart = true;
        } else {
            // Only white space starts a word: "ON-CALL" gives "On-call", and a leading digit uses
            // up the word start, so "3RD" gives "3rd".
            cp = atWordStart ? QChar::toUpper(cp) : QChar::toLower(cp);
            atWordStart = false;
        }
        for (const QChar c : QChar::fromUcs4(cp))
            out.append(c);
    }
    return out;
}

} // namespace quellix
