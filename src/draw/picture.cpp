#include "draw/picture.h"

const RefPtr<Picture>& EmptyPicture::instance()
{
    // Never released: references to it may be dropped during exit.
    static const RefPtr<Picture>* s_instance = new RefPtr<Picture>(new EmptyPicture);
    return *s_instance;
}

const std::u16string& EmptyPicture::name() const
{
    static const std::u16string s_name;
    return s_name;
}
