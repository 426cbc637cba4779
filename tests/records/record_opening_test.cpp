// The one opening of the input that the viewer and the batch runs share: a
// file read in place, a FIFO and gzip data copied first, MARCXML converted,
// nothing but padding, and what cannot be opened at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "records/input_open.h"
#include "records/record_opening.h"
#include "support/gzip_data.h"
#include "support/record_builder.h"
#include "text/messages.h"

namespace vellumin {
namespace {

// Opening takes two steps: open_record_file puts descriptors into an InputHandles, then
// read_record_file takes them over and fills a RecordFile. The table test runs both steps on each
// kind of input and compares the resulting stream, read back whole, with records built here. A
// FIFO gets its bytes between the two steps, so that order must stay. The second test meets a
// refusal at each step: text is refused only once it is read, a directory as soon as it is opened.
std::string two_records() {
    const std::string leader = test::test_leader();
    return test::iso2709(leader, {test::control_field("001", "one"), test::data_field("245", "10", {{'a', "First"}})}) +
           test::iso2709(leader, {test::control_field("001", "two"), test::data_field("245", "10", {{'a', "Second"}})});
}

// Reads file.size bytes from offset 0. A failed read gives an empty string and a short one a
// shorter string, so the caller's comparison with opened.size shows either.
std::string stream_bytes(const RecordFile& file) {
    std::string bytes(static_cast<std::size_t>(file.size), '\0');
    const std::int64_t got = file.stream.read_at(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), 0);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

TEST(RecordOpening, OpensCopiesAndConvertsAsTheInputNeeds) {
    enum class Source { File, Fifo };
    struct Case {
        const char* name;
        Source source;
        std::string bytes;
        InputEnd end;
        InputFormat source_format;
        bool copied;
        std::string records;  // the ISO 2709 the file then reads (Ready only)
    };
    const std::string records = two_records();
    // The leader gives its record length as 00000, so the length checked after the conversion
    // cannot have been carried over from here.
    const std::string xml = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n<record>\n"
                            "  <leader>00000nam  2200000   4500</leader>\n"
                            "  <controlfield tag=\"001\">one</controlfield>\n</record>\n</collection>\n";
    // The two blanks before the first row's records are expected back, because a file read in
    // place keeps its own bytes and offsets.
    const Case cases[] = {
        {"a file of records, read in place", Source::File, "  " + records, InputEnd::Ready, InputFormat::Iso2709, false,
         "  " + records},
        {"records through a FIFO, copied", Source::Fifo, records, InputEnd::Ready, InputFormat::Iso2709, true, records},
        {"gzip data, inflated into the copy", Source::File, test::gzip(records), InputEnd::Ready, InputFormat::Iso2709, true,
         records},
        {"MARCXML, converted", Source::File, xml, InputEnd::Ready, InputFormat::MarcXml, false, ""},
        {"nothing but padding", Source::File, std::string(40, ' ') + "\n\x1a", InputEnd::Empty, InputFormat::Iso2709,
         false, ""},
        {"an empty FIFO", Source::Fifo, "", InputEnd::Empty, InputFormat::Iso2709, true, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const test::TempFile file(row.bytes);
        const std::string fifo = file.path() + ".fifo";
        std::string argument = file.path();
        if (row.source == Source::Fifo) {
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            argument = fifo;
        }
        InputHandles handles;
        const InputProblem refused = open_record_file(argument, handles);
        ASSERT_FALSE(refused) << refused.message;
        // Whether a copy is needed is settled on opening, before the FIFO has been given a byte;
        // so the empty FIFO has one too.
        EXPECT_EQ(handles.copy >= 0, row.copied);
        if (row.source == Source::Fifo) {
            // The reader is open, so the writer's open does not wait; the
            // bytes fit the pipe.
            std::FILE* writer = std::fopen(fifo.c_str(), "wb");
            ASSERT_NE(writer, nullptr);
            std::fwrite(row.bytes.data(), 1, row.bytes.size(), writer);
            // Closing flushes the bytes and leaves the FIFO without a writer, so the read below
            // meets an end instead of waiting for more. With the empty row this close is all the
            // reader gets.
            std::fclose(writer);
        }
        RecordFile opened;
        std::vector<std::string> notes;
        InputReading reading;
        reading.note = [&notes](const InputProblem& met) { notes.push_back(problem_format(met)); };
        const InputRead read = read_record_file(opened, handles, reading);
        if (row.source == Source::Fifo) ::unlink(fifo.c_str());
        EXPECT_EQ(read.end, row.end);
        EXPECT_FALSE(read.problem) << problem_format(read.problem);
        EXPECT_TRUE(notes.empty());
        EXPECT_EQ(read.source_format, row.source_format);
        // The descriptors have been taken over whether the input ended Ready or Empty, so the
        // caller has none left to close.
        EXPECT_EQ(handles.input, -1);
        EXPECT_EQ(handles.copy, -1);
        EXPECT_EQ(handles.converted, -1);
        if (row.end == InputEnd::Empty) {
            EXPECT_EQ(opened.record, nullptr);
            // With no record, the first record's offset stands at the end: 42 for the padding row
            // (40 blanks and two bytes), 0 for the empty FIFO.
            EXPECT_EQ(opened.first_record, opened.size);
            continue;
        }
        ASSERT_NE(opened.record, nullptr);
        const std::string bytes = stream_bytes(opened);
        EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), opened.size);
        // A Ready row without expected records is the MARCXML one, whose result is checked by its
        // shape instead.
        if (!row.records.empty()) {
            EXPECT_EQ(bytes, row.records);
        } else {
            // The conversion: one ISO 2709 record, its leader's length its size.
            ASSERT_GE(bytes.size(), 24U);
            // The length is the leader's first five digits, read as decimal despite leading zeros:
            // "00064" would be 64.
            EXPECT_EQ(std::stoul(bytes.substr(0, 5)), bytes.size());
            EXPECT_NE(bytes.find("one"), std::string::npos);
        }
    }
}

TEST(RecordOpening, RefusesWhatHoldsNoRecords) {
    const test::TempFile file("not a record at all, but text that goes on for a while\n");
    InputHandles handles;
    // The text is a readable file, so opening it reports no problem; only its content is refused.
    ASSERT_FALSE(open_record_file(file.path(), handles));
    RecordFile opened;
    const InputRead read = read_record_file(opened, handles, {});
    EXPECT_EQ(read.end, InputEnd::Failed);
    EXPECT_EQ(problem_format(read.problem), messages::NOT_MARC);

    const std::string dir = std::filesystem::path(file.path()).parent_path().string();
    InputHandles refused_handles;
    const InputProblem refused = open_record_file(dir, refused_handles);
    EXPECT_EQ(refused.kind, InputProblem::Kind::Message);
    EXPECT_EQ(refused.message, messages::FILE_NOT_OPENED);
    // The subject is the name handed in here, not the directory's path that was opened.
    EXPECT_EQ(problem_subject(refused, "books.mrc"), "books.mrc");
    EXPECT_EQ(refused_handles.input, -1);
}

}  // namespace
}  // namespace vellumin
