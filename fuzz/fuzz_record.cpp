// Fuzz target for the record library: the input becomes a file that is read the
// way the viewer reads one (format detection, blanks, then record after record),
// and every record goes through the check, the parser, the traversal, editing,
// rebuilding, the dump and the writer. Records that fail the check are parsed
// too, in a record of their own, to hold the parser to the bounds of the image.
// A broken promise of the library (bookkeeping off, a rebuilt image that does
// not check or does not rebuild to itself) traps.
//
// The first input byte chooses the format the record is made for and the size
// of the stream buffer (1 to 63 bytes, or 8192 for 0xFC-0xFF); the rest is the
// file. Small buffers move every boundary of the stream into the records, but
// cost a read() per few bytes: most seeds start with 0xFF, some with 32- and
// 63-byte buffers.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "marc/marc.h"

namespace {

using namespace vellumin;

// Records taken from one input. Each goes through every stage, so the time of a
// run grows with the records in it; what carries over from one record to the
// next is only the stream position, which a few records already exercise.
constexpr int RECORDS_PER_RUN = 4;
// A record that failed the check is parsed (outside the parser's contract) only
// when the walk is short enough: from every directory entry the parser may walk
// to the end of the image, so a damaged image of thousands of entries costs
// entries x size steps, which made whole runs crawl. The bounds the parser must
// keep do not depend on the count.
constexpr std::size_t DAMAGED_PARSE_BUDGET = std::size_t{1} << 18;

std::size_t damaged_parse_steps(const MarcRecord& record) {
    const std::size_t size = record.raw_size;
    if (size <= static_cast<std::size_t>(LEADER_LENGTH)) return size;
    const std::uint8_t* directory = record.raw.get() + LEADER_LENGTH;
    const void* end = std::memchr(directory, record.field_terminator, size - LEADER_LENGTH);
    const std::size_t length = end == nullptr ? size - LEADER_LENGTH
                                              : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - directory);
    return (length / DIRECTORY_ENTRY_LENGTH + 1) * size;
}

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    __builtin_trap();
}

std::size_t length_of_list(const MarcRecord& record) {
    std::size_t length = EMPTY_RECORD_LENGTH;
    std::size_t heads = 0;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->next && node->next->prev != node) broken("prev mirrors next");
        length += node->text.size() + (node->field_head ? 13 : 2);
        if (node->field_head) ++heads;
    }
    if (heads != static_cast<std::size_t>(record.field_count)) broken("field_count counts the heads");
    return length;
}

void walk(MarcRecord& record) {
    for (FieldNode* node = first_node(record); node != nullptr;) {
        if (node->next == nullptr || node->next->field_head) {
            node = next_field(record);
            continue;
        }
        while (next_subfield(record) != nullptr) {
        }
        node = record.cursor;
    }
    if (record.first) {
        const std::string key = std::string(record.first->tag) + "a";
        for (FieldNode* node = find_node(record, key.c_str()); node != nullptr; node = find_next(record)) {
        }
    }
}

// A field head with an empty text and subfields behind it is written as a field
// that starts with a delimiter, which parses back with blank indicators.
bool has_bare_subfields(const MarcRecord& record) {
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->field_head && node->text.empty() && node->next && !node->next->field_head) return true;
    }
    return false;
}

// Rebuilds a parsed record; its image must check and rebuild to itself.
void rebuild(MarcRecord& record) {
    const bool bare = has_bare_subfields(record);
    build_record(record);
    if (!record.raw) return;  // a field the four length digits cannot hold
    if (record.raw_size != record.record_length) broken("image is record_length bytes");
    const CheckResult result = check_record(record);
    const bool too_long = record.raw_size > static_cast<std::uint32_t>(MAX_RECORD_LENGTH);
    if (result != (too_long ? CheckResult::LengthTooLarge : CheckResult::Ok)) {
        // A list without fields checks as a bad directory length.
        if (!(record.first == nullptr && result == CheckResult::BadDirectoryLength)) broken("rebuilt image checks");
        return;
    }
    if (too_long || bare) return;
    MarcRecord again;
    again.format = record.format;
    again.raw.reset(new std::uint8_t[record.raw_size + 1]);
    std::memcpy(again.raw.get(), record.raw.get(), record.raw_size + 1);
    again.raw_size = record.raw_size;
    again.record_length = record.record_length;
    parse_record(again);
    build_record(again);
    if (!again.raw || again.raw_size != record.raw_size ||
        std::memcmp(again.raw.get(), record.raw.get(), record.raw_size) != 0) {
        broken("rebuilt image rebuilds to itself");
    }
}

void edit(MarcRecord& record, std::uint8_t choice) {
    first_node(record);
    for (int i = 0; i < choice % 7; ++i) next_node(record);
    switch (choice % 4) {
        case 0: delete_node(record); break;
        case 1: replace_node_text(record, "replaced text"); break;
        case 2: {
            std::unique_ptr<char[]> copy = copy_node_text(record);
            if (copy) replace_node_text(record, copy.get());
            break;
        }
        default: add_node(record, "999a", "added"); break;
    }
    if (length_of_list(record) != record.record_length) broken("record_length follows edits");
    build_record(record);  // any list, also one that starts with a subfield
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    const MarcFormat format = static_cast<MarcFormat>(1 + control % 3);
    const std::size_t buffer = (control >> 2) == 0x3F ? 8192 : 1 + (control >> 2);
    ++data;
    --size;

    const int fd = memfd_create("fuzz_record", 0);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    lseek(fd, 0, SEEK_SET);
    ByteStream in;
    if (!in.adopt(fd, ByteStream::Mode::Read, buffer)) {
        close(fd);
        return 0;
    }
    static std::FILE* sink = std::fopen("/dev/null", "w");
    ByteStream out;
    out.open("/dev/null", ByteStream::Mode::WriteAppend, 64);

    detect_format(in);
    in.seek(0, ByteStream::Whence::Start);
    std::unique_ptr<MarcRecord> record = record_new(format);
    if (skip_blanks(*record, in) == 0) return 0;
    for (int n = 0; n < RECORDS_PER_RUN; ++n) {
        const std::int64_t offset = in.tell();
        record_clear(*record);
        read_record(*record, in);
        in.seek(offset, ByteStream::Whence::Start);
        if (skip_record(*record, in) == 0) break;
        const CheckResult result = check_record(*record);
        write_record(*record, out);
        if (result != CheckResult::Ok) {
            if (record->raw && damaged_parse_steps(*record) <= DAMAGED_PARSE_BUDGET) {
                parse_record(*record);  // outside its contract, but it must stay in bounds
                length_of_list(*record);
                dump_record(*record, sink);
                build_record(*record);
            }
            continue;
        }
        parse_record(*record);
        if (length_of_list(*record) != record->record_length) broken("record_length follows the parse");
        walk(*record);
        write_record(*record, out);
        if (sink != nullptr) dump_record(*record, sink);
        rebuild(*record);
        edit(*record, static_cast<std::uint8_t>(n + control));
    }
    record_free(record);
    return 0;
}
