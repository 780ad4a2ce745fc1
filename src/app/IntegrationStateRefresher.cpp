/*
 * Passes a refresh on to the integration state, or does nothing once that object is deleted.
 */
#include "app/IntegrationStateRefresher.h"

#include "integrations/IntegrationState.h"

namespace quellix {

IntegrationStateRefresher::IntegrationStateRefresher(QPointer<IntegrationState> state) : m_state(std::move(state)) {}

void IntegrationStateRefresher::refresh()
{
    if (m_state)
        m_state->refresh();
}

} // namespace quellix
