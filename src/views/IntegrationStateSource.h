#pragma once

namespace quellix {

// The detail screen's door to the record of installed coding agents: starts a re-detection
// and returns at once (called on the main thread; the files are read elsewhere and the record
// publishes the answer when it is in). Implemented by the coding-agent integrations.
class IntegrationStateSource {
public:
    virtual ~IntegrationStateSource() = default;
    virtual void refresh() = 0;
};

} // namespace quellix
