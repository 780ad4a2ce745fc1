#pragma once

namespace quellix {

// Whether updates come from the pre-release channel. Stored negated, as "PublicReleasesOnly",
// so an absent or unreadable key means pre-releases are enabled.
namespace PreReleaseUpdatesPreference {
bool isEnabled();
void setEnabled(bool enabled);
} // namespace PreReleaseUpdatesPreference

} // namespace quellix
