// The flavour of a record from its fields: each rule on small records of our
// own, a given flavour over all of them, the option names, and the decision
// for every sound record of every corpus file against the flavour the
// corpus MANIFEST gives it, with the few files where the records say
// otherwise named beside their evidence.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "marc/flavour.h"
#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

// Checks how decide_flavour picks a MARC flavour from a record's bytes: on records built in
// memory, on damaged images and on the files of a corpus. The small records go through iso2709
// with a chosen entry map, so a row fixes both the fields and the leader that compete for the
// decision. For the corpus, decide_file walks a file record by record, passes over those that fail
// check_record and counts the decisions by flavour. The counts are then held against the file's
// MANIFEST row, or against DISAGREEMENTS when the file is named there.
const std::string MARC21_008 = "850101s1985    xxu           000 0 eng d";  // 40 characters
// The language of cataloguing stands at offsets 22 to 24, here "fre". The blanks inside the text
// hold the later positions in place, so removing one would move the language.
const std::string CODED_100 = "19961119d1996    y  y0frey50      ba";       // 100 $a, French cataloguing
const std::string RUSSIAN_100 = "19980708d1997    u  y0rusy0102    ca";     // catalogued in Russian

TEST(Flavour, EachRuleOnASmallRecord) {
    // A miscounted constant would turn the rows that need a 40-character 008 into short-008 rows,
    // so the length is settled before they run.
    ASSERT_EQ(MARC21_008.size(), 40u);
    struct Row {
        const char* name;
        std::string entry_map;
        std::vector<Field> fields;
        FlavourDecision expected;
    };
    // Most rows set two signs against each other to pin their precedence: a 245 beats a coded 100
    // with a 200, and coded data beats a 4500 entry map. The entry map also splits the Russian
    // case, where the same 100 $a gives RUSMARC under "450 " but UNIMARC under "45  ". A 100 $a of
    // 13 characters ends before offset 22, so it still counts as coded data but names no language.
    const Row rows[] = {
        {"a 245 is MARC 21 whatever the leader says", "450 ",
         {control_field("001", "1"), data_field("245", "10", {{'a', "Title"}})},
         {MarcFormat::Usmarc, FlavourReason::TitleField}},
        {"a 245 wins over 100 and 200", "45  ",
         {data_field("100", "  ", {{'a', CODED_100}}), data_field("200", "1 ", {{'a', "T"}}),
          data_field("245", "10", {{'a', "T"}})},
         {MarcFormat::Usmarc, FlavourReason::TitleField}},
        {"200 and a coded 100 $a are UNIMARC under a 4500 leader", "4500",
         {control_field("001", "IT"), data_field("100", "  ", {{'a', CODED_100}}), data_field("200", "1 ", {{'a', "T"}})},
         {MarcFormat::Unimarc, FlavourReason::CodedData}},
        {"catalogued in Russian is RUSMARC", "450 ",
         {data_field("100", "  ", {{'a', RUSSIAN_100}}), data_field("200", "1 ", {{'a', "T"}})},
         {MarcFormat::Rusmarc, FlavourReason::CodedRussian}},
        {"catalogued in Russian under 45 and two blanks is UNIMARC", "45  ",
         {data_field("100", "  ", {{'a', RUSSIAN_100}}), data_field("200", "1 ", {{'a', "T"}})},
         {MarcFormat::Unimarc, FlavourReason::CodedData}},
        {"the language of cataloguing in capitals", "450 ",
         {data_field("100", "  ", {{'a', "19980708d1997    u  y0RUSy0102    ca"}}), data_field("200", "1 ", {{'a', "T"}})},
         {MarcFormat::Rusmarc, FlavourReason::CodedRussian}},
        {"a MARC 21 name in 100 is no coded data", "450 ",
         {data_field("100", "1 ", {{'a', "Austen, Jane."}}), data_field("200", "  ", {{'a', "local"}}),
          control_field("008", MARC21_008)},
         {MarcFormat::Usmarc, FlavourReason::FixedField}},
        {"a 100 too short for the language is UNIMARC", "450 ",
         {data_field("100", "  ", {{'a', "19961119d1996"}}), data_field("200", "1 ", {{'a', "T"}})},
         {MarcFormat::Unimarc, FlavourReason::CodedData}},
        {"an authority's 40-character 008 is MARC 21", "4500",
         {control_field("008", MARC21_008), data_field("100", "1 ", {{'a', "Oakhurst, Mirelle"}})},
         {MarcFormat::Usmarc, FlavourReason::FixedField}},
        {"a short 008 says nothing", "4500",
         {control_field("008", "eng"), data_field("100", "  ", {{'a', CODED_100}}), data_field("200", "1 ", {{'a', "T"}})},
         {MarcFormat::Unimarc, FlavourReason::CodedData}},
        {"nothing else: a 450 leader is UNIMARC", "450 ", {control_field("001", "1")},
         {MarcFormat::Unimarc, FlavourReason::EntryMap}},
        {"nothing else: 45 and two blanks is UNIMARC", "45  ", {control_field("001", "1")},
         {MarcFormat::Unimarc, FlavourReason::EntryMap}},
        {"nothing else: 4500 is MARC 21", "4500", {control_field("001", "1")},
         {MarcFormat::Usmarc, FlavourReason::EntryMap}},
        {"nothing else: another map is MARC 21", "45x0", {control_field("001", "1")},
         {MarcFormat::Usmarc, FlavourReason::EntryMap}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string image = iso2709(test_leader(row.entry_map), row.fields);
        EXPECT_EQ(decide_flavour(image), row.expected);
        // Given, every record is read in the flavour given.
        for (MarcFormat given : {MarcFormat::Usmarc, MarcFormat::Unimarc, MarcFormat::Rusmarc}) {
            // A given flavour overrides even a 245: the first row with Unimarc given must answer
            // Unimarc, with the reason Given.
            EXPECT_EQ(decide_flavour(image, given), (FlavourDecision{given, FlavourReason::Given}));
        }
    }
}

TEST(Flavour, ADamagedImageDecidesFromWhatItCanRead) {
    // With no leader and no fields the decision still has to return something, and it ends at MARC
    // 21 by the entry map.
    EXPECT_EQ(decide_flavour(""), (FlavourDecision{MarcFormat::Usmarc, FlavourReason::EntryMap}));
    // These are 24 characters, a leader alone, although it claims 50 bytes and its base address
    // "000xx" is no number. The entry map at offsets 20 to 23 can still be read and decides.
    EXPECT_EQ(decide_flavour("00050nam  22000xx   450 "), (FlavourDecision{MarcFormat::Unimarc, FlavourReason::EntryMap}));
    // A directory entry whose field starts past the image's end is passed by.
    std::string image = iso2709(test_leader("450 "), {data_field("245", "10", {{'a', "T"}})});
    // A directory entry is a 3-character tag, a 4-digit length and a 5-digit start, so the first
    // entry's start lies 7 bytes after the leader.
    image.replace(LEADER_LENGTH + 7, 5, "99999");
    EXPECT_EQ(decide_flavour(image).reason, FlavourReason::TitleField);  // the tag is in the directory
}

TEST(Flavour, OptionNamesInAnyCase) {
    EXPECT_EQ(flavour_of_option("marc21"), MarcFormat::Usmarc);
    EXPECT_EQ(flavour_of_option("UNIMARC"), MarcFormat::Unimarc);
    EXPECT_EQ(flavour_of_option("RusMarc"), MarcFormat::Rusmarc);
    // The option is called marc21; the enumerator's own name is not accepted for it.
    EXPECT_EQ(flavour_of_option("usmarc"), std::nullopt);
    EXPECT_EQ(flavour_of_option(""), std::nullopt);
    for (MarcFormat format : {MarcFormat::Usmarc, MarcFormat::Unimarc, MarcFormat::Rusmarc}) {
        // The two functions must stay inverse: a name changed in one alone fails here.
        EXPECT_EQ(flavour_of_option(flavour_option_name(format)), format);
    }
}

// Binary mode keeps line ends and control bytes as they are in the file. A file that cannot be
// opened gives an empty string rather than an error.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Decisions over the sound records of the file at path, by flavour.
std::map<MarcFormat, int> decide_file(const std::string& path) {
    std::map<MarcFormat, int> decided;
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) {
        ADD_FAILURE() << "cannot open " << path;
        return decided;
    }
    // The format given here does not sway the result, because decide_flavour is handed the raw
    // bytes and not this record.
    auto record = record_new(MarcFormat::Usmarc);
    if (!skip_blanks(*record, in)) return decided;
    for (;;) {
        const std::int64_t offset = in.tell();
        record_clear(*record);
        read_record(*record, in);
        // The stream goes back to the record's start so that skip_record, and not the place where
        // read_record stopped, settles where the next record begins.
        in.seek(offset, ByteStream::Whence::Start);
        // The answer is kept until the end of the round, because the last record must still be
        // counted before the loop is left.
        const bool last = !skip_record(*record, in);
        if (record->raw && check_record(*record) == CheckResult::Ok) {
            ++decided[decide_flavour(std::string_view(reinterpret_cast<const char*>(record->raw.get()),
                                                      record->raw_size))
                          .format];
        }
        if (last) break;
    }
    return decided;
}

// Files whose records the decision puts elsewhere than their MANIFEST row,
// with what their records hold.
struct Disagreement {
    const char* path;
    // The whole map is compared, so a changed count fails and so does a flavour that is not
    // listed.
    std::map<MarcFormat, int> decided;
    const char* evidence;
};
// The counts fit together: 366 less the 16 damaged records gives the 350 of the second file.
const Disagreement DISAGREEMENTS[] = {
    {"marc4j/pride-and-prejudice-fixed.mrc", {{MarcFormat::Usmarc, 366}, {MarcFormat::Unimarc, 17}},
     "17 Swedish and Chinese UNIMARC records (100 $a 19001124d1981..., 101, 102, 105, 200, 210, 215, no 245) "
     "among MARC 21 ones"},
    {"marc4j/pride-and-prejudice-with-many-errors.mrc", {{MarcFormat::Usmarc, 350}, {MarcFormat::Unimarc, 17}},
     "the same records as pride-and-prejudice-fixed.mrc, 16 of the MARC 21 ones damaged"},
};

TEST(Flavour, EveryCorpusFileWhereItsManifestRowSays) {
    const std::string corpus = VELLUMIN_CORPUS_DIR;
    struct stat info {};
    // Without the corpus the test is skipped and not failed, so the suite can run where the files
    // are absent.
    if (::stat((corpus + "/MANIFEST.tsv").c_str(), &info) != 0) {
        GTEST_SKIP() << "corpus not found at " << corpus << " (MANIFEST.tsv missing)";
    }
    // MANIFEST flavours that name no flavour of ours ("other (MAB2)", "unknown")
    // read as MARC 21, as the names and rules of a file of no known flavour do.
    const std::map<std::string, MarcFormat> FLAVOUR_OF_ROW = {
        {"USMARC", MarcFormat::Usmarc}, {"UNIMARC", MarcFormat::Unimarc}, {"RUSMARC", MarcFormat::Rusmarc},
        {"other", MarcFormat::Usmarc},  {"unknown", MarcFormat::Usmarc},
    };
    std::istringstream lines(read_bytes(corpus + "/MANIFEST.tsv"));
    std::string line;
    std::getline(lines, line);  // column names
    int files = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        // A short line is passed by without a message, but it is not counted either, so the total
        // at the end shows it.
        if (cells.size() < 6) continue;
        const std::string& path = cells[0];
        SCOPED_TRACE(path + " (" + cells[5] + ")");
        // "other (MAB2)" gives "other". With no blank in the cell, find returns npos and substr
        // takes the whole cell.
        const std::string first_word = cells[5].substr(0, cells[5].find(' '));
        // Must come before the at() below, which would throw on a word the table does not hold.
        ASSERT_TRUE(FLAVOUR_OF_ROW.count(first_word)) << cells[5];
        const std::map<MarcFormat, int> decided = decide_file(corpus + "/" + path);
        const Disagreement* disagreement = nullptr;
        for (const Disagreement& known : DISAGREEMENTS) {
            if (path == known.path) disagreement = &known;
        }
        if (disagreement != nullptr) {
            EXPECT_EQ(decided, disagreement->decided) << disagreement->evidence;
        } else {
            const MarcFormat expected = FLAVOUR_OF_ROW.at(first_word);
            // Only flavours that occurred are in the map, so a file without a sound record passes
            // here with nothing compared.
            for (const auto& [format, count] : decided) {
                EXPECT_EQ(format, expected) << count << " records";
            }
        }
        ++files;
    }
    // Guards against a manifest cut short or rows passed by, which would otherwise leave the test
    // green with less checked. It has to follow the manifest when files are added.
    EXPECT_EQ(files, 353);
}

}  // namespace
}  // namespace vellumin
