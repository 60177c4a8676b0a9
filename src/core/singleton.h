#pragma once
#include "core/log.h"

// A class of which only one object may exist at a time, reachable through
// instance() while it lives. A second construction is a fault of the program
// and ends it.
//
// The derived class registers itself with register_instance(this) in its own
// constructor: only there is `this` the derived object. The base part is
// built first, when the derived object does not exist yet, so it cannot hand
// out a pointer to it.
template<typename T> class Singleton {
public:
    // None before the registration and after the destruction.
    static T* instance() { return s_instance; }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton() { check_none(); }
    ~Singleton() { s_instance = nullptr; }

    void register_instance(T* self)
    {
        check_none();
        s_instance = self;
    }

private:
    static void check_none()
    {
        if (s_instance)
            report_fatal(u"Singleton::Singleton()", u"Singleton is already instantiated");
    }

    static inline T* s_instance = nullptr;
};
