// The shared part of the batch runs: the input opened and copied as the viewer
// does it, the walk over the records that begin in each piece (as the finders
// walk them: at the first record's byte and after each terminator), and the
// calling thread writing the pieces' output in piece order.
#include "batch/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "batch/batch_request.h"
#include "platform/file_facts.h"
#include "platform/unicode_text.h"
#include "records/input_open.h"
#include "records/record_opening.h"
#include "records/record_walk.h"
#include "records/spool.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr int TAKER_WAIT_MS = 50;

std::string strip_console_line(const std::string& line) {
    // console_line frames a message for standard output: here it is one line.
    std::string text = line;
    while (!text.empty() && text.front() == '\n') text.erase(0, 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string message_line(const char* format, const std::string& name) {
    return strip_console_line(console_line(format, name));
}

// Holds SIGPIPE off the calling thread (and the workers it starts) while a
// run writes, so that a reader that went away is a write failure told as
// EPIPE; a SIGPIPE raised meanwhile is taken before the mask is put back.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &before_) == 0;
    }
    ~SigpipeHeld() {
        if (!held_) return;
        sigset_t pending;
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 && sigismember(&before_, SIGPIPE) == 0) {
            const timespec none {0, 0};
            sigtimedwait(&pipe_, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_ {};
    sigset_t before_ {};
    bool held_ = false;
};

// Writes all of bytes to fd, waiting when a descriptor left non-blocking is
// full; false with errno set when it refuses them.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd waiting {fd, POLLOUT, 0};
                ::poll(&waiting, 1, -1);
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The buffers the pieces' output is made in, handed back by the calling
// thread once written: after the first pieces a run allocates nothing for its
// output, and its memory stays what the pieces in flight hold (without them,
// each piece's buffer, grown to a megabyte, would be allocated in a worker's
// arena and freed from the caller's, and the process keeps twice as much).
class OutputBuffers {
public:
    explicit OutputBuffers(std::size_t most_kept) : most_kept_(most_kept) {}

    std::string take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.empty()) return {};
        std::string buffer = std::move(kept_.back());
        kept_.pop_back();
        return buffer;
    }

    void give_back(std::string&& buffer) {
        if (buffer.capacity() == 0) return;
        buffer.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.size() < most_kept_) kept_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> kept_;
    std::size_t most_kept_;
};

// The records that begin in a piece (walk_piece_records), each given to the
// work. Each record the work appended bytes for gets two marks when numbered:
// its ordinal in the piece and the end of its bytes.
PieceWork record_walker(const BatchInput& input, BatchWork work, bool numbered, OutputBuffers& buffers) {
    const MarcRecord& separators = *input.file.record;
    const std::uint8_t terminator = separators.record_terminator;
    const std::int64_t first = input.file.first_record;
    const std::int64_t file_end = input.file.size;
    return [&separators, terminator, first, file_end, work = std::move(work), numbered, &buffers](
               const PieceView& piece, PieceOutcome& outcome) {
        outcome.bytes = buffers.take();
        walk_piece_records(piece, first, terminator, file_end, [&](const std::uint8_t* start, std::int64_t available) {
            BatchRecord record;
            record.bytes = start;
            record.available = available;
            record.length = image_length(start, record.available);
            record.damaged = record.length == 0 || check_image(separators, start, record.length).result != CheckResult::Ok;
            const std::size_t before = outcome.bytes.size();
            const bool counted = work(record, outcome.bytes);
            if (record.untestable) {
                outcome.bytes.resize(before);
                outcome.found = true;  // no piece after this one is wanted
                outcome.failed = true;
                return false;
            }
            if (counted) ++outcome.matched;
            if (record.damaged) ++outcome.tally;
            if (numbered && outcome.bytes.size() != before) {
                outcome.marks.push_back(static_cast<std::uint32_t>(outcome.count));
                outcome.marks.push_back(static_cast<std::uint32_t>(outcome.bytes.size()));
            }
            ++outcome.count;
            return true;
        });
    };
}

}  // namespace

bool open_batch_input(const std::string& argument, BatchInput& input, std::string& problem,
                      const CopyBounds& bounds) {
    input.name = argument == STDIN_ARGUMENT ? messages::STDIN_NAME : argument;
    const auto line_of = [&input](const InputProblem& met) {
        return message_line(problem_format(met).c_str(), problem_subject(met, input.name));
    };
    InputHandles handles;
    if (const InputProblem refused = open_record_file(argument, handles)) {
        problem = line_of(refused);
        return false;
    }
    struct stat source {};
    if (fstat(handles.input, &source) == 0 && S_ISREG(source.st_mode)) {
        input.source_device = static_cast<std::uint64_t>(source.st_dev);
        input.source_inode = static_cast<std::uint64_t>(source.st_ino);
    }
    // Records in MARCXML, MARC-in-JSON or .mrk are run as the viewer shows
    // them: converted to ISO 2709 in a temporary file of their own.
    InputReading reading;
    reading.bounds = bounds;
    reading.note = [&](const InputProblem& met) {
        if (input.copy_problem.empty()) input.copy_problem = line_of(met);
    };
    const InputRead read = read_record_file(input.file, handles, reading);
    switch (read.end) {
    case InputEnd::Failed:
        problem = line_of(read.problem);
        return false;
    case InputEnd::Empty:
    case InputEnd::Escaped:
        return true;
    case InputEnd::Ready:
        break;
    }
    if (!input.file.record) {
        problem = std::strerror(ENOMEM);
        return false;
    }
    if (input.file.first_record < 0) {
        skip_blanks(*input.file.record, input.file.stream);
        input.file.first_record = input.file.stream.tell();
    }
    return true;
}

BatchTotals run_batch(BatchInput& input, const BatchWorkMaker& make_work, int out_fd, const BatchNumbering& numbering,
                      const PieceScanSettings& settings, std::size_t drop_first) {
    BatchTotals totals;
    if (input.file.record && input.file.size > input.file.first_record) {
        const SigpipeHeld sigpipe_held;
        const PieceRange range = record_range(input.file.first_record, input.file.size, input.file.size);
        const ByteStream& file = input.file.stream;
        const PieceReader reader = [&file](std::uint8_t* dest, std::size_t count, std::int64_t offset) {
            return file.read_at(dest, count, offset);
        };
        const bool numbered = static_cast<bool>(numbering);
        // Enough for the outcomes the scan holds in flight and a piece in each worker.
        OutputBuffers buffers(static_cast<std::size_t>(scan_workers(settings)) * 5 + 16);
        PieceScan scan(reader, range, settings,
                       [&] { return record_walker(input, make_work(), numbered, buffers); });
        PieceOutcome outcome;
        PieceView piece;
        std::string numbered_bytes;
        bool writing = true;
        while (writing) {
            while (writing && scan.take_next(outcome, piece)) {
                std::string_view out = outcome.bytes;
                if (numbered && !outcome.bytes.empty()) {
                    numbered_bytes.clear();
                    std::size_t made_from = 0;
                    for (std::size_t m = 0; m + 1 < outcome.marks.size(); m += 2) {
                        const std::size_t made_to = outcome.marks[m + 1];
                        numbering(totals.records + outcome.marks[m] + 1,
                                  std::string_view(outcome.bytes).substr(made_from, made_to - made_from),
                                  numbered_bytes);
                        made_from = made_to;
                    }
                    out = numbered_bytes;
                }
                if (drop_first > 0 && !out.empty()) {
                    out.remove_prefix(std::min(drop_first, out.size()));
                    drop_first = 0;
                }
                if (outcome.failed) totals.stopped_at = totals.records + outcome.count + 1;
                totals.records += outcome.count;
                totals.counted += outcome.matched;
                totals.damaged += outcome.tally;
                if (!out.empty() && !write_all(out_fd, out)) {
                    totals.problem = fill_message(messages::OUTPUT_WRITE_FAILED, {std::strerror(errno)});
                    totals.output_failed = true;
                    writing = false;
                    scan.stop();
                }
                buffers.give_back(std::move(outcome.bytes));
            }
            if (!writing || scan.finished()) break;
            scan.wait(TAKER_WAIT_MS);
        }
        // A piece past the one that stopped the run is not wanted, read or not.
        if (writing && totals.stopped_at == 0 && scan.read_failed()) totals.problem = message_line(messages::READ_FAILED, input.name);
    }
    if (totals.problem.empty()) totals.problem = input.copy_problem;
    return totals;
}

bool output_is_the_input(const BatchInput& input, int out_fd) {
    struct stat out {};
    if (input.source_inode == 0 || fstat(out_fd, &out) != 0 || !S_ISREG(out.st_mode)) return false;
    return static_cast<std::uint64_t>(out.st_dev) == input.source_device &&
           static_cast<std::uint64_t>(out.st_ino) == input.source_inode;
}

bool write_batch_output(int out_fd, std::string_view bytes, std::string& problem) {
    const SigpipeHeld sigpipe_held;
    if (write_all(out_fd, bytes)) return true;
    problem = fill_message(messages::OUTPUT_WRITE_FAILED, {std::strerror(errno)});
    return false;
}

bool batch_output_ready(const BatchRequest& request, int out_fd, std::FILE* err) {
    struct stat out {};
    if (out_fd < 0 || fstat(out_fd, &out) != 0) {
        tell_batch(err, messages::OUTPUT_NOT_OPEN);
        return false;
    }
    if (!S_ISREG(out.st_mode)) return true;
    for (const std::string& file : request.files) {
        const bool from_stdin = file == STDIN_ARGUMENT;
        struct stat in {};
        const int got = from_stdin ? fstat(STDIN_FILENO, &in) : stat(file.c_str(), &in);
        if (got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            tell_batch(err, fill_message(messages::OUTPUT_IS_INPUT, {from_stdin ? messages::STDIN_NAME : file}));
            return false;
        }
    }
    return true;
}

bool open_run_input(const BatchRequest& request, const std::string& argument, int out_fd, BatchInput& input,
                    std::FILE* err) {
    std::string problem;
    CopyBounds bounds;
    bounds.most_bytes = request.copy_limit;
    if (!open_batch_input(argument, input, problem, bounds)) {
        tell_batch(err, problem);
        return false;
    }
    if (output_is_the_input(input, out_fd)) {
        tell_batch(err, fill_message(messages::OUTPUT_IS_INPUT, {input.name}));
        return false;
    }
    return true;
}

void tell_batch(std::FILE* err, const std::string& line) {
    std::fprintf(err, "vellumin: %s\n", visible_text(line).c_str());
    std::fflush(err);
}

void run_each_file(const BatchRequest& request, int out_fd, std::FILE* err, BatchOutcome& outcome,
                   const std::function<void(BatchInput&)>& run_file) {
    for (const std::string& file : request.files) {
        BatchInput input;
        if (!open_run_input(request, file, out_fd, input, err)) {
            outcome.failed = true;
            continue;
        }
        run_file(input);
        if (outcome.output_failed) break;
    }
}

void tell_records(std::FILE* err, const char* format, const std::string& name, std::int64_t count) {
    if (count > 0) tell_batch(err, fill_message(format, {name, std::to_string(count), count == 1 ? "" : "s"}));
}

}  // namespace vellumin
