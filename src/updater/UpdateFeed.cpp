/*
 * Turns a feed document into a list of releases for one architecture and picks the one to offer.
 * The parser walks the XML once, front to back, handing each release element to a helper that must
 * consume it whole, so that the walk goes on at the next sibling. One malformed release refuses
 * the entire document, while a release without a matching archive is just left out. The choice of
 * the newest works on the finished list and leaves all ordering to the comparator.
 */
#include "updater/UpdateFeed.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace quellix::UpdateFeed {

namespace {

// One <release>: its attributes and the archive for the architecture, if any.
std::optional<UpdateItem> readRelease(QXmlStreamReader &xml, const QUrl &feedURL, const QString &architecture,
                                      QString *error)
{
    UpdateItem item;
    item.version = xml.attributes().value("version"_L1).toString().trimmed();
    item.displayVersion = xml.attributes().value("display-version"_L1).toString().trimmed();
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version;
    bool found = false;
    while (xml.readNextStartElement()) {
        // The first matching archive wins. Skipping to the end tag keeps the next read among the
        // release's direct children.
        if (xml.name() != "archive"_L1 || found) {
            xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value("architecture"_L1) != architecture) {
            xml.skipCurrentElement();
            continue;
        }
        // A relative address replaces the feed's file name: "a.tar.gz" against a feed at
        // /linux/appcast.xml gives /linux/a.tar.gz. An absolute one may name another host, so the
        // scheme is checked after resolving.
        const QUrl url = feedURL.resolved(QUrl(attributes.value("url"_L1).toString(), QUrl::StrictMode));
        if (!url.isValid() || url.scheme() != "https"_L1 || url.host().isEmpty()) {
            *error = u"A release archive's address is not HTTPS: "_s + url.toDisplayString();
            return std::nullopt;
        }
        item.archiveURL = url;
        if (attributes.hasAttribute("length"_L1)) {
            bool ok = false;
            item.length = attributes.value("length"_L1).toLongLong(&ok);
            if (!ok || item.length < 0) {
                *error = u"A release archive's length is not a number of bytes"_s;
                return std::nullopt;
            }
        }
        item.signature = attributes.value("signature"_L1).toString().trimmed();
        found = true;
        xml.skipCurrentElement();
    }
    // Checked before `found`, so a release without a version refuses the feed even when it has
    // nothing for this architecture.
    if (item.version.isEmpty()) {
        *error = u"A release has no version"_s;
        return std::nullopt;
    }
    // No error is set here; parse() takes that as a release to pass over.
    if (!found)
        return std::nullopt;
    return item;
}

} // namespace

Parsed parse(const QByteArray &document, const QUrl &feedURL, const QString &architecture)
{
    Parsed parsed;
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement() || xml.name() != "releases"_L1) {
        parsed.error = xml.hasError() ? xml.errorString() : u"The feed is not a list of releases"_s;
        return parsed;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != "release"_L1) {
            xml.skipCurrentElement();
            continue;
        }
        QString error;
        const std::optional<UpdateItem> item = readRelease(xml, feedURL, architecture, &error);
        if (!error.isEmpty()) {
            parsed.error = error;
            parsed.items.clear();
            return parsed;
        }
        if (item)
            parsed.items.append(*item);
    }
    // The loop ends the same way on a closing tag and on broken XML, so a truncated feed shows
    // only here, and the releases read so far are dropped.
    if (xml.hasError()) {
        parsed.error = xml.errorString();
        parsed.items.clear();
    }
    return parsed;
}

std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &runningVersion,
                                 const BuildVersionComparator &comparator)
{
    std::optional<UpdateItem> best;
    for (const UpdateItem &item : items) {
        if (comparator.compareVersion(runningVersion, item.version) != BuildVersionComparator::Order::ascending)
            continue;
        // On a tie the earlier item stays.
        if (!best || comparator.compareVersion(best->version, item.version) == BuildVersionComparator::Order::ascending)
            best = item;
    }
    return best;
}

} // namespace quellix::UpdateFeed
