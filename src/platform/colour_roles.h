// The colour roles: what each part of the screen is drawn in, named by what it
// is, in one table. Cells keep the PC's attribute byte (background * 16 + text
// colour); nothing outside this table spells one. A terminal without colours
// shows a role as reverse video and bold (monochrome_look).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text_screen.h"

namespace vellumin {

enum class ColourRole {
    Plain,            // the terminal's own look: the screen handed back, the numbers of the key bar
    Backdrop,         // the cleared screen below the frame
    Title,            // the title row and the counter
    Notice,           // a notice on the title row until the next key
    Damaged,          // what is wrong with a damaged record, on the title row
    DamagedKeyLabel,  // F4's label while a damaged record is shown
    KeyBar,           // the key numbers of the bottom row
    KeyBarLabel,      // the key labels of the bottom row
    WorkArea,         // the views
    IllFormed,        // a stand-in for bytes the conversion could not read
    Match,            // a match of the search text in the Fields view
    Dialog,           // a window and its text
    DialogHighlight,  // the choice under the bar, an entry field
    Alert,            // the message box and the overwrite question
    Button,           // a button: the message box's Ok, the overwrite answer chosen
    Shadow,           // the shadow a window casts
    DialogFault,      // the faulty entry of the record Details window
    ByteMark,         // the byte marked in the raw view
    Name,             // the schema's names in the Fields view: labels, subfield names, meanings
    Warned,           // the count of a record's rule warnings, on the title row
    WarningMark,      // the mark of a Fields view line a rule warning concerns
    Code,             // the line layout's tags, indicators and subfield codes
};

struct RoleColours {
    ColourRole role;
    std::uint8_t text;        // 0..15
    std::uint8_t background;  // 0..7
};

inline constexpr std::uint8_t YELLOW = 14;

// Index = role.
inline constexpr std::array<RoleColours, 22> COLOUR_ROLES = {{
    {ColourRole::Plain, LIGHT_GREY, BLACK},
    {ColourRole::Backdrop, LIGHT_GREY, BLUE},
    {ColourRole::Title, BLACK, CYAN},
    {ColourRole::Notice, BLACK, CYAN},
    {ColourRole::Damaged, RED, CYAN},
    {ColourRole::DamagedKeyLabel, BLUE, CYAN},
    {ColourRole::KeyBar, LIGHT_GREY, BLACK},
    {ColourRole::KeyBarLabel, BLACK, CYAN},
    {ColourRole::WorkArea, LIGHT_CYAN, BLUE},
    {ColourRole::IllFormed, YELLOW, BLUE},
    {ColourRole::Match, BLACK, CYAN},
    {ColourRole::Dialog, BLACK, LIGHT_GREY},
    {ColourRole::DialogHighlight, BLACK, CYAN},
    {ColourRole::Alert, BRIGHT_WHITE, RED},
    {ColourRole::Button, BLACK, LIGHT_GREY},
    {ColourRole::Shadow, LIGHT_GREY, BLACK},
    {ColourRole::DialogFault, RED, LIGHT_GREY},
    {ColourRole::ByteMark, BRIGHT_WHITE, RED},
    {ColourRole::Name, LIGHT_GREY, BLUE},
    {ColourRole::Warned, BLUE, CYAN},
    {ColourRole::WarningMark, BRIGHT_WHITE, RED},
    {ColourRole::Code, BRIGHT_WHITE, BLUE},
}};

constexpr const RoleColours& role_colours(ColourRole role) {
    return COLOUR_ROLES[static_cast<std::size_t>(role)];
}
constexpr std::uint8_t role_attribute(ColourRole role) {
    return static_cast<std::uint8_t>(role_colours(role).background * 16 + role_colours(role).text);
}

// Text output from here on in the role's colours.
inline void set_colours(TextScreen& screen, ColourRole role) {
    set_text_colour(screen, role_colours(role).text);
    set_background(screen, role_colours(role).background);
}

// How an attribute byte shows on a terminal without colours: a light
// background (anything but black and blue) in reverse video, a bright text
// colour in bold.
struct MonochromeLook {
    bool reverse;
    bool bold;
    bool operator==(const MonochromeLook&) const = default;
};
constexpr MonochromeLook monochrome_look(std::uint8_t attribute) {
    constexpr std::uint8_t BACKGROUND_MASK = 0x07;  // bit 7 above it is the blink bit
    constexpr std::uint8_t BRIGHT_BIT = 0x08;
    const int background = (attribute >> 4) & BACKGROUND_MASK;
    return {background != BLACK && background != BLUE, (attribute & BRIGHT_BIT) != 0};
}
constexpr MonochromeLook monochrome_look(ColourRole role) { return monochrome_look(role_attribute(role)); }

}  // namespace vellumin
