#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// A link split into its parts exactly as written, without resolving against a base and without
// the normalisation QUrl applies (QUrl lower-cases the host, and link hosts are compared with
// their case). Used for the app's own scheme links and for the web links mapped onto them.
struct LinkComponents {
    // One item of the query. An item written without "=" has no value; "name=" has an empty one.
    struct QueryItem {
        QString name;
        std::optional<QString> value;
        bool operator==(const QueryItem &) const = default;
    };

    QString scheme;                 // as written (no case folding)
    std::optional<QString> host;    // none when the link has no "//" authority
    QString path;                   // percent-decoded
    QString rawPath;                // as written
    std::optional<QString> query;   // as written, without the "?"; none when there is no "?"

    // Splits `text`; none when it holds characters a URL cannot carry (white space, controls,
    // non-ASCII, quotes, angle brackets, …) or a broken percent escape.
    static std::optional<LinkComponents> parse(const QString &text);

    // The query's items in order, names and values percent-decoded ("+" stays "+").
    QList<QueryItem> queryItems() const;

    // The value of the first item named exactly `name`, when that item carries one.
    std::optional<QString> queryValue(const QString &name) const;

    QString toString() const;
};

} // namespace quellix
