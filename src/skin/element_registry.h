#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

class Element;

// Builds a new element of one kind under a parent (which owns it).
using ElementFactory = std::function<Element*(Element* parent)>;

// The skin's type names and the kinds they make, for the whole process. A
// skin node becomes the kind its `type` names; a name without a factory
// (the empty name of a node without `type` among them) cannot be built.
class ElementRegistry {
public:
    // Throws NodeAlreadyRegistered when the name has a factory already.
    static void register_element_type(std::u16string_view name, ElementFactory factory);
    static void unregister_element_type(std::u16string_view name);
    // Throws NodeNotRegistered when the name has no factory.
    static Element* create_element(std::u16string_view name, Element* parent);
    static bool is_registered(std::u16string_view name);

private:
    static std::map<std::u16string, ElementFactory, std::less<>>& factories();
};
