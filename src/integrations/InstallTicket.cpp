/*
 * Tells a later install job whether to go on by comparing a process-wide removal count, kept per
 * agent, with the count saved at take().
 */
#include "integrations/InstallTicket.h"

namespace quellix {

InstallTicket::InstallTicket(Agent agent) : m_agent(agent), m_state(std::make_shared<State>()) {}

std::atomic<std::uint64_t> &InstallTicket::removals(Agent agent)
{
    static std::atomic<std::uint64_t> claudeCode{0};
    static std::atomic<std::uint64_t> codex{0};
    return agent == Agent::claudeCode ? claudeCode : codex;
}

void InstallTicket::take() const
{
    // The count is stored before the flag, so a thread that sees the flag set also sees this
    // count.
    m_state->removalsAtTake = removals(m_agent).load();
    m_state->taken = true;
}

bool InstallTicket::stillWanted() const
{
    return !m_state->taken || removals(m_agent).load() == m_state->removalsAtTake.load();
}

void InstallTicket::noteRemoval(Agent agent)
{
    ++removals(agent);
}

} // namespace quellix
