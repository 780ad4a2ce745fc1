#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace quellix {

// Whether an installation is still wanted when its later steps run. An installation writes in
// several jobs of the agent-file worker (the MCP entry first, the skill after the tool has
// given its text), and a removal of the same agent asked meanwhile may run between them: the
// installation's first job takes the ticket, and each later job asks whether a removal has run
// since; if one has, the job writes nothing, so the removal's result stands. Copies share one
// ticket. Every function may run on any thread; the app calls them on the worker.
class InstallTicket {
public:
    enum class Agent { claudeCode, codex };

    explicit InstallTicket(Agent agent);

    // In the installation's first job: from now on, a removal of the agent voids the ticket.
    void take() const;
    // True unless a removal of the agent has run since take() (also before take(): nothing to
    // compare with yet).
    bool stillWanted() const;

    // In a removal's job, before it removes anything.
    static void noteRemoval(Agent agent);

private:
    static std::atomic<std::uint64_t> &removals(Agent agent);

    struct State {
        std::atomic<bool> taken{false};
        std::atomic<std::uint64_t> removalsAtTake{0};
    };
    Agent m_agent;
    std::shared_ptr<State> m_state;
};

} // namespace quellix
