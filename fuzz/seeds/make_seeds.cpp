// Seeds for fuzz/run that are better made in code than kept as bytes:
//   make_seeds viewer-keys   the key bytes the viewer fuzzer's seeds start with
//                            (fuzz/viewer_keys.h, SEED_SCRIPT)
//   make_seeds low-codes     one record of ten 245 fields alternating subfield
//                            codes 0x01 and z, close to 99999 bytes: the parser
//                            once took seconds on it
// Each writes its bytes to standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "marc/marc.h"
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

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 2 ? argv[1] : "";
    if (what == "viewer-keys") {
        const std::string bytes = fuzz::seed_key_bytes(fuzz::SEED_SCRIPT);
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
    }
    if (what == "low-codes") return write_low_codes() ? 0 : 1;
    std::fputs("usage: make_seeds viewer-keys | low-codes\n", stderr);
    return 2;
}
