// Prints every text of every sound record of a file as the Fields view reads
// it under Auto, for tools/check-decoding to hold against an independent
// decoder. Records are read one after another from where the file's first
// record begins, as guess_format finds it; a record that fails the structure
// check is skipped (the Fields view shows none of its texts).
//
// Output, one line per node of each sound record, fields separated by tabs:
// the record's number (from 1), the conversion Auto picked (its number),
// leader/09 in hex (the coding scheme of a USMARC record), the node's tag, its code byte in hex (20 for a field head), the text's bytes in
// hex, and the decoded text's code points in hex joined with ".", a "!" after
// each replacement that stands for unreadable input. The first line is
// "format <number> guessed <0 or 1>".
//
// Usage: vellumin_decode_dump <file of records>
#include <cstdio>
#include <memory>
#include <string>

#include "marc/byte_stream.h"
#include "marc/marc.h"
#include "text/convert.h"

namespace {

using namespace vellumin;

constexpr int CODING_SCHEME_AT = 9;      // leader/09
constexpr int MAX_SKIPS_IN_A_ROW = 1000;  // past this many unreadable records in a row the rest is left

std::string hex_bytes(const std::string& text) {
    std::string out;
    char buffer[4];
    for (unsigned char byte : text) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        out += buffer;
    }
    return out;
}

std::string hex_decoded(const DecodedText& decoded) {
    std::string out;
    char buffer[16];
    for (const DecodedChar& c : decoded) {
        if (!out.empty()) out += '.';
        std::snprintf(buffer, sizeof buffer, "%X%s", static_cast<unsigned>(c.code_point), c.ill_formed ? "!" : "");
        out += buffer;
    }
    return out;
}

void print_record(long number, MarcRecord& record) {
    parse_record(record);
    const ViewerCharset pick = decide_auto_charset(record);
    DecodedText decoded;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        decode_for_display(node->text, pick, decoded);
        std::printf("%ld\t%d\t%02X\t%s\t%02X\t%s\t%s\n", number, viewer_index(pick),
                    static_cast<unsigned char>(record.leader[CODING_SCHEME_AT]), node->tag, node->code,
                    hex_bytes(node->text).c_str(), hex_decoded(decoded).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    ByteStream in;
    if (!in.open(argv[1], ByteStream::Mode::Read)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const FormatGuess guess = guess_format(in);
    std::printf("format %d guessed %d\n", format_index(guess.format), guess.guessed ? 1 : 0);
    if (guess.format == MarcFormat::Unknown) return 0;
    std::unique_ptr<MarcRecord> record = record_new(guess.format);
    if (guess.start >= 0) {
        in.seek(guess.start, ByteStream::Whence::Start);
    } else if (skip_blanks(*record, in) == 0) {
        return 0;
    }
    long number = 0;
    for (int skips = 0; skips < MAX_SKIPS_IN_A_ROW;) {
        const std::int64_t offset = in.tell();
        record_clear(*record);
        read_record(*record, in);
        ++number;
        if (record->raw != nullptr && check_record(*record) == CheckResult::Ok) {
            print_record(number, *record);
            skips = 0;
        } else {
            ++skips;
            in.seek(offset, ByteStream::Whence::Start);
            if (skip_record(*record, in) == 0) break;
        }
        if (skip_blanks(*record, in) == 0) break;
    }
    return 0;
}
