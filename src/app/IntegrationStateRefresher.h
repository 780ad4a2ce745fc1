#pragma once

#include "views/IntegrationStateSource.h"

#include <QPointer>

namespace quellix {

class IntegrationState;

// Lets the surfaces' screens re-detect the coding agents through the app's one record of them.
class IntegrationStateRefresher final : public IntegrationStateSource {
public:
    explicit IntegrationStateRefresher(QPointer<IntegrationState> state);
    void refresh() override;
    IntegrationState *state() const override { return m_state.data(); }

private:
    QPointer<IntegrationState> m_state;
};

} // namespace quellix
