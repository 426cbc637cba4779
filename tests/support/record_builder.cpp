// Test-side ISO 2709 writer and record helpers; see record_builder.h. Written
// apart from build_record so that the two can check each other.
#include "support/record_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace vellumin::test {

std::string test_leader(const std::string& entry_map) {
    // The zeros at 0-4 and 12-16 hold the place of the two numbers. The text before the entry map
    // is 20 characters long, and the resize cuts or pads a map that is not four.
    std::string leader = "00000nam a2200000   " + entry_map;
    leader.resize(24, ' ');
    return leader;
}

Field control_field(const std::string& tag, const std::string& data) { return {tag, data}; }

Field data_field(const std::string& tag, const std::string& indicators,
                 const std::vector<Subfield>& subfields) {
    std::string content = indicators;
    for (const Subfield& sub : subfields) {
        content += SD;
        content += sub.code;
        content += sub.data;
    }
    return {tag, content};
}

// Digits are written from the last to the first, so 42 in five places gives 00042, and a value too
// large loses its high digits: 12345 in four places gives 2345. The places must already exist in
// bytes.
void set_digits(std::string& bytes, std::size_t pos, unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bytes[pos + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

std::string with_digits(std::string bytes, std::size_t pos, unsigned value, int count) {
    set_digits(bytes, pos, value, count);
    return bytes;
}

std::string with_byte(std::string bytes, std::size_t pos, char value) {
    bytes[pos] = value;
    return bytes;
}

// Takes as few fields as can hold the size, then shares the text among them. For size 20026 the
// room is 20000, which needs 3 fields; their cost of 51 leaves 19949 characters, split as 6649,
// 6650 and 6650.
std::string sized_record(std::size_t size, char fill) {
    // Each field costs its text and 17 bytes: entry, indicators, delimiter and
    // code, terminator; the record 26 more.
    constexpr std::size_t FIELD_COST = 17;
    // With indicators, delimiter, code and terminator a field comes to 9005 bytes at most, which
    // fits the four length digits of a directory entry.
    constexpr std::size_t MOST_TEXT = 9000;
    const std::size_t room = size - EMPTY_RECORD_LENGTH;
    const std::size_t fields = (room + MOST_TEXT + FIELD_COST - 1) / (MOST_TEXT + FIELD_COST);
    std::size_t text = room - fields * FIELD_COST;
    std::vector<Field> list;
    for (std::size_t i = 0; i < fields; ++i) {
        // Dividing what is left by the fields still to come gives the last field the whole
        // remainder, so rounding loses no byte of the size.
        const std::size_t here = text / (fields - i);
        list.push_back(data_field("500", "  ", {{'a', std::string(here, fill)}}));
        text -= here;
    }
    return iso2709(test_leader(), list);
}

std::string iso2709(const std::string& leader, const std::vector<Field>& fields) {
    std::string directory;
    std::string data;
    for (const Field& field : fields) {
        // The tag needs at least three characters, since the digits are then patched at offsets 3
        // and 7; a longer one is cut.
        std::string entry = field.tag.substr(0, 3) + "000000000";
        set_digits(entry, 3, static_cast<unsigned>(field.content.size() + 1), 4);
        // The start is taken before the content is appended, so it is the sum of the earlier
        // fields with their terminators.
        set_digits(entry, 7, static_cast<unsigned>(data.size()), 5);
        directory += entry;
        data += field.content;
        data += FT;
    }
    std::string record = leader.substr(0, 24) + directory + FT + data + RT;
    // The length can only be patched once the record is complete, as it counts the record
    // terminator too.
    set_digits(record, 0, static_cast<unsigned>(record.size()), 5);
    set_digits(record, BASE_ADDRESS_OFFSET, static_cast<unsigned>(24 + directory.size() + 1), 5);
    return record;
}

void load_raw(MarcRecord& record, const std::string& bytes) {
    record.raw = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
    std::memcpy(record.raw.get(), bytes.data(), bytes.size());
    record.raw[bytes.size()] = 0;
    record.raw_size = static_cast<std::uint32_t>(bytes.size());
    // The length comes from the bytes given, not from the leader's digits, so a record whose
    // leader states a wrong length is still loaded whole.
    record.record_length = static_cast<std::uint32_t>(bytes.size());
}

std::string raw_bytes(const MarcRecord& record) {
    if (!record.raw) return {};
    return std::string(reinterpret_cast<const char*>(record.raw.get()), record.raw_size);
}

std::string describe_list(const MarcRecord& record) {
    std::string out;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (!out.empty()) out += " | ";
        out += node->tag;
        // A node that is no field head, with tag 245 and code a, reads 245$a; a field head shows
        // the bare tag.
        if (!node->field_head) {
            out += '$';
            out += static_cast<char>(node->code);
        }
        out += ' ';
        out += node->text;
    }
    return out;
}

bool links_consistent(const MarcRecord& record) {
    const FieldNode* prev = nullptr;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        // prev starts as null, so the first node is checked by the same test as the others, and an
        // empty list passes.
        if (node->prev != prev) return false;
        prev = node;
    }
    return true;
}

TempFile::TempFile(const std::string& bytes) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/marc_test_XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    // On failure path_ stays empty, which tells the destructor that there is no file to remove.
    if (fd < 0) return;
    path_ = name.data();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than it was given, so each round goes on from where the last
        // one stopped.
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

TempFile::~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::string TempFile::contents() const {
    // The file is opened anew on each call, so changes made to it since the constructor show.
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u32string u32(const std::string& utf8) {
    std::u32string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[at]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes. For C3 A9 the lead gives 3, and 3 shifted by 6 with 0x29 added is U+00E9.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int i = 1; i <= extra && at + i < utf8.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        }
        out += c;
        at += extra + 1;
    }
    return out;
}

}  // namespace vellumin::test
