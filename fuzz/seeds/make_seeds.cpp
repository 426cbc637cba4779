// Seeds for fuzz/run that are better made in code than kept as bytes:
//   make_seeds viewer-keys   the key bytes the viewer fuzzer's seeds start with
//                            (fuzz/viewer_keys.h, SEED_SCRIPT)
//   make_seeds low-codes     one record of ten 245 fields alternating subfield
//                            codes 0x01 and z, close to 99999 bytes: the parser
//                            once took seconds on it
//   make_seeds mrk FILE      the records of an ISO 2709 file in .mrk lines
// Each writes its bytes to standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include <fstream>
#include <sstream>

#include "marc/marc.h"
#include "marc/mnemonic.h"
#include "viewer_keys.h"

namespace {

using namespace vellumin;

bool write_low_codes() {
    std::unique_ptr<MarcRecord> record = record_new(MarcFormat::Usmarc);
    if (!record) return false;
    for (int field = 0; field < 10; ++field) {
        const std::string text(1, static_cast<char>('0' + field));
        add_node(*record, "245", "10");
        for (int pair = 0; pair < 1660; ++pair) {
            add_node(*record, "245\x01", text.c_str());
            add_node(*record, "245z", text.c_str());
        }
    }
    build_record(*record);
    if (!record->raw) return false;
    return std::fwrite(record->raw.get(), 1, record->raw_size, stdout) == record->raw_size;
}

// Each record of the file, cut at its terminator, as .mrk lines; a record
// whose directory does not hold together is left out.
bool write_mnemonic(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    std::string out;
    std::size_t start = 0;
    for (std::size_t end = file.find('\x1d'); end != std::string::npos; end = file.find('\x1d', start)) {
        out += mnemonic_from_iso2709(std::string_view(file).substr(start, end + 1 - start));
        start = end + 1;
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 2 ? argv[1] : "";
    if (what == "viewer-keys") {
        const std::string bytes = fuzz::seed_key_bytes(fuzz::SEED_SCRIPT);
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
    }
    if (what == "low-codes") return write_low_codes() ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "mrk") == 0) return write_mnemonic(argv[2]) ? 0 : 1;
    std::fputs("usage: make_seeds viewer-keys | low-codes | mrk FILE\n", stderr);
    return 2;
}
