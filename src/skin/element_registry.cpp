/*
 * A single process-wide map links each type name to the factory that builds it. Names must be
 * registered before anything is created from them; a duplicate or unknown name throws, while
 * removing an unknown one does nothing.
 */
#include "skin/element_registry.h"

#include "skin/skin_errors.h"

std::map<std::u16string, ElementFactory, std::less<>>& ElementRegistry::factories()
{
    static std::map<std::u16string, ElementFactory, std::less<>> s_factories;
    return s_factories;
}

void ElementRegistry::register_element_type(std::u16string_view name, ElementFactory factory)
{
    // try_emplace leaves the existing factory untouched when the name is taken, so a throw here
    // changes nothing in the map.
    auto [where, inserted] = factories().try_emplace(std::u16string(name), std::move(factory));
    if (!inserted)
        throw NodeAlreadyRegistered { std::u16string(name) };
}

void ElementRegistry::unregister_element_type(std::u16string_view name)
{
    auto found = factories().find(name);
    if (found != factories().end())
        factories().erase(found);
}

Element* ElementRegistry::create_element(std::u16string_view name, Element* parent)
{
    auto found = factories().find(name);
    if (found == factories().end())
        throw NodeNotRegistered { std::u16string(name) };
    return found->second(parent);
}

bool ElementRegistry::is_registered(std::u16string_view name)
{
    return factories().find(name) != factories().end();
}
