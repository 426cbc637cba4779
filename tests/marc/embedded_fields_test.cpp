// The fields a UNIMARC linking field embeds after $1, read apart: data
// fields with indicators and subfields, control fields with their data, and
// texts cut short.
#include <gtest/gtest.h>

#include <string>

#include "marc/embedded_fields.h"

namespace vellumin {
namespace {

// Each field as "tag|indicators|data" followed by " $code text" per subfield.
std::string describe(const std::vector<EmbeddedField>& fields) {
    std::string out;
    for (const EmbeddedField& field : fields) {
        if (!out.empty()) out += " / ";
        out += std::string(field.tag) + "|" + std::string(field.indicators) + "|" + std::string(field.data);
        for (const EmbeddedSubfield& subfield : field.subfields) {
            out += " $" + std::string(1, static_cast<char>(subfield.code)) + std::string(subfield.text);
        }
    }
    return out;
}

TEST(EmbeddedFields, SplitAtEachSubfieldOne) {
    struct Case {
        const char* name;
        std::string text;  // the $1 subfield's text as the parse leaves it
        std::string expected;
    };
    const Case cases[] = {
        {"a data field", "2001 \x1f" "aTitle\x1f" "fby A.", "200|1 | $aTitle $fby A."},
        {"a control field", "001RU\\NLR\\7", "001||RU\\NLR\\7"},
        {"several", "001x\x1f" "12001 \x1f" "aT\x1f" "1700 1\x1f" "aName",
         "001||x / 200|1 | $aT / 700| 1| $aName"},
        {"a delimiter with nothing after it", "2001 \x1f" "aT\x1f", "200|1 | $aT"},
        {"text between the indicators and the first subfield", "2001 x\x1f" "aT", "200|1 |x $aT"},
        {"indicators cut short", "2001", "200|1|"},
        {"tag cut short", "20", "20||"},
        {"empty", "", "||"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describe(split_embedded_fields(row.text, 0x1F)), row.expected);
    }
}

TEST(EmbeddedFields, OnlyUnimarcLinkingFieldsEmbed) {
    EXPECT_TRUE(has_embedded_fields(MarcFormat::Unimarc));
    EXPECT_TRUE(has_embedded_fields(MarcFormat::Rusmarc));
    EXPECT_FALSE(has_embedded_fields(MarcFormat::Usmarc));
    EXPECT_TRUE(is_linking_tag("461"));
    EXPECT_FALSE(is_linking_tag("245"));
    EXPECT_FALSE(is_linking_tag("46"));
}

}  // namespace
}  // namespace vellumin
