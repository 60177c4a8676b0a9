#pragma once
#include "core/log.h"

// A class of which only one object may exist at a time, reachable through
// instance() while it lives. A second construction is a fault of the program
// and ends it.
template<typename T> class Singleton {
public:
    // None before the construction and after the destruction.
    static T* instance() { return s_instance; }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton()
    {
        if (s_instance)
            report_fatal(u"Singleton::Singleton()", u"Singleton is already instantiated");
        s_instance = static_cast<T*>(this);
    }
    ~Singleton() { s_instance = nullptr; }

private:
    static inline T* s_instance = nullptr;
};
