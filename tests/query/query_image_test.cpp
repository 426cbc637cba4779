// The query read from a record's image against the query read from its parsed
// list: every query form, over records built for the oddities of the parse
// (zero bytes, blank and zero subfield codes, lone delimiters, a field named
// ldr, entries sharing a field, $1 of a linking field), the samples in data/
// and, when present, corpus files, under several conversions. Both readings
// must give the same answer for every record; the image's may only decline
// (Unread) a record its list could lose nodes of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "marc/marc.h"
#include "query/query.h"
#include "support/record_builder.h"
#include "text/convert.h"

namespace vellumin {
namespace {

using test::control_field;
using test::data_field;
using test::iso2709;
using test::test_leader;

using test::u32;

// Every form of the query tests and the --find tests, and forms aimed at what
// the image reading does on its own: leader and ldr fields, heads, indicators,
// codes, positions, texts that are not ASCII.
const char* const QUERIES[] = {
    "245$a:needlework", "245$a:NEEDLEWORK", "245$c:needlework", "245$ab:guide", "245:smith",
    "245:\"basics / a guide\"", "245$a:\"needlework basics\"", "001=ocm00123456", "001=ocm0012345",
    "001=OCM00123456", "LDR/06=a", "LDR/06=e", "ldr/05-07=nam", "008/35-37=rus", "008/35-37=eng", "008/60",
    "008/38", "008$a", "245$a~Needle(work|point)", "245$a~^needle", "(245$a~Needle(work|point)) and 001", "650",
    "856", "not 856", "not 245", "245^1=1", "245^2=0", "245^2=4", "650^2=4", "650^1=\" \"", "001^1", "6..$a:society",
    "7..", "245$a:needlework and 008/35-37=rus", "245$a:needlework and 856", "856 or 001=ocm00123456", "856 OR 650",
    "not (856 or 650)", "650 or 856 and 999", "(650 or 856) and 999", "650$a:maoisme", "651$a:\"cafe\xCC\x81\"",
    "651$a:caf\xC3\xA9", "650$a::maoisme", "650$a::MAO\xC3\x8FSME", "650$a==mao\xC3\xAFsme", "650$a==maoisme",
    "245$a~[Nn]eedle(work|point)", "(245$a:needle and not 856) or 008/35-37=rus", "245$a:quilting", "001=OCM005",
    "245$a=пушкин", "245$a:пушкин", "245:ü", "245$a~(?i)é", "LDR", "LDR/09", "LDR/09=a", "LDR/23", "LDR/24",
    "LDR/00-04~^0", "001", "001/0", "001/3-5=012", "001~00$", "00.", "..5", "2..:a", "2..=a", "1..$a", "245$a",
    "245$1", "245^1", "245^2", "245^2=\" \"", "245$a=\"\"", "245$a:\"\"", "245:\"\"", "245=\"  \"", "245/0-1",
    "245/1=0", "245$a/0=n", "4..$1:200", "461$1", "461$1~200", "461:titre", "100$a/26-27=50", "999", "not 999",
    "not not 245", "999$a:x or not 650$a:x", "020$a:978", "035$a:ocm", "650$v:x", "500:-", "5..:\".\"",
    "245$a:a and 245$a:e and 245$a:i", "245$a~\\d", "245$a~\\p{Lu}", "245$a~^.{0,3}$", "008/07-10~^1[0-9]{3}",
    // Blanks written as signs, one field at a time, character positions.
    "650^1=#", "650^1=\\", "650^1=_", "245^2=#", "008/11-14=####", "LDR/08=_", "LDR/17=\\", "500^1=\" \"",
    "500^2=#", "501^1", "008^1", "001^1=#", "650{^2=4 and $a:maoisme}", "650{^2=0 and $a:maoisme}",
    "650{^2=4}{$a:maoisme}", "650{not $a:embroidery}", "650{$a:x or ^2=0}", "65.{$a:society and ^2=0}",
    "245{$a/0-3=need and $c:smith}", "001 and not 650{^2=4 and $a:embroidery}", "245{$a~^Needle}", "245{^1=1}",
    "245{$c:ann and ^1=1}", "461{$1:200 and $v:vol}", "245{/0=n}", "5..{^1=#}", "245$a/0=\xD0\x91",
    "245$a/1-3=\xD0\xB5\xD0\xBB\xD1\x8B", "245$a/9", "245$a/10", "246$a/1=\xE6\xA8\x93", "246$a/3",
    "001/0-1=\xD0\x91", "001/0=\xD0\x91", "245$a/3==\xC3\xA9", "245$a/0-2=caf", "650$a/3=i", "245$a/4-7",
};

struct Reading {
    const char* name;
    ViewerCharset charset;
};
const Reading READINGS[] = {
    {"Unicode", ViewerCharset::Unicode}, {"MARC-8", ViewerCharset::Marc8}, {"Dos", ViewerCharset::Dos},
    {"Latin-1", ViewerCharset::Latin1},  {"Win1251", ViewerCharset::Win1251}, {"Utf8", ViewerCharset::Utf8},
    {"Auto", ViewerCharset::Auto},
};

struct Compiled {
    std::string text;
    Query query;
};

std::string answer_name(QueryMatch answer) {
    return answer == QueryMatch::Yes ? "yes" : answer == QueryMatch::No ? "no" : "too costly";
}
std::string answer_name(ImageMatch answer) {
    return answer == ImageMatch::Yes ? "yes" : answer == ImageMatch::No ? "no" : answer == ImageMatch::Unread ? "unread" : "too costly";
}

std::vector<Compiled> compiled_queries() {
    std::vector<Compiled> out;
    for (const char* text : QUERIES) {
        Query query = parse_query(u32(text));
        EXPECT_EQ(query.kind, Query::Kind::Expression) << text << ": " << query_error_text(query.error);
        out.push_back({text, std::move(query)});
    }
    return out;
}

// The records of a file's bytes as the finders cut them, the sound ones only.
std::vector<std::string> sound_images(const std::string& bytes, const MarcRecord& separators) {
    std::vector<std::string> images;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
        const std::int32_t length = image_length(p, static_cast<std::int64_t>(bytes.size() - at));
        if (length == 0) {
            ++at;
            continue;
        }
        if (check_image(separators, p, length).result == CheckResult::Ok) {
            images.emplace_back(bytes.substr(at, static_cast<std::size_t>(length)));
        }
        at += static_cast<std::size_t>(length);
    }
    return images;
}

// Runs every query over every image both ways; counts the images read
// straight and the matches, so that a run that compared nothing shows.
struct Tally {
    int compared = 0;
    int matched = 0;
    int unread = 0;
};

void compare_readings(const std::vector<std::string>& images, MarcFormat format, const std::string& where,
                      Tally& tally) {
    static const std::vector<Compiled> queries = compiled_queries();
    std::unique_ptr<MarcRecord> separators = record_new(format);
    std::unique_ptr<MarcRecord> parsed = record_new(format);
    auto scratch = make_query_scratch();
    for (std::size_t n = 0; n < images.size(); ++n) {
        const std::string& image = images[n];
        record_clear(*parsed);
        test::load_raw(*parsed, image);
        parse_record(*parsed);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
        for (const Reading& reading : READINGS) {
            const ViewerCharset in_force =
                reading.charset == ViewerCharset::Auto ? decide_auto_charset(*parsed) : reading.charset;
            const QueryDecoder decode = [in_force](std::string_view text, DecodedText& out) {
                decode_for_display(text, in_force, out);
            };
            const bool ascii_as_is = printable_ascii_shows_as_is(in_force);
            for (const Compiled& q : queries) {
                const QueryMatch listed = query_matches(q.query, *parsed, decode, *scratch);
                const ImageMatch read = query_matches_image(q.query, *separators, bytes, image.size(), decode,
                                                            *scratch, ascii_as_is);
                if (read == ImageMatch::Unread) {
                    ++tally.unread;
                    continue;
                }
                ++tally.compared;
                tally.matched += listed == QueryMatch::Yes ? 1 : 0;
                if (answer_name(read) != answer_name(listed)) {
                    ADD_FAILURE() << where << ", record " << n + 1 << ", " << reading.name << ": \"" << q.text
                                  << "\" gives " << answer_name(listed) << " on the list, " << answer_name(read)
                                  << " on the image";
                }
            }
        }
    }
}

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A field's content with its parts given as raw bytes.
test::Field raw_field(const std::string& tag, const std::string& content) { return {tag, content}; }

TEST(QueryImage, AgreesWithTheListOnRecordsBuiltForTheParsesOddities) {
    const std::string sd(1, test::SD);
    const std::string leader = test_leader();
    std::vector<std::string> images = {
        iso2709(leader, {control_field("001", "ocm00123456"),
                         control_field("008", "850101s1985    nyu           000 0 rus d"),
                         data_field("245", "10", {{'a', "Needlework basics /"}, {'b', "a guide"}, {'c', "by Ann Smith."}}),
                         data_field("650", " 0", {{'a', "Embroidery."}}), data_field("650", " 4", {{'a', "Mao\xC3\xAFsme"}}),
                         data_field("651", " 0", {{'a', "Cafe\xCC\x81 society"}})}),
        // Zero bytes end a text; a field that starts with a delimiter has blank indicators.
        iso2709(leader, {control_field("001", std::string("ocm\0" "00123456", 12)),
                         raw_field("245", sd + "aNeedlework" + sd + "c" + std::string("Ann\0Smith", 9)),
                         raw_field("650", std::string("\0" "4", 2) + sd + "aX")}),
        // A blank code is a subfield's, a zero code opens a field of its own; a
        // lone delimiter ends a field.
        iso2709(leader, {raw_field("245", "10" + sd + "aNeedlework" + sd + " 04" + sd + "cAnn"),
                         raw_field("650", " 0" + sd + std::string(1, '\0') + sd + "aMaoisme"),
                         raw_field("500", "A note" + sd), raw_field("501", sd), raw_field("502", "")}),
        // A field named ldr, and the leader's position 9.
        iso2709(test_leader().replace(9, 1, "a"),
                {raw_field("ldr", "xxxxxxnam" + sd + "aInside"), control_field("001", "ocm00123456"),
                 data_field("245", "00", {{'a', "caf\xC3\xA9 \xC3\xBC" "ber"}})}),
        // MARC-8 escapes and combining marks, CP1251 bytes.
        iso2709(leader, {data_field("245", "10", {{'a', "\x1b(NPushkin \xaa\xa1\x1b(B"}, {'b', "\xe2" "ecole"}}),
                         data_field("650", " 4", {{'a', "\xef\xf3\xf8\xea\xe8\xed"}})}),
        // A linking field with $1, read as one piece in UNIMARC.
        iso2709(test_leader("45  "), {raw_field("461", " 1" + sd + "1200  " + sd + "aTitre" + sd + "vvol"),
                                      data_field("100", "  ", {{'a', std::string(26, '0') + "50"}})}),
    };
    // UTF-8 Cyrillic and CJK in data fields and a control field; a data field
    // without subfields beside a control field holding a delimiter.
    images.push_back(iso2709(leader, {control_field("001", "\xD0\x91" "12"), raw_field("008", "12" + sd + "ax"),
                                      data_field("245", "10", {{'a', "\xD0\x91\xD0\xB5\xD0\xBB\xD1\x8B\xD0\xB5 "
                                                                     "\xD0\xBD\xD0\xBE\xD1\x87\xD0\xB8"}}),
                                      data_field("246", "1 ", {{'a', "\xE7\xB4\x85\xE6\xA8\x93\xE5\xA4\xA2"}}),
                                      raw_field("500", "  "), raw_field("501", " 1A note")}));
    // Two entries sharing one field: the image reading takes each on its own, as the parse does.
    std::string shared = iso2709(leader, {data_field("245", "10", {{'a', "Needle"}}), data_field("650", " 0", {{'a', "Quilts"}})});
    shared.replace(test::entry_offset(1) + 7, 5, std::string(shared, test::entry_offset(0) + 7, 5));
    images.push_back(shared);

    Tally tally;
    for (const MarcFormat format : {MarcFormat::Usmarc, MarcFormat::Unimarc}) {
        std::unique_ptr<MarcRecord> separators = record_new(format);
        for (const std::string& image : images) {
            ASSERT_EQ(check_image(*separators, reinterpret_cast<const std::uint8_t*>(image.data()),
                                  static_cast<std::int64_t>(image.size()))
                          .result,
                      CheckResult::Ok);
        }
        compare_readings(images, format, format == MarcFormat::Usmarc ? "built, USMARC" : "built, UNIMARC", tally);
    }
    EXPECT_EQ(tally.unread, 0);
    EXPECT_GT(tally.matched, 100);
}

// Under Auto a text of printable ASCII is compared as it stands before the
// record's pick is made: every conversion the pick can give must show it so.
TEST(QueryImage, EveryConversionAutoPicksShowsPrintableAsciiAsItself) {
    for (const Reading& reading : READINGS) {
        SCOPED_TRACE(reading.name);
        if (reading.charset == ViewerCharset::Auto || reading.charset == ViewerCharset::Utf8) continue;
        EXPECT_TRUE(printable_ascii_shows_as_is(reading.charset));
    }
    EXPECT_TRUE(printable_ascii_shows_as_is(ViewerCharset::Iso5426));
    EXPECT_TRUE(printable_ascii_shows_as_is(ViewerCharset::Koi8r));
    EXPECT_FALSE(printable_ascii_shows_as_is(ViewerCharset::Auto));
}

TEST(QueryImage, DeclinesOnlyAnImageWhoseListCouldBeCut) {
    std::unique_ptr<MarcRecord> separators = record_new(MarcFormat::Usmarc);
    auto scratch = make_query_scratch();
    const QueryDecoder decode = [](std::string_view text, DecodedText& out) {
        decode_for_display(text, ViewerCharset::Unicode, out);
    };
    const Query query = parse_query(U"245");
    struct Row {
        const char* name;
        std::size_t size;
        bool unread;
    };
    const Row rows[] = {{"a record of 3 KB", 3000, false}, {"a record of 90 KB", 90000, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string image = test::sized_record(row.size);
        const ImageMatch read = query_matches_image(query, *separators, reinterpret_cast<const std::uint8_t*>(image.data()),
                                                    image.size(), decode, *scratch);
        EXPECT_EQ(read == ImageMatch::Unread, row.unread);
    }
}

TEST(QueryImage, AgreesWithTheListOnTheSamplesAndTheCorpus) {
    struct Source {
        std::filesystem::path path;
        MarcFormat format;
    };
    const std::filesystem::path data = std::filesystem::path(VELLUMIN_SOURCE_DIR) / "data";
    const std::filesystem::path corpus = VELLUMIN_CORPUS_DIR;
    std::vector<Source> sources = {{data / "usmarc.mrc", MarcFormat::Usmarc},
                                   {data / "unimarc.mrc", MarcFormat::Unimarc},
                                   {data / "rusmarc.mrc", MarcFormat::Rusmarc}};
    const Source corpus_files[] = {
        {"pymarc/1251.dat", MarcFormat::Usmarc},         {"pymarc/bad_eacc_encoding.dat", MarcFormat::Usmarc},
        {"pymarc/alphatag.dat", MarcFormat::Usmarc},     {"pymarc/diacritic.dat", MarcFormat::Usmarc},
        {"pymarc/marc8.dat", MarcFormat::Usmarc},        {"pymarc/bad_records.mrc", MarcFormat::Usmarc},
        {"pymarc/utf8_errors.dat", MarcFormat::Usmarc},
        {"pymarc/testunimarc.dat", MarcFormat::Unimarc}, {"yaz/marc8.marc", MarcFormat::Usmarc},
        {"yaz/marccol1.u8.marc", MarcFormat::Usmarc},
    };
    int corpus_found = 0;
    for (const Source& file : corpus_files) {
        if (std::filesystem::exists(corpus / file.path)) {
            sources.push_back({corpus / file.path, file.format});
            ++corpus_found;
        }
    }
    if (corpus_found == 0) std::printf("corpus not found at %s: the samples in data/ only\n", corpus.c_str());
    Tally tally;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.path.string());
        std::unique_ptr<MarcRecord> separators = record_new(source.format);
        const std::vector<std::string> images = sound_images(file_bytes(source.path), *separators);
        EXPECT_FALSE(images.empty());
        compare_readings(images, source.format, source.path.filename().string(), tally);
    }
    EXPECT_GT(tally.compared, 1000);
    EXPECT_GT(tally.matched, 100);
}

}  // namespace
}  // namespace vellumin
