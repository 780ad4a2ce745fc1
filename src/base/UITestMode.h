#pragma once

namespace quellix {

// The switch that components test before any side effect outside the app
// (files, keychain, agents' configuration, notifications, login item, updater).
// Always false in the production configuration. A build configured with
// QUELLIX_UI_TESTING honours the environment flag QUELLIX_UI_TEST_MODE=1;
// unit tests flip it through testing::setUITestMode().
namespace UITestMode {
bool isActive();
} // namespace UITestMode

namespace testing {
void setUITestMode(bool active);
} // namespace testing

} // namespace quellix
