/*
 * Shows menus whose levels are supplied by a listener. A click on a row sends its command through
 * show_menu to the listener, and the entries that come back replace the shown ones, or close the
 * menu when there are none. The form and its rows keep no entries of their own: rows are built by
 * index from the menu's vector, so that vector must be replaced before the list is reset.
 */
#include "screens/menu.h"

#include "screen_layer/application.h"
#include "screens/screen_node.h"
#include "shell/key_code.h"
#include "widgets/vlist.h"

namespace {

constexpr std::u16string_view s_disabled_suffix = u"Disabled";

// What an entry shows: its title, or the translation of its command.
std::u16string entry_text(const Properties& skin, const MenuItem& entry)
{
    return entry.title.empty() ? skin.translate(entry.command) : entry.title;
}

void show_if_present(Element& row, std::u16string_view id, bool shown)
{
    if (Element* child = row.find_element(id))
        child->set_visible(shown);
}

}

// A disabled entry of style `MenuElementRed` loads the node `MenuElementRedDisabled`, so the skin
// needs such a node for each style that can be disabled.
MenuRow::MenuRow(Properties& skin, const MenuItem& entry, std::u16string_view default_node)
    : m_node_name(entry.style.empty() ? std::u16string(default_node) : entry.style)
{
    if (!entry.enabled)
        m_node_name += s_disabled_suffix;
    load_screen_node(*this, skin, m_node_name);
    set_text(u"#text", entry_text(skin, entry));
    show_if_present(*this, u"separator", entry.separator);
    show_if_present(*this, u"checked", entry.checked);
}

MenuForm::MenuForm(Menu& menu)
    : m_menu(menu)
{
}

bool MenuForm::on_key(const KeyEvent& event)
{
    // Back and Escape both arrive as Backspace.
    if (event.code() == KeyCode::Backspace && event.pressed) {
        Application::instance()->remove_form(this);
        return true;
    }
    return Form::on_key(event);
}

void MenuForm::on_item_click(VList& list, int32_t index)
{
    if (index < 0 || index >= int32_t(m_menu.entries().size()))
        return;
    // A copy: the next level replaces the entries.
    MenuItem entry = m_menu.entries()[size_t(index)];
    if (!entry.enabled)
        return;
    // No overlay, as the menu is already up: the next level takes this one's place.
    m_menu.show_menu(entry.command, entry.title, false);
}

std::unique_ptr<ListItem> MenuForm::create_item(VList& list, int32_t index)
{
    if (index < 0 || index >= int32_t(m_menu.entries().size()))
        return nullptr;
    return std::make_unique<MenuRow>(m_menu.skin(), m_menu.entries()[size_t(index)], m_menu.entry_node());
}

Menu::Menu(Properties& skin, Form& owner, MenuListener& listener, std::u16string menu_node, std::u16string entry_node)
    : SkinListener(skin)
    , m_skin(skin)
    , m_owner(owner)
    , m_listener(listener)
    , m_menu_node(std::move(menu_node))
    , m_entry_node(std::move(entry_node))
    , m_form(*this)
{
    bind();
}

Menu::~Menu()
{
    if (Application* application = Application::instance())
        application->remove_form(&m_form);
}

void Menu::bind()
{
    m_panel = m_caption = nullptr;
    m_list = nullptr;
    load_screen_node(m_form, m_skin, m_menu_node);
    m_panel = &m_form.require(u"panel");
    m_caption = m_form.find_element(u"caption");
    m_list = &m_form.require<VList>(u"vlist");
    m_list->set_adapter(&m_form);
    // At first there are no entries; after a skin reload the current level is still held here and
    // gets its rows back.
    m_list->reset(int32_t(m_entries.size()));
}

bool Menu::is_shown() const
{
    Application* application = Application::instance();
    if (!application)
        return false;
    // The stack itself is searched, since the form can be taken off it without the menu being
    // told, as its Backspace handling does.
    for (int i = 0; i < application->form_count(); ++i) {
        if (application->form_at(i)->form == &m_form)
            return true;
    }
    return false;
}

void Menu::show_menu(std::u16string_view command, std::u16string_view title, bool overlay)
{
    std::u16string caption = title.empty() ? m_skin.translate(command) : std::u16string(title);
    // Filled apart from m_entries, which goes on matching the rows on show while the listener
    // runs.
    std::vector<MenuItem> entries;
    m_listener.on_menu(m_owner, command, caption, entries);

    m_panel->set_visible(false);
    if (m_caption)
        m_caption->set_text(m_caption->id(), caption);
    // Moved in before the reset, because create_item reads the entries by index.
    m_entries = std::move(entries);
    m_list->reset(int32_t(m_entries.size()));

    Application& application = *Application::instance();
    if (m_entries.empty()) {
        application.remove_form(&m_form);
        return;
    }
    // Opened again while it is up (a key bound twice), it changes in place
    // too: one menu stands on the stack once.
    if (overlay && !is_shown())
        application.push_form(&m_form, true);
    else
        fit_to_screen();
    m_panel->show_animated(true);
}

// A level changed in place is not pushed again, so it is laid out here over the whole client area.
void Menu::fit_to_screen()
{
    ScreenMetrics metrics = Application::instance()->screen_metrics();
    m_form.place_x(0, metrics.client_width);
    m_form.place_y(0, metrics.client_height);
}
