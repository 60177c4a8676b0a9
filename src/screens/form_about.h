#pragma once
#include "skin/form.h"
#include "skin/properties.h"
#include "widgets/button.h"

#include <string>
#include <string_view>

class ChatModel;

// What a user asks an about box: the program's name (in `caption`) and
// version (in `text`), and in `description`, after the skin's own text, the
// phone's locale and screen and how many chats and messages the program
// holds. `btnOk`, the cross `btnCancel` where the skin has one, Back and
// Escape close it.
class FormAbout final : public Form, public SkinListener, public ButtonListener {
public:
    FormAbout(Properties& skin, ChatModel& model, std::u16string name, std::u16string version);
    ~FormAbout() override;

    // Fills in the figures of the moment and shows the screen as an
    // overlay over the one on top.
    void show();
    // The texts with the figures of the moment; whenever the screen comes
    // into view.
    void fill();

    bool on_key(const KeyEvent& event) override;
    void on_visible_changed(bool visible) override;
    void reload_skin(Properties& skin) override;
    void on_click(Button& button, Point point) override;

private:
    void bind();

    Properties& m_skin;
    ChatModel& m_model;
    std::u16string m_name;
    std::u16string m_version;
    // Owned by the element tree; the cross may be missing.
    Element* m_caption = nullptr;
    Element* m_text = nullptr;
    Element* m_description = nullptr;
    Button* m_ok = nullptr;
    Button* m_cancel = nullptr;
};
