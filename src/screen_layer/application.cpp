/*
 * Sets up the screen layer in dependency order and takes it down again. The window layer comes
 * first, because the stack asks it for the screen's metrics through a callback; the probe comes
 * last, because it reads the stack. Typed text is passed to the stack one UTF-16 unit at a time.
 */
#include "screen_layer/application.h"

#include "core/log.h"
#include "screen_layer/screen_probe.h"
#include "widgets/element_types.h"

#include <cstdint>

Application::Application(std::u16string_view name)
    : m_name(name)
{
    register_instance(this);
    register_element_types();
    m_game_base = std::make_unique<GameBase>(name, *this);
    m_stack = std::make_unique<ScreenStack>([this] { return screen_metrics(); });
    m_probe = std::make_unique<ScreenProbeOfStack>(*m_stack);
    host::set_screen_probe(m_probe.get());
    log() << "Application::Application() this=" << static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this))
          << "\n";
}

Application::~Application()
{
    log() << "Application::~Application()\n";
    // The host holds a plain pointer to the probe, so it must let go before the probe is
    // destroyed.
    host::set_screen_probe(nullptr);
    m_probe.reset();
    m_game_base.reset();
    m_stack.reset();
    unregister_element_types();
}

void Application::on_char(std::u16string_view text)
{
    for (char16_t character : text)
        m_stack->on_char(character);
}
