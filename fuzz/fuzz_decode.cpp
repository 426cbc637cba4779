// Fuzz target for the display decoding: the input is one record text, decoded
// under every conversion. A replacement must be U+FFFD, a decoded text is never
// more than a few characters a byte, and no conversion may read outside the
// text (the sanitizers watch that; libyaz itself is not instrumented, which is
// why the decoder keeps it away from the inputs known to go wrong inside it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "text/convert.h"

namespace {

using namespace vellumin;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    __builtin_trap();
}

// The most characters one byte can give: a mark shown on a dotted circle, or
// a precomposed character that stands for itself.
constexpr std::size_t MOST_PER_BYTE = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DecodedText decoded;
    for (ViewerCharset charset : VIEWER_ORDER) {
        decode_for_display(text, charset, decoded);
        if (decoded.size() > MOST_PER_BYTE * size + 1) broken("a decoded text stays near its length");
        for (const DecodedChar& c : decoded) {
            if (c.ill_formed && c.code_point != REPLACEMENT_CHARACTER) broken("a replacement is U+FFFD");
            if (c.code_point > 0x10FFFF) broken("a decoded character is a Unicode scalar");
        }
    }
    return 0;
}
