#pragma once

#include "updater/BuildVersionComparator.h"
#include "updater/UpdateBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quellix {

// The release feed ("appcast.xml", "appcast-internal.xml"): an XML document of releases,
//
//   <releases>
//     <release version="1.4.0" display-version="1.4 (build 812)">
//       <archive architecture="x86_64" url="quellix-desktop-1.4.0-x86_64.tar.gz"
//                length="48213004" signature="<base64 Ed25519 signature of the archive>"/>
//     </release>
//   </releases>
//
// Archive addresses are resolved against the feed's own address and must be HTTPS. A release
// counts for this machine when it has an archive of its processor architecture; unknown
// elements and attributes are ignored.
namespace UpdateFeed {

struct Parsed {
    QList<UpdateItem> items;   // the releases that have an archive for the architecture
    QString error;             // why the document was refused (items empty then)
};

Parsed parse(const QByteArray &document, const QUrl &feedURL, const QString &architecture);

// The newest item that is strictly newer than `runningVersion`; none when there is none.
std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &runningVersion,
                                 const BuildVersionComparator &comparator);

} // namespace UpdateFeed

} // namespace quellix
