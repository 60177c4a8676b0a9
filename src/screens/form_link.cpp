/*
 * Binds the dialog's two buttons to their listener, again after each skin reload, and fills in the
 * texts at the moment the screen is shown.
 */
#include "screens/form_link.h"

#include "screen_layer/application.h"

FormLink::FormLink(Properties& properties, ButtonListener* listener)
    : DialogForm(properties, listener, u"FormLink")
{
    bind_links();
}

void FormLink::bind_links()
{
    m_install = &require<Button>(u"btnInstall");
    m_about = &require<Button>(u"btnAbout");
    listen_to(*m_install);
    listen_to(*m_about);
}

// The base reloads first; the two buttons are then looked up and listened to anew.
void FormLink::reload_skin(Properties& properties)
{
    DialogForm::reload_skin(properties);
    bind_links();
}

void FormLink::show()
{
    fill_text(properties().translate(u"NoBrisbel"));
    m_install->set_caption(properties().translate(u"InstallBrisbel"));
    m_about->set_caption(properties().translate(u"AboutBrisbel"));
    if (Application* application = Application::instance())
        application->push_form(this, true);
}
