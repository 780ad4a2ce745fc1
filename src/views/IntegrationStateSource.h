#pragma once

namespace quellix {

// The detail screen's door to the record of installed coding agents: re-detects them (main
// thread, synchronous). Implemented by the coding-agent integrations.
class IntegrationStateSource {
public:
    virtual ~IntegrationStateSource() = default;
    virtual void refresh() = 0;
};

} // namespace quellix
