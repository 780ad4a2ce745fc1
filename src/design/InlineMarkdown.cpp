#include "design/InlineMarkdown.h"

#include "model/MarkdownText.h"

#include <QFontDatabase>

namespace quellix {

StyledText StyledText::fromMarkdown(const QString &markdown)
{
    // One separator per line ending, so that the parse's positions hold for the laid-out text.
    QString source = markdown;
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    source.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const InlineMarkup markup = inlineMarkupFromMarkdown(source);
    StyledText styled;
    styled.text = markup.text;
    styled.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    for (const InlineMarkup::Span &span : markup.spans) {
        const int start = int(span.start);
        const int length = int(span.length);
        switch (span.kind) {
        case InlineMarkup::Span::Kind::emphasis: styled.spans.append({Span::Kind::emphasis, start, length}); break;
        case InlineMarkup::Span::Kind::strong: styled.spans.append({Span::Kind::strong, start, length}); break;
        case InlineMarkup::Span::Kind::code: styled.spans.append({Span::Kind::code, start, length}); break;
        case InlineMarkup::Span::Kind::link:
            styled.spans.append({Span::Kind::link, start, length});
            styled.links.append({start, length, span.url});
            break;
        }
    }
    return styled;
}

QList<QTextLayout::FormatRange> StyledText::formats(const QColor &linkColor) const
{
    QList<QTextLayout::FormatRange> out;
    for (const Span &s : spans) {
        QTextCharFormat f;
        switch (s.kind) {
        case Span::Kind::emphasis: f.setFontItalic(true); break;
        case Span::Kind::strong: f.setFontWeight(QFont::Bold); break;
        case Span::Kind::code: {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            f.setFontFamilies({mono.family()});
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(0);
            break;
        }
        case Span::Kind::link: f.setForeground(linkColor); break;
        }
        out.append({s.start, s.length, f});
    }
    return out;
}

const StyledText::Link *StyledText::linkAt(int position) const
{
    for (const Link &l : links)
        if (position >= l.start && position < l.start + l.length)
            return &l;
    return nullptr;
}

} // namespace quellix
