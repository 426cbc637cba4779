// Records of the corpus that showed wrong characters, each read the way the
// Fields view reads it under Auto: the record's texts are decoded under the
// conversion Auto picks, and one of them must hold the expected words, with no
// replacement for unreadable input in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "marc/byte_stream.h"
#include "marc/marc.h"
#include "platform/unicode_text.h"
#include "text/convert.h"

namespace vellumin {
namespace {

// Record `number` (from 1) of a file, read one after another from where
// guess_format finds the first; none when the file has fewer records or the
// record fails the structure check.
std::unique_ptr<MarcRecord> sound_record(const std::string& path, int number) {
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) return nullptr;
    const FormatGuess guess = guess_format(in);
    if (guess.format == MarcFormat::Unknown) return nullptr;
    std::unique_ptr<MarcRecord> record = record_new(guess.format);
    if (guess.start >= 0) {
        in.seek(guess.start, ByteStream::Whence::Start);
    } else if (skip_blanks(*record, in) == 0) {
        return nullptr;
    }
    for (int at = 1; at <= number; ++at) {
        const std::int64_t offset = in.tell();
        record_clear(*record);
        read_record(*record, in);
        const bool sound = record->raw != nullptr && check_record(*record) == CheckResult::Ok;
        if (at == number) {
            if (!sound) return nullptr;
            parse_record(*record);
            return record;
        }
        if (!sound) {
            in.seek(offset, ByteStream::Whence::Start);
            if (skip_record(*record, in) == 0) return nullptr;
        }
        if (skip_blanks(*record, in) == 0) return nullptr;
    }
    return nullptr;
}

std::string utf8_text(const DecodedText& decoded, bool& ill_formed) {
    std::string out;
    ill_formed = false;
    for (const DecodedChar& c : decoded) {
        out += utf8_of(c.code_point);
        ill_formed = ill_formed || c.ill_formed;
    }
    return out;
}

TEST(DecodeCorpus, RecordsThatShowedWrongCharactersShowTheirWords) {
    const std::string corpus = VELLUMIN_CORPUS_DIR;
    struct stat info {};
    if (::stat((corpus + "/MANIFEST.tsv").c_str(), &info) != 0) {
        GTEST_SKIP() << "corpus not found at " << corpus << " (MANIFEST.tsv missing)";
    }
    struct Row {
        const char* name;
        const char* path;
        int record;
        const char* key;  // tag and subfield code
        ViewerCharset pick;
        const char* words;
        bool replacements;  // the text holds replacements for unreadable bytes too
    };
    const Row rows[] = {
        {"a ligature's closing half", "openlibrary/880_table_of_contents.mrc", 1, "100a", ViewerCharset::Marc8,
         "Petrushevskai\u0361a, Li\u0361udmila", false},
        {"ligatures in a record whose only high bytes they are", "solrmarc/uva_001_2000.mrc", 72, "700a",
         ViewerCharset::Marc8, "Pankov, I\u0361Uri Nikolaevich.", false},
        {"ligatures in another such record", "solrmarc/uva_001_2000.mrc", 1545, "245a", ViewerCharset::Marc8,
         "Turt\u0361sii", false},
        {"MARC-8 under a leader damaged into UNIMARC", "marc4j/bad_leaders_10_11.mrc", 1, "245b", ViewerCharset::Marc8,
         "D\u00FCsseldorf", false},
        {"MARC-8 under a leader damaged into RUSMARC", "marc4j/bad_too_long_plus_2.mrc", 3, "245b", ViewerCharset::Marc8,
         "fr\u00E9gate du Roi La Boudeuse et la fl\u00FBte", false},
        {"control bytes in an 008 read as MARC-8", "openlibrary/mytwocountries1954asto_meta.mrc", 1, "008 ",
         ViewerCharset::Marc8, "s1923    \x01\x01\x01           \x01\x01\x01 \x01\x01" "eng u", false},
        {"EACC names after punctuation left in EACC mode", "marc4j/chinese_mangled_multibyte.mrc", 1, "880a",
         ViewerCharset::Marc8, "\u8FBE\u5947\uFFFD \u5415\u4E9A\u6797\uFFFD \u53F6\u5FD7\u5EB7", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<MarcRecord> record = sound_record(corpus + "/" + row.path, row.record);
        ASSERT_NE(record, nullptr) << row.path << " record " << row.record;
        const ViewerCharset pick = decide_auto_charset(*record);
        EXPECT_EQ(pick, row.pick);
        std::string holding;
        bool ill_formed = false;
        DecodedText decoded;
        for (const FieldNode* node = record->first.get(); node != nullptr && holding.empty(); node = node->next.get()) {
            if (std::string(node->tag, 3) != std::string(row.key, 3) || node->code != static_cast<std::uint8_t>(row.key[3])) {
                continue;
            }
            decode_for_display(node->text, pick, decoded);
            const std::string text = utf8_text(decoded, ill_formed);
            if (text.find(row.words) != std::string::npos) holding = text;
        }
        EXPECT_FALSE(holding.empty()) << "no " << row.key << " holds " << row.words;
        EXPECT_EQ(ill_formed, row.replacements) << holding;
    }
}

}  // namespace
}  // namespace vellumin
