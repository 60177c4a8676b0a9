#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the program reads of one contact of the phone's contacts database.
struct ContactPhoneValue {
    int32_t category = 0;
    int32_t kind = 0; // 0 mobile, 1 business, 3 home; the others are kept unused
    std::u16string text;
};

struct ContactRecord {
    static constexpr int32_t kind_mobile = 0;
    static constexpr int32_t kind_business = 1;
    static constexpr int32_t kind_home = 3;

    int32_t object_id = -1;
    std::u16string first_name;
    std::u16string last_name;
    std::u16string other_name;
    std::vector<ContactPhoneValue> phones;

    // First and last name with a blank between them when both are there;
    // the other name when both are empty.
    std::u16string display_name() const;
    // The text of the phone of that kind; empty when there is none.
    std::u16string phone(int32_t kind) const;
};
