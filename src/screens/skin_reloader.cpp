/*
 * Sends the reload on its first tick and then leaves the stack, so each push reloads the skin
 * once.
 */
#include "screens/skin_reloader.h"

#include "screen_layer/application.h"
#include "skin/properties.h"

SkinReloader::SkinReloader(Properties& skin)
    : m_skin(skin)
{
    set_id(u"SkinReloader");
}

void SkinReloader::tick(double seconds)
{
    Form::tick(seconds);
    m_skin.send_reload_skin();
    if (Application* application = Application::instance())
        application->remove_form(this);
}
