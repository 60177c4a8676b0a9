// A skin file comes from disk and may be damaged or hostile: any bytes must
// either be refused at load or answer every lookup without reading outside
// the image or looping. The sanitizers catch a read outside; the checks below
// catch lookups that disagree with the listing.
#include "skin/skin_image.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "skin reader broken: %s\n", what);
    std::abort();
}

const char16_t* const common_names[]
    = { u"", u"id", u"type", u"src", u"font", u"color", u"text", u"border_min", u"anchor_x", u"cache", u"\uFFFF" };

void walk(const SkinImage& image, SkinRecord record, size_t& budget)
{
    if (budget == 0)
        return;
    --budget;
    for (const SkinAttribute& attribute : image.attributes(record)) {
        switch (attribute.kind) {
        case SkinAttributeKind::Integer:
            check(image.get_integer(record, attribute.name, ~attribute.number) == attribute.number, "integer");
            break;
        case SkinAttributeKind::Font:
            check(image.get_font_index(record, attribute.name) == uint32_t(attribute.number), "font index");
            check(uint32_t(attribute.number) < image.font_count(), "font index in range");
            image.font_description(uint32_t(attribute.number));
            break;
        case SkinAttributeKind::Point:
            check(image.get_point(record, attribute.name, {}, 0) == attribute.point, "point");
            image.get_point(record, attribute.name, {}, 1);
            break;
        case SkinAttributeKind::Text:
            check(uint32_t(attribute.number) < image.text_count(), "text index in range");
            check(image.get_text(record, attribute.name, u"") == image.plain_text(uint32_t(attribute.number)), "text");
            break;
        case SkinAttributeKind::Picture:
            check(image.get_picture(record, attribute.name, 0) == attribute.picture, "picture");
            check(attribute.picture.index < image.picture_count(), "picture index in range");
            image.picture_name(attribute.picture.index);
            break;
        case SkinAttributeKind::Color:
            check(image.get_color(record, attribute.name, {}) == attribute.color, "colour");
            break;
        }
    }
    for (const char16_t* name : common_names) {
        image.get_integer(record, name, 0);
        image.get_text(record, name, u"");
        image.get_picture(record, name, 1);
        image.get_color(record, name, {});
    }
    for (uint32_t i = 0; i < image.child_count(record); ++i) {
        SkinRecord child = image.child(record, i);
        check(bool(child), "a child is a record");
        walk(image, child, budget);
    }
    image.child_offset(record, image.child_count(record));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SkinImage image;
    if (image.load(std::vector<uint8_t>(data, data + size), u"fuzz.skin") != SkinImage::LoadResult::Loaded)
        return 0;
    size_t budget = size; // a record takes at least 16 bytes, so this is never the limit
    for (const SkinNamedNode& node : image.named_nodes()) {
        check(image.find_named_node(node.name) == node.record, "a listed node is found by its name");
        walk(image, node.record, budget);
    }
    for (const char16_t* name : common_names)
        image.find_named_node(name);
    image.record_at(uint32_t(size / 2));
    // Pictures of the sizes the last bytes give; the corners either fit or
    // the whole image is dropped.
    std::vector<SkinPictureSize> sizes;
    for (uint32_t i = 0; i < image.picture_count(); ++i)
        sizes.push_back({ int32_t(data[(i * 7) % size]), int32_t(data[(i * 13 + 1) % size]) });
    if (!image.check_pictures(sizes, u"fuzz.skin"))
        check(!image.is_loaded() && !image.find_named_node(u"FormMain"), "a refused image answers nothing");
    return 0;
}
