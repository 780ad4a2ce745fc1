#pragma once

#include "integrations/IntegrationState.h"

#include <QSignalSpy>

namespace quellix::test {

// Refreshes `state` and waits until the detection, which reads the agents' files on the
// agent-file worker, has been published.
inline bool refreshAndWait(IntegrationState &state)
{
    QSignalSpy published(&state, &IntegrationState::refreshed);
    state.refresh();
    return published.wait(120000);
}

} // namespace quellix::test
