/*
 * Remembers a yes/no answer per path and calls the caller's reader again only when stat() shows
 * another version of the file. Entries are keyed by path alone, so one cache must serve a single
 * question.
 */
#include "integrations/AgentFileCache.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace quellix {

bool AgentFileCache::Stamp::operator==(const Stamp &o) const
{
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
        && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
        && changed.tv_nsec == o.changed.tv_nsec;
}

AgentFileCache::AgentFileCache(std::function<time_t()> nowSeconds) : m_nowSeconds(std::move(nowSeconds)) {}

bool AgentFileCache::settled(const Stamp &stamp) const
{
    const time_t newest = std::max(stamp.modified.tv_sec, stamp.changed.tv_sec);
    // A file last touched at second 100 settles at 102; a time stamp in the future counts as
    // unsettled.
    return m_nowSeconds() - newest >= 2;
}

bool AgentFileCache::test(const QString &path, const std::function<bool()> &read)
{
    // The stamp is taken before reading: a change during the read makes the next stamp differ.
    std::optional<Stamp> stamp;
    if (struct stat st {}; ::stat(QFile::encodeName(path).constData(), &st) == 0)
        stamp = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_entries.constFind(path);
        if (stamp && found != m_entries.constEnd() && found->stamp == *stamp)
            return found->answer;
    }
    // Runs with the mutex released, so a slow read holds up no other path; two threads may both
    // read the same file, and the later one to finish decides the entry.
    const bool answer = read();
    QMutexLocker lock(&m_mutex);
    if (stamp && settled(*stamp))
        m_entries.insert(path, {*stamp, answer});
    else
        m_entries.remove(path);
    return answer;
}

} // namespace quellix
