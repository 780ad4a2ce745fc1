#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <ctime>
#include <functional>
#include <sys/types.h>

namespace quellix {

// Answers about agents' files, kept with the version of the file each was read from: a file
// whose identity (device and inode), size, modification and change times are as before is not
// read again. A file changed within the last two seconds may change again within the same tick
// of a coarse clock, so its answer is not kept. Safe to use from any thread.
class AgentFileCache {
public:
    // `nowSeconds` gives the wall clock's seconds (tests move it on).
    explicit AgentFileCache(std::function<time_t()> nowSeconds = [] { return ::time(nullptr); });

    // The kept answer for `path` when its file is the version it was read from; otherwise
    // `read()`'s answer, kept when the file has settled. A missing file is read every time.
    bool test(const QString &path, const std::function<bool()> &read);

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp &o) const;
    };
    struct Entry {
        Stamp stamp;
        bool answer = false;
    };
    bool settled(const Stamp &stamp) const;

    std::function<time_t()> m_nowSeconds;
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace quellix
