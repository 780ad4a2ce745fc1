#pragma once

#include <QString>

namespace quellix {

// Whether `host` (as QUrl::host() gives it) names this machine: "localhost", an IPv4 address in
// 127.0.0.0/8, ::1, or an IPv4-mapped IPv6 address of 127.0.0.0/8. A name that merely resolves
// to a loopback address does not count: nothing is looked up.
bool isLoopbackHost(const QString &host);

} // namespace quellix
