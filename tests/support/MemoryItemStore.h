/*
 * Stands in for the keychain with one optional byte array. Each operation is packed into a closure
 * and given to answer(), which runs it now, on a timer or when release() is called. The closure
 * does the work and then reports through `done`, so an operation sees the data and failure codes
 * as they are when it is answered, not when it was requested. One mutex guards all state and is
 * let go before any closure or `done` runs.
 */
#pragma once

#include "account/KeychainItemStore.h"
#include "account/KeychainThread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <functional>
#include <optional>

namespace quellix::test {

// The keychain item held in memory. Called on the keychain thread; the test thread sets and
// inspects it under the lock. Answers at once, after a short timer (`deferred`, so that
// operations really overlap in time), or only when released (`held`).
class MemoryItemStore final : public KeychainItemStore {
public:
    enum class Answer { atOnce, deferred, held };

    void read(Done done) override
    {
        answer([this, done = std::move(done)] {
            QMutexLocker lock(&m_mutex);
            // Counted when the read is answered, so a held read does not show in reads() until it
            // is released.
            ++m_reads;
            // A scripted failure comes first: with a code set, the read fails whether or not an
            // item is stored.
            KeychainItemResult result = failure(m_readFailure);
            if (result.status == KeychainItemResult::Status::ok) {
                if (m_data)
                    result.data = *m_data;
                else
                    result.status = KeychainItemResult::Status::notFound, result.code = 1;
            }
            // `done` runs without the lock, because the mutex is not recursive and a callback that
            // used this store would deadlock.
            lock.unlock();
            done(result);
        });
    }
    void write(QByteArray data, Done done) override
    {
        answer([this, data = std::move(data), done = std::move(done)] {
            QMutexLocker lock(&m_mutex);
            ++m_writes;
            // A failed write is still counted but leaves the old data in place.
            const KeychainItemResult result = failure(m_writeFailure);
            if (result.status == KeychainItemResult::Status::ok)
                m_data = data;
            lock.unlock();
            done(result);
        });
    }
    void remove(Done done) override
    {
        answer([this, done = std::move(done)] {
            QMutexLocker lock(&m_mutex);
            KeychainItemResult result = failure(m_removeFailure);
            if (result.status == KeychainItemResult::Status::ok) {
                // Removing an absent item reports notFound, with the same code as reading one.
                if (!m_data)
                    result.status = KeychainItemResult::Status::notFound, result.code = 1;
                m_data.reset();
            }
            lock.unlock();
            done(result);
        });
    }

    void setData(std::optional<QByteArray> data) { QMutexLocker lock(&m_mutex); m_data = std::move(data); }
    std::optional<QByteArray> data() const { QMutexLocker lock(&m_mutex); return m_data; }
    int reads() const { QMutexLocker lock(&m_mutex); return m_reads; }
    int writes() const { QMutexLocker lock(&m_mutex); return m_writes; }
    // A failing keychain (a KeychainItemResult::Code and a reason); none: works again.
    void failReads(std::optional<qint32> code) { QMutexLocker lock(&m_mutex); m_readFailure = code; }
    void failWrites(std::optional<qint32> code) { QMutexLocker lock(&m_mutex); m_writeFailure = code; }
    void failRemovals(std::optional<qint32> code) { QMutexLocker lock(&m_mutex); m_removeFailure = code; }

    void setAnswer(Answer answer) { QMutexLocker lock(&m_mutex); m_answer = answer; }
    // Answers every held call (on the keychain thread) and stops holding.
    void release()
    {
        QList<std::function<void()>> held;
        {
            QMutexLocker lock(&m_mutex);
            // The mode changes under the same lock that takes the list, so no call can slip into
            // the held list after it was emptied and stay there.
            m_answer = Answer::atOnce;
            held.swap(m_held);
        }
        for (auto &call : held)
            KeychainThread::dispatch(std::move(call));
    }
    int heldCalls() const { QMutexLocker lock(&m_mutex); return int(m_held.size()); }

private:
    // Without a code the result is returned as constructed, and the callers go on when its status
    // is ok. The caller holds the lock.
    KeychainItemResult failure(const std::optional<qint32> &code) const
    {
        KeychainItemResult result;
        if (code) {
            result.status = KeychainItemResult::Status::failed;
            result.code = *code;
            result.errorText = QStringLiteral("No keychain service available");
        }
        return result;
    }
    void answer(std::function<void()> call)
    {
        QMutexLocker lock(&m_mutex);
        switch (m_answer) {
        case Answer::atOnce:
            // The closure takes this mutex itself, so the lock has to go first.
            lock.unlock();
            call();
            return;
        case Answer::deferred:
            // Needs a running event loop on the calling thread, otherwise the call is never
            // answered.
            QTimer::singleShot(2, std::move(call)); // runs on this (the keychain) thread
            return;
        case Answer::held:
            m_held.append(std::move(call));
            return;
        }
    }

    mutable QMutex m_mutex;
    std::optional<QByteArray> m_data;
    int m_reads = 0;
    int m_writes = 0;
    // Independent of each other, so a test can let reads succeed while writes fail.
    std::optional<qint32> m_readFailure, m_writeFailure, m_removeFailure;
    Answer m_answer = Answer::atOnce;
    // In order of arrival. Each closure keeps a plain pointer to this store, which must outlive
    // it.
    QList<std::function<void()>> m_held;
};

} // namespace quellix::test
