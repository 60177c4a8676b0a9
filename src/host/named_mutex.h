#pragma once
#include <string>
#include <string_view>

// A named mutex shared by the processes of one device: an flock on the file
// DEVICE/run/<name>.mutex (the name spelled as socket names are). The lock
// belongs to the open handle, so a second handle of the same process waits
// like another process would, and the lock ends with the process.
//
// Fault (faults.h): mutex.create.
namespace host {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // CreateMutex: opens (creating) the mutex; false without a device or
    // when the file cannot be made.
    bool create(std::u16string_view name);
    bool is_open() const { return m_fd >= 0; }

    // Waits without a time-out; false when the mutex is not open.
    bool wait();
    // Takes it only if nobody holds it.
    bool try_wait();
    void release();
    // Releases (when held) and closes.
    void close();

    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

}
