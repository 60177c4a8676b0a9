#pragma once
#include <string>
#include <sys/types.h>

// A real X server for a test. Xvfb picks a free display number itself and
// writes it to a pipe (-displayfd), so two test runs at once never share one.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { stop(); }

    // Starts Xvfb with one screen of that size (e.g. "800x800x24"); false
    // when it cannot be started or does not listen within ten seconds.
    bool start(const std::string& screen);
    void stop();
    // ":N" once started.
    const std::string& display() const { return m_display; }

    // Whether a program is found in PATH.
    static bool installed(const std::string& program);

private:
    pid_t m_pid = -1;
    std::string m_display;
};
