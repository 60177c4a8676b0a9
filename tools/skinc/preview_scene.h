#pragma once
#include "render_request.h"
#include "skin/form.h"
#include "widgets/list_item.h"

#include <memory>

class Properties;
class Application;
class VList;

// A row of a preview list, or a row node drawn alone: its node's elements
// with the texts and states the command line gives it.
class PreviewRow : public ListItem {
public:
    PreviewRow(Properties& properties, const RowRequest& request);
    void refresh(VList& list, bool first_time) override;
    // Fills the row as refresh does, for a row drawn without a list.
    void fill();

private:
    Properties& m_properties;
    const RowRequest& m_request;
};

// A screen of the preview: the node's element tree with its settings and,
// when asked, its list filled with rows.
class PreviewScreen : public ListAdapter {
public:
    PreviewScreen(Properties& properties, const SceneRequest& request);

    Form& form() { return m_form; }
    VList* list() const { return m_list; }
    // Presses and selections need the rows on the screen: they come after
    // the screen has been drawn once.
    void press(Application& application);

    void on_item_click(VList& list, int32_t index) override { }
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override;

private:
    Properties& m_properties;
    const SceneRequest& m_request;
    Form m_form;
    VList* m_list = nullptr;
    int m_count = 0;
    RowRequest m_plain_row;
    // Each row's node filled in; rows keep references into it.
    std::vector<RowRequest> m_rows;
};

// Applies the settings to the tree under root; `node` names it in errors.
void apply_settings(
    Properties& properties, Element& root, std::u16string_view node, const std::vector<ElementSetting>& settings);
