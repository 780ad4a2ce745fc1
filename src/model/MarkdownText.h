#pragma once

// The two text operations that turn the markdown found in event content into display text.

#include <QList>
#include <QString>
#include <QStringView>

namespace quellix {

// Markup is read only in a text up to this long; a longer one stays as written, so the work on
// any input is bounded (and costs no more than a copy).
inline constexpr qsizetype markdownParseLimit = 64 * 1024;

// Turns dash list lines into bullet lines: at the start of every line, the indentation stays
// and a "-" followed by white space (line breaks included) becomes "• ". A dash directly
// followed by a non-space is left alone; a line holding only a dash joins the next line's
// text behind the bullet. A text longer than `markdownParseLimit` is returned as it is.
QString withMarkdownBullets(const QString &text);

// Inline markdown (emphasis, strong emphasis, code spans, links, images, autolinks, written-out
// web addresses, escapes, entities) reduced to its visible text, with what is styled where.
// Nothing else is interpreted: block syntax (headings, list markers, quotes, fences, link
// reference definitions) and every line break and space stay exactly as written, so the text
// is the input minus its inline markup. Linear in the input; a text longer than
// `markdownParseLimit` is not read for markup at all and stays plain text, so the work is
// bounded whatever the input.
//
// Emphasis and strong emphasis are given as what they cover: stretches of one kind that nest
// or touch come as one span where the parse can join them without searching ("*a*_b_" gives
// one emphasis span over "ab", "***a***" one strong and one emphasis span over "a"), so a text
// of thousands of tiny emphases does not give thousands of spans. Spans of one kind may still
// overlap; what is styled is their union.
struct InlineMarkup {
    struct Span {
        enum class Kind : quint8 { emphasis, strong, code, link };
        Kind kind;
        qint32 start;
        qint32 length;
    };
    // Where a link span leads, one per link span and in their order.
    struct Link {
        qint32 start;
        qint32 length;
        QString url;   // the destination as written, backslash escapes removed
    };
    QString text;
    QList<Span> spans;   // link spans included
    QList<Link> links;
};
InlineMarkup inlineMarkupFromMarkdown(QStringView text);

// Plain display text: bullets as above, then inlineMarkupFromMarkdown()'s text, trimmed at
// both ends (a text over `markdownParseLimit` is only trimmed). Block syntax stays as text;
// white space and line breaks inside are kept.
QString plainTextFromMarkdown(const QString &text);

} // namespace quellix
