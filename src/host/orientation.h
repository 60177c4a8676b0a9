#pragma once

// Objects that depend on the screen's orientation (fonts with their width
// caches, text elements with their line breaks) register here; the window
// layer calls notify_orientation_changed() when the display was rotated.
namespace host {

class OrientationListener {
public:
    virtual ~OrientationListener() = default;
    virtual void on_orientation_changed() = 0;
};

// Adding a listener twice keeps one entry. Both may be called from any
// thread; a listener removed while a notification runs is not called after
// its removal.
void add_orientation_listener(OrientationListener* listener);
void remove_orientation_listener(OrientationListener* listener);

// Calls every listener registered now, in registration order. Listeners
// added meanwhile are called at the next change.
void notify_orientation_changed();

}
