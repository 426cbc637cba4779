// libyaz's character conversions, loaded the first time a MARC-8 or ISO 5426
// text is decoded rather than when the program starts: the library brings some
// thirty others with it (XML, XSLT, TLS, ICU), and loading them costs every
// start-up milliseconds that a file in any other character set never needs.
#pragma once

#include <yaz/yaz-iconv.h>

namespace vellumin {

struct YazLibrary {
    decltype(&yaz_iconv_open) iconv_open = nullptr;
    decltype(&yaz_iconv_close) iconv_close = nullptr;
    decltype(&yaz_iconv) iconv = nullptr;
    decltype(&yaz_iconv_error) iconv_error = nullptr;
};

// The library, loaded on the first call from whichever thread makes it; nullptr
// when it cannot be loaded, and then on every later call too.
const YazLibrary* yaz_library();

// Whether an earlier yaz_library() call has loaded it.
bool yaz_library_loaded();

}  // namespace vellumin
