/*
 * Brings an input through up to three descriptors, the source, its copy and its converted form,
 * and leaves file reading from the last one filled. open_record_file opens them before any copying
 * starts, and which ones it opened is the plan read_record_file follows: a handle of -1 skips its
 * stage. Each stage reads from file.stream, so the copy comes before the conversion and both
 * before the format is guessed. A descriptor given to the stream becomes -1 in InputHandles, whose
 * destructor closes only what is left.
 */
#include "records/record_opening.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/file_facts.h"
#include "records/input_open.h"
#include "text/messages.h"

namespace vellumin {

namespace {

InputProblem message_problem(std::string message, std::string subject = {}) {
    InputProblem problem;
    problem.kind = InputProblem::Kind::Message;
    problem.message = std::move(message);
    problem.subject = std::move(subject);
    return problem;
}

// The reset to -1 makes a second call do nothing, so the destructor can follow an early close
// without closing a number the process has since reused.
void close_temporary(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Makes fd, holding bytes, the input of file in place of what it read so far.
void take_as_input(RecordFile& file, int& fd, std::int64_t bytes) {
    if (file.stream.is_open()) file.stream.close();
    file.stream.adopt(fd, ByteStream::Mode::Read, INPUT_BUFFER_SIZE);
    file.size = bytes;
    // The stream has the descriptor now; a number left in the handle would be closed a second time
    // by ~InputHandles.
    fd = -1;
}

void tell_note(const InputReading& reading, const InputProblem& problem) {
    if (reading.note) reading.note(problem);
}

}  // namespace

InputHandles::~InputHandles() {
    close_temporary(input);
    close_temporary(copy);
    close_temporary(converted);
}

std::string problem_format(const InputProblem& problem) {
    switch (problem.kind) {
    case InputProblem::Kind::None:
        return {};
    case InputProblem::Kind::Message:
        return problem.message;
    case InputProblem::Kind::NoReader:
        // The first place is filled with "%s" itself, so it stays open for the name that the
        // caller puts in.
        return fill_message(messages::CANNOT_CONVERT, {"%s", problem.detail});
    case InputProblem::Kind::Broken:
        return fill_message(messages::INPUT_BROKEN,
                            {"%s", std::to_string(problem.line), std::to_string(problem.records), problem.detail});
    }
    return {};
}

const std::string& problem_subject(const InputProblem& problem, const std::string& name) {
    return problem.subject.empty() ? name : problem.subject;
}

InputProblem open_record_file(const std::string& argument, InputHandles& handles) {
    const InputOpening opening = open_input(argument);
    if (opening.fd < 0) return message_problem(opening.problem);
    const int fd = opening.fd;
    // Stored before anything can fail, so that every later return leaves the descriptor to
    // handles.
    handles.input = fd;

    // A copy may hold records of any format, so it gets a file to be converted into too.
    const bool needs_copy = input_needs_copy(fd);
    // The short circuit keeps input_format_of off a pipe, where pread fails, and off gzip data,
    // whose first bytes tell nothing of the records inside.
    const bool may_convert = needs_copy || input_format_of(fd) != InputFormat::Iso2709;
    if (!may_convert) return {};
    const std::string dir = temporary_directory();
    // A pipe gets both files, a plain file in another format only the converted one. When the copy
    // cannot be made, the second file is not tried.
    if (needs_copy) handles.copy = open_unlinked_temporary(dir);
    if (!needs_copy || handles.copy >= 0) handles.converted = open_unlinked_temporary(dir);
    if ((needs_copy && handles.copy < 0) || handles.converted < 0) {
        close_temporary(handles.input);
        close_temporary(handles.copy);
        close_temporary(handles.converted);
        return message_problem(messages::NO_TEMPORARY_FILE, dir);
    }
    return {};
}

void take_input(RecordFile& file, InputHandles& handles) {
    // A negative length becomes 0. For a source that is copied the size is provisional:
    // copied.bytes replaces it.
    const std::int64_t length = std::max<std::int64_t>(posix_file_length(handles.input), 0);
    take_as_input(file, handles.input, length);
}

InputRead read_record_file(RecordFile& file, InputHandles& handles, const InputReading& reading) {
    // After an earlier take_input the handle is -1, and file already reads the input.
    if (handles.input >= 0) take_input(file, handles);
    InputRead read;
    const auto failed = [&read](InputProblem problem) {
        read.end = InputEnd::Failed;
        read.problem = std::move(problem);
        return read;
    };
    if (handles.copy >= 0) {
        const SpoolResult copied = spool_input(file.stream.fd(), handles.copy, reading.bounds, reading.copy_sink);
        // Only outcomes where the copy could take no more bytes give a text. A damaged or
        // unreadable source gives none and goes on below with the bytes already written.
        if (std::string stop = copy_stop_message(copied.outcome, reading.bounds); !stop.empty()) {
            return failed(message_problem(std::move(stop)));
        }
        switch (copied.outcome) {
        case SpoolOutcome::Escaped:
            read.end = InputEnd::Escaped;
            return read;
        case SpoolOutcome::Damaged:
            tell_note(reading, message_problem(messages::COPY_DAMAGED));
            break;
        case SpoolOutcome::ReadFailed:
            tell_note(reading, message_problem(messages::READ_FAILED));
            break;
        default:
            break;
        }
        // From here on the copy is the input; the source is done with.
        take_as_input(file, handles.copy, copied.bytes);
    }
    if (handles.converted >= 0) {
        // Looked up on whatever is the input by now, so for a pipe or gzip data this sees the
        // copied, inflated bytes.
        read.source_format = input_format_of(file.stream.fd());
        if (read.source_format == InputFormat::Iso2709) {
            // The records can be read as they are, so the file opened in case of a conversion is
            // given back.
            close_temporary(handles.converted);
        } else {
            const ConvertResult converted = convert_input(read.source_format, file.stream.fd(), handles.converted,
                                                          reading.bounds, reading.convert_sink);
            if (std::string stop = copy_stop_message(converted.outcome, reading.bounds); !stop.empty()) {
                return failed(message_problem(std::move(stop)));
            }
            switch (converted.outcome) {
            case ConvertOutcome::Escaped:
                read.end = InputEnd::Escaped;
                return read;
            case ConvertOutcome::NoReader: {
                InputProblem problem;
                problem.kind = InputProblem::Kind::NoReader;
                problem.detail = converted.problem;
                return failed(std::move(problem));
            }
            case ConvertOutcome::Broken: {
                InputProblem problem;
                problem.kind = InputProblem::Kind::Broken;
                problem.line = converted.stopped.line;
                problem.records = converted.records;
                problem.detail = converted.stopped.what;
                // A break after 0 records leaves nothing to read and is a failure; after 40, the
                // note is told and those 40 become the input.
                if (converted.records == 0) return failed(std::move(problem));
                tell_note(reading, problem);
                break;
            }
            default:
                break;
            }
            take_as_input(file, handles.converted, converted.bytes);
        }
    }

    const FormatGuess guess = guess_format(file.stream);
    if (guess.format == MarcFormat::Unknown) {
        // Nothing but padding holds no records; anything else is not MARC.
        if (holds_more_than_padding(file.stream, 0, file.size)) return failed(message_problem(messages::NOT_MARC));
        // No bytes lie past first_record, so a pass from it finds no record; for an empty pipe
        // both are 0.
        file.first_record = file.size;
        read.end = InputEnd::Empty;
        return read;
    }
    file.first_record = guess.start;
    read.format_guessed = guess.guessed;
    // A given format overrides the guessed flavour, while first_record still comes from the guess.
    file.record = record_new(reading.format.value_or(guess.format));
    if (file.record && reading.format) file.record->format_given = true;
    return read;
}

}  // namespace vellumin
