/*
 * Builds a mutex from an flock() on a file in the device's run directory: create() opens the file,
 * wait() or try_wait() locks it, and release() or close() gives it up. m_held records ownership,
 * so repeated waits on one handle succeed at once and are not counted.
 */
#include "host/named_mutex.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/window_socket.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace host {

namespace {

std::string mutex_file_name(std::u16string_view name)
{
    // The socket naming gives a safe file name; only the suffix differs.
    std::string file = socket_file_name(name);
    // Relies on socket_file_name() ending in ".sock"; any other ending would cost the name its
    // last five characters.
    file.resize(file.size() - std::string_view(".sock").size());
    return file + ".mutex";
}

}

NamedMutex::~NamedMutex()
{
    close();
}

bool NamedMutex::create(std::u16string_view name)
{
    // Reusing an object first gives up the mutex it had, even if the new one then fails to open.
    close();
    Device* device = Device::current();
    if (!device || should_fail("mutex.create"))
        return false;
    std::filesystem::path path = device->run_dir() / mutex_file_name(name);
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return m_fd >= 0;
}

bool NamedMutex::wait()
{
    if (m_fd < 0)
        return false;
    if (m_held)
        return true;
    while (::flock(m_fd, LOCK_EX) != 0) {
        // A signal only interrupts the wait, so it is resumed.
        if (errno != EINTR)
            return false;
    }
    m_held = true;
    return true;
}

bool NamedMutex::try_wait()
{
    if (m_fd < 0)
        return false;
    if (m_held)
        return true;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    m_held = true;
    return true;
}

void NamedMutex::release()
{
    if (m_fd < 0 || !m_held)
        return;
    ::flock(m_fd, LOCK_UN);
    m_held = false;
}

void NamedMutex::close()
{
    release();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

}
