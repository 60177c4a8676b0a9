#pragma once
#include "skin/form.h"

#include <cstdint>
#include <memory>

class VList;

// A row of a list. It is the root of its own element tree (the list draws
// it where it belongs), so buttons inside a row register with the row and
// the list can tell a plain row, which it presses and clicks itself, from
// one with controls of its own, to which it hands the stylus.
class ListItem : public Form {
public:
    ListItem() = default;

    // The list gave the row an index: it fills its children from the data
    // there. first_time is false when the data at the same index changed.
    virtual void refresh(VList& list, bool first_time) = 0;

    // Buttons or fields inside the row take the stylus themselves.
    bool has_interactive() const { return !interactive().empty(); }
};

// What a list asks of the screen that owns it: rows made on demand and the
// taps on plain rows.
class ListAdapter {
public:
    virtual ~ListAdapter() = default;
    virtual void on_item_click(VList& list, int32_t index) = 0;
    // A new row for index (the list owns it), or none when the index no
    // longer exists.
    virtual std::unique_ptr<ListItem> create_item(VList& list, int32_t index) = 0;
};
