#pragma once

namespace quellix {

class IntegrationState;

// The screens' door to the app's one record of installed coding agents: re-detects them (main
// thread, synchronous) and hands the record to the views that observe it (the "Debug in"
// button). Implemented by the app.
class IntegrationStateSource {
public:
    virtual ~IntegrationStateSource() = default;
    virtual void refresh() = 0;
    // The record itself; none when the app has none to offer (the "Debug in" button is then left out).
    virtual IntegrationState *state() const { return nullptr; }
};

} // namespace quellix
