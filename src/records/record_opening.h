// The one opening of the input into a RecordFile, for the viewer and the batch
// runs alike. It goes in two calls, so that the viewer can draw its main screen
// between them: open_record_file opens the input and the temporary files it
// may need (a failure there the viewer still tells on the console), and
// read_record_file copies and converts the input into them under the caller's
// sinks and finds its format and first record. Neither says anything itself:
// what goes wrong comes back as an InputProblem that the caller tells in its
// own way (a message box, a line on standard error).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "marc/input_format.h"
#include "marc/marc.h"
#include "records/progress.h"
#include "records/record_file.h"
#include "records/spool.h"

namespace vellumin {

struct InputProblem {
    enum class Kind {
        None,
        Message,    // message, its "%s" the input's name (or subject, when given)
        NoReader,   // no reader of the input's format: CANNOT_CONVERT, detail why
        Broken      // the conversion broke off: INPUT_BROKEN at line, after records, detail what
    };
    Kind kind = Kind::None;
    std::string message;
    std::string subject;  // Message: what its "%s" names when not the input (the temporary directory)
    std::string detail;
    std::int64_t line = 0;
    std::int64_t records = 0;

    explicit operator bool() const { return kind != Kind::None; }
};

// The problem as a message of the table, "%s" where problem_subject goes and
// nothing shortened.
std::string problem_format(const InputProblem& problem);
// What the "%s" of problem_format names: subject when given, else the input's name.
const std::string& problem_subject(const InputProblem& problem, const std::string& name);

// The opened input and the temporary files it needs, open and unlinked; each
// closed with it unless a RecordFile took it as its input.
struct InputHandles {
    int input = -1;      // the input as opened, blocking
    int copy = -1;       // for a pipe, a FIFO or gzip data
    int converted = -1;  // for records in another format than ISO 2709, or a copy of content not yet known
    InputHandles() = default;
    ~InputHandles();
    InputHandles(const InputHandles&) = delete;
    InputHandles& operator=(const InputHandles&) = delete;
};

// Opens argument ("-": standard input) and the temporaries it needs; a Message
// problem when it is refused (open_input) or no temporary file can be made
// (NO_TEMPORARY_FILE, subject the directory).
InputProblem open_record_file(const std::string& argument, InputHandles& handles);

// Makes the opened input the input of file: its stream, and its size as a
// file (0 for a pipe).
void take_input(RecordFile& file, InputHandles& handles);

struct InputReading {
    CopyBounds bounds;
    ProgressSink copy_sink;     // the copy's, in bytes
    ProgressSink convert_sink;  // the conversion's, in records
    // A problem after which the records read so far are still had (compressed
    // data damaged, a read error, a conversion broken off after records),
    // told when it is met.
    std::function<void(const InputProblem&)> note;
    std::optional<MarcFormat> format;  // the records' flavour when it is given, not guessed
};

enum class InputEnd {
    Ready,    // file.record and file.first_record are set (record null only when out of memory)
    Empty,    // nothing but padding (an empty pipe among them): no records, no record
    Escaped,  // a sink gave the copy or the conversion up
    Failed    // problem says why
};

struct InputRead {
    InputEnd end = InputEnd::Ready;
    InputProblem problem;                           // Failed: why
    InputFormat source_format = InputFormat::Iso2709;  // the records' format before any conversion
    bool format_guessed = false;                    // the flavour is the nearest map's
};

// Takes the opened input into file when it was not taken yet, copies it into
// handles.copy and converts it into handles.converted as it needs, each then its input, and finds its
// format: first_record as guess_format gives it (-1: the first leader was
// sound), record one of the given or guessed flavour.
InputRead read_record_file(RecordFile& file, InputHandles& handles, const InputReading& reading);

}  // namespace vellumin
