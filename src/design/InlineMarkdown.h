#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include "model/MarkdownText.h"

namespace quellix {

// Service text with its inline markdown (emphasis, strong emphasis, code spans, links) turned
// into plain text plus format ranges, by the data model's inline parse (MarkdownText.h).
// Nothing is ever interpreted as markup beyond that: no HTML, no images (an image shows its
// description), no block syntax (headings, list markers, quotes, fences and link reference
// definitions stay as the text they are, at any indentation). Line breaks and spaces stay as
// written: the text is the input minus its inline markup. A text longer than the parse limit
// (64 KiB) is shown as plain text.
// The spans and links are the parse's own, taken over without a copy: emphasis that nests or
// touches comes joined (see InlineMarkup).
struct StyledText {
    using Link = InlineMarkup::Link;
    using Span = InlineMarkup::Span;

    QString text;  // line breaks as U+2028, ready for QTextLayout
    QList<Span> spans;
    QList<Link> links;

    static StyledText fromMarkdown(const QString &markdown);

    // Format ranges over the layout's font: emphasis, weight, monospace code, links tinted
    // `linkColor`.
    QList<QTextLayout::FormatRange> formats(const QColor &linkColor) const;
    // The link under character `position`, if any.
    const Link *linkAt(int position) const;
};

} // namespace quellix
