#include "design/InlineMarkdown.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <md4c.h>

namespace quellix {

namespace {

// Block syntax must stay text: a backslash goes before whatever would open a block at the
// start of a line (headings, quotes, list markers, rules, fences, setext underlines).
QString escapeBlockStarts(const QString &markdown)
{
    static const QRegularExpression blockStart(QStringLiteral(
        R"(^( {0,3})(#|>|[-+*](?=[ \t]|$)|\d{1,9}(?=[.)](?:[ \t]|$))|[-*_](?=(?:[ \t]*[-*_]){2,}[ \t]*$)|`{3,}|~{3,}|=+[ \t]*$))"),
        QRegularExpression::MultilineOption);
    QString out;
    out.reserve(markdown.size() + 8);
    qsizetype last = 0;
    auto it = blockStart.globalMatch(markdown);
    while (it.hasNext()) {
        const auto m = it.next();
        // An ordered-list number keeps its digits: the backslash goes before its delimiter.
        qsizetype markerStart = m.capturedStart(2);
        if (markdown[markerStart].isDigit())
            markerStart = m.capturedEnd(2);
        out.append(QStringView(markdown).mid(last, markerStart - last));
        out.append(QLatin1Char('\\'));
        last = markerStart;
    }
    out.append(QStringView(markdown).mid(last));
    return out;
}

struct Builder {
    QString text;
    QList<StyledText::Span> spans;
    QList<StyledText::Link> links;
    struct Open {
        StyledText::Span::Kind kind;
        int start;
        QString url;
    };
    QList<Open> open;
    int paragraphs = 0;
};

QString decodeEntity(const QString &entity)
{
    static const QHash<QString, QString> named{{QStringLiteral("&amp;"), QStringLiteral("&")},
                                               {QStringLiteral("&lt;"), QStringLiteral("<")},
                                               {QStringLiteral("&gt;"), QStringLiteral(">")},
                                               {QStringLiteral("&quot;"), QStringLiteral("\"")},
                                               {QStringLiteral("&apos;"), QStringLiteral("'")},
                                               {QStringLiteral("&nbsp;"), QString(QChar(0xA0))}};
    if (const auto it = named.constFind(entity); it != named.cend())
        return *it;
    if (entity.startsWith(QLatin1String("&#"))) {
        bool ok = false;
        const bool hex = entity.size() > 2 && (entity[2] == QLatin1Char('x') || entity[2] == QLatin1Char('X'));
        const uint code = entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QString(QChar(0xFFFD));
    }
    return entity;
}

int enterBlock(MD_BLOCKTYPE type, void *, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    if (type != MD_BLOCKTYPE::MD_BLOCK_DOC) {
        if (b->paragraphs++ > 0)
            b->text.append(QString(2, QChar::LineSeparator));
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE, void *, void *)
{
    return 0;
}

int enterSpan(MD_SPANTYPE type, void *detail, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    using Kind = StyledText::Span::Kind;
    switch (type) {
    case MD_SPAN_EM: b->open.append({Kind::emphasis, int(b->text.size()), {}}); break;
    case MD_SPAN_STRONG: b->open.append({Kind::strong, int(b->text.size()), {}}); break;
    case MD_SPAN_CODE: b->open.append({Kind::code, int(b->text.size()), {}}); break;
    case MD_SPAN_A: {
        const auto *a = static_cast<MD_SPAN_A_DETAIL *>(detail);
        b->open.append({Kind::link, int(b->text.size()), QString::fromUtf8(a->href.text, a->href.size)});
        break;
    }
    default: b->open.append({Kind::emphasis, -1, {}}); break;  // images and the rest: text only
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE, void *, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    if (b->open.isEmpty())
        return 0;
    const Builder::Open o = b->open.takeLast();
    const int length = int(b->text.size()) - o.start;
    if (o.start < 0 || length <= 0)
        return 0;
    b->spans.append({o.kind, o.start, length});
    if (o.kind == StyledText::Span::Kind::link)
        b->links.append({o.start, length, o.url});
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    switch (type) {
    case MD_TEXT_SOFTBR:
    case MD_TEXT_BR: b->text.append(QChar::LineSeparator); break;
    case MD_TEXT_NULLCHAR: b->text.append(QChar(0xFFFD)); break;
    case MD_TEXT_ENTITY: b->text.append(decodeEntity(QString::fromUtf8(text, size))); break;
    default: b->text.append(QString::fromUtf8(text, size)); break;
    }
    return 0;
}

} // namespace

StyledText StyledText::fromMarkdown(const QString &markdown)
{
    const QByteArray source = escapeBlockStarts(markdown).toUtf8();
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_NOINDENTEDCODEBLOCKS | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = &enterBlock;
    parser.leave_block = &leaveBlock;
    parser.enter_span = &enterSpan;
    parser.leave_span = &leaveSpan;
    parser.text = &onText;
    Builder b;
    if (md_parse(source.constData(), MD_SIZE(source.size()), &parser, &b) != 0) {
        StyledText plain;
        plain.text = markdown;
        plain.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        return plain;
    }
    return StyledText{b.text, b.spans, b.links};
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
