// The colour roles: the table is indexed by role, and on a terminal without
// colours each role keeps its weight as reverse video and bold: the bands and
// windows stand out from the blue work area, and a bright text stays bold.
#include "platform/colour_roles.h"

#include <gtest/gtest.h>

namespace vellumin {
namespace {

TEST(ColourRoles, TheTableIsIndexedByRole) {
    for (std::size_t i = 0; i < COLOUR_ROLES.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(COLOUR_ROLES[i].role), i);
    }
}

TEST(ColourRoles, EachHasItsMonochromeLook) {
    struct Row {
        ColourRole role;
        const char* name;
        MonochromeLook look;
    };
    const Row rows[] = {
        {ColourRole::Plain, "plain", {false, false}},
        {ColourRole::Backdrop, "backdrop", {false, false}},
        {ColourRole::WorkArea, "work area", {false, true}},
        {ColourRole::IllFormed, "ill-formed", {false, true}},
        {ColourRole::Title, "title", {true, false}},
        {ColourRole::Notice, "notice", {true, false}},
        {ColourRole::Damaged, "damaged", {true, false}},
        {ColourRole::KeyBar, "key bar", {false, false}},
        {ColourRole::KeyBarLabel, "key bar label", {true, false}},
        {ColourRole::Match, "match", {true, false}},
        {ColourRole::Dialog, "dialog", {true, false}},
        {ColourRole::DialogHighlight, "dialog highlight", {true, false}},
        {ColourRole::Alert, "alert", {true, true}},
        {ColourRole::Button, "button", {true, false}},
        {ColourRole::Shadow, "shadow", {false, false}},
        {ColourRole::DialogFault, "dialog fault", {true, false}},
        {ColourRole::ByteMark, "byte mark", {true, true}},
        // Names are plain beside the bold texts on a terminal without colours.
        {ColourRole::Name, "name", {false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(monochrome_look(row.role), row.look);
    }
}

}  // namespace
}  // namespace vellumin
