#pragma once

#include <qcoro/qcorotask.h>

namespace quellix {

// The tool's MCP proxy setting, read and written through "mcp-proxy-json". The app keeps no
// copy. Neither operation throws. Log category "mcp-proxy".
namespace MCPProxyPreference {

// The setting; an unreadable setting counts as on.
QCoro::Task<bool> isEnabled();
// Sets it; on success applies the remote-MCP block rule with the new value. True when the tool
// stored it (a caller showing the setting puts it back on false).
QCoro::Task<bool> setEnabled(bool enabled);

} // namespace MCPProxyPreference

} // namespace quellix
