#pragma once

#include <QString>
#include <chrono>

namespace quellix {

// The one thing the store asks of the background task scheduler: a new interval for a task.
// The scheduler implements it; the store holds it weakly.
class TaskIntervalControl {
public:
    virtual ~TaskIntervalControl() = default;
    virtual void setInterval(const QString &taskId, std::chrono::milliseconds newInterval) = 0;
};

} // namespace quellix
