#pragma once

#include "account/KeychainItemStore.h"

#include <functional>
#include <memory>

namespace quellix {

// The one thread that talks to the keychain. A Secret Service call is a D-Bus round trip and
// a locked keyring may wait for an unlock prompt, so no caller's thread ever runs one: each
// operation is queued here and runs on this thread's own event loop, one operation at a
// time, from its first keychain call to its last. That order is also the process-wide lock
// of the profile: two read-modify-write edits never interleave.
//
// Made on first use; stopped when the application object is destroyed.
class KeychainThread {
public:
    // `finished` must be called exactly once, on the keychain thread, when the operation has
    // made its last keychain call; the next operation starts after it.
    using Operation = std::function<void(KeychainItemStore &store, std::function<void()> finished)>;

    static KeychainThread &shared();

    // From any thread; runs after every operation queued before it.
    void enqueue(Operation operation);

    // True on the keychain thread itself (a blocking wait there would never end).
    bool isCurrentThread() const;

    // Replaces the store the operations use (tests: an in-memory item). nullptr restores the
    // Secret Service. Takes effect for operations that start afterwards.
    void setStore(std::shared_ptr<KeychainItemStore> store);

    // Dispatch function for OffThreadCall: runs `work` on the keychain thread, outside the queue.
    static void dispatch(std::function<void()> work);

    class Private;

private:
    KeychainThread();
    ~KeychainThread();
    Private *d;
};

} // namespace quellix
