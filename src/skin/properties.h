#pragma once
#include "draw/colour.h"
#include "draw/font_rep.h"
#include "draw/picture_ref.h"
#include "draw/point.h"
#include "shell/screen_metrics.h"
#include "skin/skin_image.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

class Properties;

// An object that rebuilds itself when its property set has loaded a new
// skin (the screens). It joins the set's listeners for as long as it lives;
// the set must outlive it.
class SkinListener {
public:
    explicit SkinListener(Properties& properties);
    virtual ~SkinListener();
    SkinListener(const SkinListener&) = delete;
    SkinListener& operator=(const SkinListener&) = delete;

    virtual void reload_skin(Properties& properties) = 0;

    Properties& properties() const { return m_properties; }

private:
    Properties& m_properties;
};

// One loaded skin (its file image with the pictures, fonts and texts it
// names) and one translation table. A new skin is built completely aside
// and exchanged only when every part of it loaded, so a failed load leaves
// the previous skin in use.
class Properties {
public:
    Properties() = default;
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Loads the skin at `path` (a device path, folder macros allowed) for a
    // screen of these metrics; on success it replaces the current skin and
    // every listener rebuilds. False, with the current skin kept, when the
    // file is missing, short, not a skin, damaged, or names a picture that
    // cannot be loaded or whose slice corners lie outside it.
    bool load_skin(std::u16string_view path, const ScreenMetrics& metrics);
    void send_reload_skin();

    bool has_skin() const { return m_header; }
    // 1 when the skin was loaded for a screen of at least 192 dpi: every
    // point and picture corner is doubled, and fonts are made twice as big.
    int scale_shift() const { return m_scale_shift; }

    // Lookups in the loaded skin. A missing node is none; a missing
    // attribute, or one of another kind, yields the default unchanged.
    SkinRecord find_named_node(std::u16string_view name) const;
    SkinRecord record_at(uint32_t offset) const;
    uint32_t child_count(SkinRecord record) const;
    SkinRecord child(SkinRecord record, uint32_t index) const;
    bool has_attributes(SkinRecord record, SkinAttributeKind kind) const;

    int32_t get_integer(SkinRecord record, std::u16string_view name, int32_t fallback) const;
    RefPtr<FontRep> get_font(SkinRecord record, std::u16string_view name, const RefPtr<FontRep>& fallback) const;
    Point get_point(SkinRecord record, std::u16string_view name, Point fallback) const;
    std::u16string get_text(SkinRecord record, std::u16string_view name, std::u16string_view fallback) const;
    // The same without a copy, for a text that is only parsed: valid while
    // this skin stays loaded (or as long as the fallback).
    std::u16string_view get_text_view(SkinRecord record, std::u16string_view name, std::u16string_view fallback) const;
    PictureRef get_picture(SkinRecord record, std::u16string_view name, const PictureRef& fallback) const;
    Colour get_colour(SkinRecord record, std::u16string_view name, Colour fallback) const;

    // The table's text for `text`, or `text` itself when the table has none.
    std::u16string translate(std::u16string_view text) const;
    // A language file that parsed completely becomes the translation table.
    using TranslationTable = std::map<std::u16string, std::u16string, std::less<>>;
    void replace_translations(TranslationTable table, std::u16string path);
    const std::u16string& language_path() const { return m_language_path; }

    // The skin's own tables, whole pictures first.
    const std::vector<PictureRef>& pictures() const { return m_pictures; }
    const std::vector<RefPtr<FontRep>>& fonts() const { return m_fonts; }
    const std::vector<std::u16string>& texts() const { return m_texts; }
    const SkinImage& image() const { return m_image; }

    const std::vector<SkinListener*>& listeners() const { return m_listeners; }

private:
    friend class SkinListener;

    // The loading constructor: the skin at path, built completely or not at
    // all (then has_skin() is false).
    Properties(std::u16string_view path, const ScreenMetrics& metrics);
    bool load_pictures(std::u16string_view path, uint32_t& lap_start);
    void load_fonts_and_texts();
    void exchange_skin(Properties& other);

    void add_listener(SkinListener* listener);
    void remove_listener(SkinListener* listener);

    TranslationTable m_translations;
    std::u16string m_language_path;
    std::vector<SkinListener*> m_listeners;
    SkinImage m_image;
    bool m_header = false;
    std::vector<PictureRef> m_pictures;
    std::vector<RefPtr<FontRep>> m_fonts;
    std::vector<std::u16string> m_texts;
    int m_scale_shift = 0;
};
