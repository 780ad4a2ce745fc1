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
    InlineMarkup markup = inlineMarkupFromMarkdown(source);
    StyledText styled;
    styled.text = std::move(markup.text);
    styled.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    styled.spans = std::move(markup.spans);
    styled.links = std::move(markup.links);
    return styled;
}

QList<QTextLayout::FormatRange> StyledText::formats(const QColor &linkColor) const
{
    // One format per kind, shared by every range of that kind (a format is implicitly shared):
    // a text with thousands of spans builds four.
    QTextCharFormat emphasis;
    emphasis.setFontItalic(true);
    QTextCharFormat strong;
    strong.setFontWeight(QFont::Bold);
    QTextCharFormat code;
    QTextCharFormat link;
    link.setForeground(linkColor);
    bool codeMade = false;
    QList<QTextLayout::FormatRange> out;
    out.reserve(spans.size());
    for (const Span &s : spans) {
        switch (s.kind) {
        case Span::Kind::emphasis: out.append({s.start, s.length, emphasis}); break;
        case Span::Kind::strong: out.append({s.start, s.length, strong}); break;
        case Span::Kind::code:
            if (!codeMade) {
                const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                code.setFontFamilies({mono.family()});
                code.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                code.setFontLetterSpacing(0);
                codeMade = true;
            }
            out.append({s.start, s.length, code});
            break;
        case Span::Kind::link: out.append({s.start, s.length, link}); break;
        }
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
