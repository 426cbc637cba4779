// What a screen character looks like on a terminal whose encoding cannot show
// it: the line-drawing piece that stands in for a frame, block or arrow glyph,
// and the locale tests. Pure data and lookups; nothing here touches a terminal.
#include "platform/terminal/glyphs.h"

#include <cstring>
#include <strings.h>

namespace vellumin {

namespace {

struct LineArtRow {
    char32_t glyph;
    LineArt piece;
};

// Double and mixed lines become the single-line piece of the same shape.
constexpr LineArtRow LINE_ART_ROWS[] = {
    {0x2502, LineArt::Vertical},   {0x2551, LineArt::Vertical},
    {0x2500, LineArt::Horizontal}, {0x2550, LineArt::Horizontal},
    {0x250C, LineArt::UpperLeft},  {0x2554, LineArt::UpperLeft},  {0x2552, LineArt::UpperLeft},
    {0x2553, LineArt::UpperLeft},
    {0x2510, LineArt::UpperRight}, {0x2557, LineArt::UpperRight}, {0x2555, LineArt::UpperRight},
    {0x2556, LineArt::UpperRight},
    {0x2514, LineArt::LowerLeft},  {0x255A, LineArt::LowerLeft},  {0x2558, LineArt::LowerLeft},
    {0x2559, LineArt::LowerLeft},
    {0x2518, LineArt::LowerRight}, {0x255D, LineArt::LowerRight}, {0x255B, LineArt::LowerRight},
    {0x255C, LineArt::LowerRight},
    {0x251C, LineArt::TeeRight},   {0x2560, LineArt::TeeRight},   {0x255E, LineArt::TeeRight},
    {0x255F, LineArt::TeeRight},
    {0x2524, LineArt::TeeLeft},    {0x2563, LineArt::TeeLeft},    {0x2561, LineArt::TeeLeft},
    {0x2562, LineArt::TeeLeft},
    {0x252C, LineArt::TeeDown},    {0x2566, LineArt::TeeDown},    {0x2564, LineArt::TeeDown},
    {0x2565, LineArt::TeeDown},
    {0x2534, LineArt::TeeUp},      {0x2569, LineArt::TeeUp},      {0x2567, LineArt::TeeUp},
    {0x2568, LineArt::TeeUp},
    {0x253C, LineArt::Cross},      {0x256C, LineArt::Cross},      {0x256A, LineArt::Cross},
    {0x256B, LineArt::Cross},
    {0x2588, LineArt::Block},      {0x2584, LineArt::Block},      {0x258C, LineArt::Block},
    {0x2590, LineArt::Block},      {0x2580, LineArt::Block},      {0x25A0, LineArt::Block},
    {0x2591, LineArt::Shade},      {0x2592, LineArt::Shade},      {0x2593, LineArt::Shade},
    {0x2022, LineArt::Bullet},     {0x2219, LineArt::Bullet},     {0x00B7, LineArt::Bullet},
    {0x00B0, LineArt::Degree},
    {0x2191, LineArt::ArrowUp},    {0x25B2, LineArt::ArrowUp},
    {0x2193, LineArt::ArrowDown},  {0x25BC, LineArt::ArrowDown},
    {0x2190, LineArt::ArrowLeft},  {0x25C4, LineArt::ArrowLeft},
    {0x2192, LineArt::ArrowRight}, {0x25BA, LineArt::ArrowRight},
    {0x2666, LineArt::Diamond},
};

constexpr char32_t FIRST_FRAME_GLYPH = 0x2500;  // box drawing, then block elements
constexpr char32_t LAST_FRAME_GLYPH = 0x259F;

}  // namespace

LineArt line_art_for(char32_t c) {
    for (const LineArtRow& row : LINE_ART_ROWS) {
        if (row.glyph == c) return row.piece;
    }
    return LineArt::None;
}

bool is_frame_glyph(char32_t c) { return c >= FIRST_FRAME_GLYPH && c <= LAST_FRAME_GLYPH; }

bool is_plain_c_locale(const char* name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

bool is_utf8_codeset(const char* codeset) {
    return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

}  // namespace vellumin
