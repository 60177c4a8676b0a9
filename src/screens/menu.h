#pragma once
#include "lang/menu_item.h"
#include "skin/form.h"
#include "skin/properties.h"
#include "widgets/list_item.h"

#include <string>
#include <string_view>
#include <vector>

class Menu;
class TextBox;
class VList;

// The screen that owns a menu fills it and acts on its entries.
class MenuListener {
public:
    virtual ~MenuListener() = default;
    // Called for every command a menu is opened with, and for every entry
    // chosen in it: either perform the command and leave `entries` empty (the
    // menu closes), or fill `entries` with the next level. `title` is the
    // caption the level gets; the listener may change it.
    virtual void on_menu(
        Form& owner, std::u16string_view command, std::u16string& title, std::vector<MenuItem>& entries)
        = 0;
};

// One entry of an open menu, built from the entry's style node (the menu's
// default entry node when it has none, with `Disabled` appended for a
// disabled entry). Its text goes to "#text"; the children `separator` and
// `checked`, where the node has them, show the entry's two marks.
class MenuRow final : public ListItem {
public:
    MenuRow(Properties& skin, const MenuItem& entry, std::u16string_view default_node);

    // The entry does not change while the row exists: rows are built anew
    // for every level.
    void refresh(VList& list, bool first_time) override { }

    const std::u16string& node_name() const { return m_node_name; }

private:
    std::u16string m_node_name;
};

// The screen of a menu: an overlay whose list shows the entries. Back and
// Escape close it.
class MenuForm final : public Form, public ListAdapter {
public:
    explicit MenuForm(Menu& menu);

    bool on_key(const KeyEvent& event) override;
    void on_item_click(VList& list, int32_t index) override;
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override;

private:
    Menu& m_menu;
};

// A menu: a caption over a list of entries that it does not know in advance.
// Opened with a command, it asks its listener for the entries; choosing one
// sends the entry's command to the listener, whose answer is the next level,
// shown in place, or nothing, and the menu closes.
class Menu final : public SkinListener {
public:
    // Binds to the skin's node `menu_node` (children `panel`, `vlist` and,
    // optionally, `caption`); entries without a style use `entry_node`.
    Menu(Properties& skin, Form& owner, MenuListener& listener, std::u16string menu_node, std::u16string entry_node);
    // Takes the menu off the forms stack when it is there.
    ~Menu() override;

    // Fills the menu for `command` and shows it, captioned with `title`, or
    // the translation of the command when `title` is empty. `overlay` opens
    // it over the screen below; without it the level replaces the shown
    // one in place. A command without entries closes the menu.
    void show_menu(std::u16string_view command, std::u16string_view title, bool overlay);

    void reload_skin(Properties& skin) override { bind(); }

    Form& form() { return m_form; }
    Form& owner() const { return m_owner; }
    const std::vector<MenuItem>& entries() const { return m_entries; }
    const std::u16string& entry_node() const { return m_entry_node; }
    Properties& skin() const { return m_skin; }
    Element& panel() const { return *m_panel; }
    VList& list() const { return *m_list; }
    // Null when the menu's node has no caption.
    Element* caption() const { return m_caption; }
    // Whether the menu is on the forms stack.
    bool is_shown() const;

private:
    void bind();
    // Lays the menu out for the screen again after its entries changed.
    void fit_to_screen();

    Properties& m_skin;
    Form& m_owner;
    MenuListener& m_listener;
    std::u16string m_menu_node;
    std::u16string m_entry_node;
    MenuForm m_form;
    // The bound children, owned by the menu's element tree.
    Element* m_panel = nullptr;
    Element* m_caption = nullptr;
    VList* m_list = nullptr;
    std::vector<MenuItem> m_entries;
};
