// Fuzz target for the readers of MARCXML, MARC-in-JSON and .mrk and for the
// detection of the input's format: the input becomes a file read the way the
// viewer reads one. Every record a reader gives must be sound ISO 2709, and the
// stand-in made for every record it refuses must fail the check and give its
// reason back. A broken promise traps.
//
// The first input byte chooses the reader: 0 lets detect_input_format choose
// from the rest, as the viewer does, 1 to 3 name MARCXML, MARC-in-JSON and
// .mrk; the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "formats/record_import.h"
#include "marc/input_format.h"
#include "marc/marc.h"

namespace {

using namespace vellumin;

// Records taken from one input: enough for the state that runs from one to the
// next (the reader's position, libyaz's record) without slow runs.
constexpr int RECORDS_PER_RUN = 64;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

InputFormat chosen_format(std::uint8_t control, const std::uint8_t* data, std::size_t size) {
    switch (control % 4) {
    case 1:
        return InputFormat::MarcXml;
    case 2:
        return InputFormat::MarcJson;
    case 3:
        return InputFormat::Mnemonic;
    default:
        return detect_input_format(data, size < INPUT_HEAD_SIZE ? size : INPUT_HEAD_SIZE);
    }
}

void check_image_is_sound(const std::string& image) {
    const MarcRecord separators;
    const CheckDetail check =
        check_image(separators, reinterpret_cast<const std::uint8_t*>(image.data()), std::int64_t(image.size()));
    if (check.result != CheckResult::Ok) broken("a converted record checks sound");
}

void check_stand_in(const ImportedRecord& record) {
    const std::string image = stand_in_record(record.error, record.source);
    if (image.size() > MAX_IMAGE_LENGTH) broken("a stand-in fits five length digits");
    const MarcRecord separators;
    const CheckDetail check =
        check_image(separators, reinterpret_cast<const std::uint8_t*>(image.data()), std::int64_t(image.size()));
    if (check.result != CheckResult::BaseNotNumeric) broken("a stand-in fails the check at its base address");
    const auto reason = stand_in_reason(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
    if (!reason || reason->size() != record.error.size()) broken("a stand-in gives its reason back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const InputFormat format = chosen_format(data[0], data + 1, size - 1);
    if (format == InputFormat::Iso2709) return 0;
    const int fd = memfd_create("fuzz_import", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 1 && ::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        ::close(fd);
        return 0;
    }
    ::lseek(fd, 0, SEEK_SET);
    std::string problem;
    std::unique_ptr<RecordImport> import = open_record_import(format, fd, problem);
    if (import != nullptr) {
        ImportedRecord record;
        for (int i = 0; i < RECORDS_PER_RUN && import->next(record); ++i) {
            if (record.error.empty()) {
                check_image_is_sound(record.image);
            } else {
                if (!record.image.empty()) broken("a refused record has no image");
                check_stand_in(record);
            }
        }
        if (!import->stopped().what.empty() && import->stopped().line < 0) broken("a break has a line");
    }
    ::close(fd);
    return 0;
}
