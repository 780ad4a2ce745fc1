/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "state/ScheduledTask.h"

namespace quellix {

ScheduledTask::~ScheduledTask() = default;

} // namespace quellix
