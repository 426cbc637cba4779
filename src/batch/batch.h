// The batch runs: no screen and no keys. The input is opened as the viewer
// opens it (a file, or "-" for standard input; a pipe, a FIFO or gzip data is
// first copied into an unlinked temporary file), every record of it is handed
// to workers over pieces of the file on the CPUs the process may use
// (scan/piece_scan.h), and what the workers make of the records is written to
// an output descriptor in file order. The exit statuses follow grep's: 0 when
// a record counted, 1 when none did, 2 on an error. What a run tells goes to
// standard error as "vellumin: ..." lines, its messages in text/messages.h,
// every control byte in them shown as an escape (visible_text).
//
// A run names what it does with a record in a BatchWork; the opening, the
// workers, the ordered output and the status are shared here. Given several
// files, a run takes them in turn, as grep does: one that cannot be had is
// told and the next one run; an output that refuses bytes ends the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "batch/batch_request.h"
#include "batch/exit_status.h"
#include "marc/byte_stream.h"
#include "marc/marc.h"
#include "records/record_file.h"
#include "records/spool.h"
#include "scan/piece_scan.h"

namespace vellumin {

struct BatchInput {
    std::string name;  // what the messages call it: the path, or "standard input"
    // The input as the viewer holds it too: its stream (or the copy or
    // conversion read in its place), its size, first_record its first
    // record's first byte, and its record, which gives the separators for the
    // structure check: none when the input holds nothing but padding. A batch
    // run builds no index.
    RecordFile file;
    // A problem met while the input was copied (compressed data damaged or cut
    // short, a read error): the records that came before it are run, and then
    // it is told and the run fails. Empty when there was none.
    std::string copy_problem;
    // The file the records were read from, as opened (before any copy), so
    // that an output redirected onto it is known; 0 and 0 when it is no
    // regular file.
    std::uint64_t source_device = 0;
    std::uint64_t source_inode = 0;
};

// Opens argument ("-": standard input, which must not be a terminal) and finds
// where its records begin; false with the line to tell (without "vellumin: ")
// when it cannot be had or holds something other than MARC records. Input that
// must be copied first is copied within bounds.
bool open_batch_input(const std::string& argument, BatchInput& input, std::string& problem,
                      const CopyBounds& bounds = {});

// Whether out_fd is the regular file the input was read from (as
// `vellumin --find QUERY books.mrc >> books.mrc` makes it): a run refuses to
// write there, as the input is never written.
bool output_is_the_input(const BatchInput& input, int out_fd);

// One record as a worker sees it.
struct BatchRecord {
    const std::uint8_t* bytes = nullptr;  // its first byte
    std::int64_t available = 0;           // bytes read from there on: the whole image when it has one
    std::int32_t length = 0;              // its image's length (image_length); 0 when it has none
    bool damaged = false;                 // it cannot be read or fails the structure check
    // Set by a work that cannot tell what to do with the record (its query is
    // too costly for a text of it): the run stops there, as after a write
    // failure, and BatchTotals::stopped_at names it.
    bool untestable = false;
};

// What a run does with one record, on a worker's thread: appends what it
// writes for the record to out, and returns whether the record counts. Each
// worker makes its own (BatchWorkMaker, called in each worker's thread, from
// several at once), so a work may keep state.
using BatchWork = std::function<bool(BatchRecord& record, std::string& out)>;
using BatchWorkMaker = std::function<BatchWork()>;
// When a run needs the records' numbers (1-based, in file order): called on the
// calling thread, in file order, for each record whose work appended bytes,
// with those bytes; what it appends to out is written in their place.
using BatchNumbering = std::function<void(std::int64_t number, std::string_view made, std::string& out)>;

struct BatchTotals {
    std::int64_t records = 0;  // records handed to the work
    std::int64_t counted = 0;  // those it returned true for
    std::int64_t damaged = 0;  // those among them that are damaged
    // The number of the record the work could not tell about, where the run
    // stopped (what came before it was written); 0: none. The run names the
    // problem.
    std::int64_t stopped_at = 0;
    // Empty when every record was run and every byte written; otherwise the
    // line to tell (a read or write failure, or the input's copy_problem).
    std::string problem;
    bool output_failed = false;  // the problem is the output's: no more can be written
};

// Runs work over every record of input, writing what it makes to out_fd in
// file order. A write that fails (EPIPE, ENOSPC, ...) ends the run; SIGPIPE is
// held off while it runs, so a closed pipe is an error told, not the end of the
// process. settings: the pieces and workers (tests make them tiny).
// drop_first: bytes left out at the start of the first bytes the work makes
// (a separator the work puts before every record, the first one's not wanted).
BatchTotals run_batch(BatchInput& input, const BatchWorkMaker& make_work, int out_fd,
                      const BatchNumbering& numbering = {}, const PieceScanSettings& settings = {},
                      std::size_t drop_first = 0);

// Writes bytes to out_fd as run_batch writes, SIGPIPE held off; false with
// the line to tell when the output refuses them.
bool write_batch_output(int out_fd, std::string_view bytes, std::string& problem);

// "vellumin: line" on err, on a line of its own, its control bytes shown as
// escapes.
void tell_batch(std::FILE* err, const std::string& line);

// Whether a run may write to out_fd at all, asked before any file is opened;
// false once the problem is told on err. It may not when out_fd is closed
// (the first file opened would take its number; OUTPUT_NOT_OPEN), nor when it
// is one of the files named, "-" among them, as `vellumin --find QUERY a.mrc
// b.mrc >> b.mrc` makes it: nothing is written then, not even the records of
// the other files, as the input is never written (OUTPUT_IS_INPUT).
bool batch_output_ready(const BatchRequest& request, int out_fd, std::FILE* err);

// open_batch_input for one file of the request (argument), copied within
// its copy limit, and refused when out_fd is that very file; false once the
// problem is told on err.
bool open_run_input(const BatchRequest& request, const std::string& argument, int out_fd, BatchInput& input,
                    std::FILE* err);

// What the files of a run come to together, as grep's status: a file that
// failed outweighs a record counted in any other.
struct BatchOutcome {
    bool failed = false;
    bool counted = false;
    bool output_failed = false;  // no further file is run

    void add(const BatchTotals& totals) {
        failed = failed || !totals.problem.empty();
        counted = counted || totals.counted > 0;
        output_failed = output_failed || totals.output_failed;
    }
    int status() const {
        if (failed) return BATCH_FAILED;
        return counted ? BATCH_COUNTED : BATCH_NONE_COUNTED;
    }
};

// Runs run_file on each file of the request in turn, opened by
// open_run_input: a file that cannot be opened is told and makes the outcome
// failed, and no file is run once the output failed. run_file adds what it
// found to outcome.
void run_each_file(const BatchRequest& request, int out_fd, std::FILE* err, BatchOutcome& outcome,
                   const std::function<void(BatchInput&)>& run_file);

// A count of a file's records told on err, when there are any: format holds
// the file's name, the count and the plural's "s".
void tell_records(std::FILE* err, const char* format, const std::string& name, std::int64_t count);

}  // namespace vellumin
