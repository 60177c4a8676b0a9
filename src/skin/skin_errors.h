#pragma once
#include <string>

// The skin engine's exceptions: plain values carrying texts. They are thrown
// where a screen needs a node or an element that the skin does not give, and
// nothing inside the program catches them; text() is what the fatal report
// that ends the program shows.

// An element was asked to load itself from a named node the skin lacks.
struct NodeNotFoundInSkin {
    std::u16string name;

    std::u16string text() const { return u"NodeNotFoundInSkin: " + name; }
};

// A required child element with the id `id` is missing below `owner_id`.
struct NodeNotFound {
    std::u16string owner_id;
    std::u16string id;

    std::u16string text() const { return u"NodeNotFound: " + owner_id + u"/" + id; }
};

// An element of a type name without a registered factory was to be created.
struct NodeNotRegistered {
    std::u16string type_name;

    std::u16string text() const { return u"NodeNotRegistered: " + type_name; }
};

// A type name was registered a second time.
struct NodeAlreadyRegistered {
    std::u16string type_name;

    std::u16string text() const { return u"NodeAlreadyRegistered: " + type_name; }
};
