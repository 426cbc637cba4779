// Export (F9): the record shown, the filter's records or the whole file written
// to a file in one of the export formats (formats/record_writer.h), under the
// guards of every output file (records/output_file.h): never the input, never a
// FIFO; a new file, an append and an overwrite are written beside the file and
// put in its place once complete (an append copies the file's bytes first,
// under its lock), so a failed or abandoned export, a signal or kill -9 leaves
// the file as it was. A file that exists is asked about as F2 asks, starting
// on Append; a MARCXML or JSON file is one document and takes no append, and
// an ISO 2709 file takes one only when it ends with a whole record. Damaged
// records are skipped and counted, except in ISO 2709 as it stands, which
// copies every record that ends with its terminator byte for byte. Records
// that converted input could not give (stand-ins) are no records: they are
// left out in every format and counted with the damaged ones. An input that
// ends before its last record (cut short under the viewer) fails the export.
// The whole file and the filter's records go with the progress window, and
// Esc gives up. A summary ends it.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "dialogs/progress.h"
#include "marc/input_format.h"
#include "platform/unicode_text.h"
#include "records/output_file.h"
#include "records/record_set.h"
#include "text/messages.h"
#include "viewer/session.h"

namespace vellumin {

namespace {

constexpr std::size_t FLUSH_AT = 1024 * 1024;  // output gathered before it is written
constexpr int RECORDS_PER_STEP = 256;          // records between two looks at the keys

// What came of an export's records.
struct ExportTally {
    std::int64_t written = 0;
    std::int64_t damaged = 0;   // skipped: they fail the structure check, or are stand-ins
    std::int64_t too_long = 0;  // skipped: longer in UTF-8 than ISO 2709 can state
    bool escaped = false;
    bool read_failed = false;
};

std::string utf8_text(const std::u32string& text) {
    std::string utf8;
    for (char32_t c : text) utf8 += utf8_of(c);
    return utf8;
}

// Whether name leads to the input file: by the same name, or to the same file.
bool names_input(const Session& session, const std::string& name) {
    if (name == session.in_name) return true;
    struct stat out_st {};
    struct stat in_st {};
    if (stat(name.c_str(), &out_st) != 0) return false;
    if (!session.file.stream.is_open() || fstat(session.file.stream.fd(), &in_st) != 0) return false;
    return out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino;
}

// Writes the records asked for through one writer, gathering the output and
// handing it to the file a piece at a time.
class RecordExport {
public:
    RecordExport(Session& session, RecordWriter& writer, ByteStream& out, ExportTally& tally)
        : session_(session), writer_(writer), out_(out), tally_(tally), record_(record_new(session.file.record->format)) {
        gathered_ = writer_.start();
    }

    // Record n, from its start: the input is positioned there. Leaves the input
    // at the next record's start; false when the input or the output failed.
    bool take_record_here() {
        ByteStream& file = session_.file.stream;
        const std::int64_t start = file.tell();
        const std::uint8_t terminator = session_.file.record->record_terminator;
        std::uint8_t leader[LEADER_LENGTH];
        const std::int64_t head = file.read_at(leader, sizeof leader, start);
        if (head <= 0) {
            // The file ends (or fails) where the index has a record: it was cut
            // short, or cannot be read, under the viewer.
            tally_.read_failed = true;
            return false;
        }
        if (session_.source_format != InputFormat::Iso2709 &&
            starts_as_stand_in(leader, static_cast<std::size_t>(head))) {
            ++tally_.damaged;
            file.find_byte(terminator);
            return true;
        }
        record_clear(*record_);
        const bool read = read_record(*record_, file);
        if (read && check_record(*record_) == CheckResult::Ok) {
            const std::string_view image(reinterpret_cast<const char*>(record_->raw.get()), record_->raw_size);
            const ViewerCharset charset = export_charset(*record_, session_.charset);
            const std::size_t before = gathered_.size();
            if (tally_.written > 0) gathered_ += writer_.between();
            const WriteResult result = writer_.write(image, charset, gathered_);
            if (result != WriteResult::Written) gathered_.resize(before);
            switch (result) {
            case WriteResult::Written:
                ++tally_.written;
                break;
            case WriteResult::TooLong:
                ++tally_.too_long;
                break;
            case WriteResult::Unsound:
            case WriteResult::NoLibrary:
            case WriteResult::StandIn:  // not reached: a stand-in fails the check
                ++tally_.damaged;
                break;
            }
            return gathered_.size() < FLUSH_AT || flush();
        }
        // A damaged record ends at its terminator, or at the end of the file.
        file.seek(start, ByteStream::Whence::Start);
        const bool whole = file.find_byte(terminator);
        const std::int64_t end = std::max(file.tell(), start);
        if (converts_texts(writer_.format()) || !whole) {
            // As it stands, a record cut off by the end of the file is no
            // record a reader could tell from the next one appended.
            ++tally_.damaged;
            return true;
        }
        const std::size_t before = gathered_.size();
        gathered_.resize(before + static_cast<std::size_t>(end - start));
        const std::int64_t got = file.read_at(reinterpret_cast<std::uint8_t*>(gathered_.data() + before),
                                              static_cast<std::size_t>(end - start), start);
        if (got != end - start) {
            tally_.read_failed = true;
            return false;
        }
        file.seek(end, ByteStream::Whence::Start);
        ++tally_.written;
        return gathered_.size() < FLUSH_AT || flush();
    }

    bool take_record(std::int64_t n) {
        seek_record(session_.file, n);
        return take_record_here();
    }

    bool finish() {
        gathered_ += writer_.end();
        return flush();
    }

private:
    bool flush() {
        const bool written = out_.write_item(gathered_.data(), gathered_.size());
        gathered_.clear();
        return written;
    }

    Session& session_;
    RecordWriter& writer_;
    ByteStream& out_;
    ExportTally& tally_;
    std::unique_ptr<MarcRecord> record_;
    std::string gathered_;
};

// The records of the whole file or of the filter, in order, with the
// progress window and Esc. The whole file is read straight on; the filter's
// records are each sought.
bool export_with_progress(Session& session, RecordExport& records, ExportTally& tally, bool filtered) {
    Platform& platform = session.platform;
    ProgressBar bar(platform.screen());
    SavedRect under_bar;
    save_rect(platform.screen(), bar.cover(), under_bar);
    bar.draw();
    const std::int64_t total = filtered ? session.filter.matches.count : session.file.record_count;
    const auto next_after = [&](std::int64_t n) -> std::int64_t {
        if (filtered) return next_member(session.filter.matches, n);
        return n < session.file.record_count ? n + 1 : 0;
    };
    std::int64_t next = next_after(0);
    std::int64_t done = 0;
    bool sound = true;
    if (!filtered && next != 0) seek_record(session.file, next);
    const WorkOutcome worked = run_work(
        platform,
        [&] {
            save_rect(platform.screen(), bar.cover(), under_bar);
            bar.redraw();
        },
        [&](std::int32_t) {
            for (int i = 0; i < RECORDS_PER_STEP && next != 0; ++i, ++done, next = next_after(next)) {
                if (!(filtered ? records.take_record(next) : records.take_record_here())) {
                    sound = false;
                    return false;
                }
            }
            bar.fill_to(static_cast<int>(done * PROGRESS_CELLS / std::max<std::int64_t>(total, 1)));
            return next != 0;
        });
    restore_rect(platform.screen(), bar.cover(), under_bar);
    if (worked == WorkOutcome::Escaped) {
        tally.escaped = true;
        return false;
    }
    return sound;
}

bool export_chosen(Session& session, const ExportChoice& choice, RecordExport& records, ExportTally& tally) {
    bool sound = true;
    switch (choice.scope) {
    case ExportScope::RecordShown:
        sound = records.take_record(session.record_no);
        break;
    case ExportScope::Filtered:
        sound = export_with_progress(session, records, tally, true);
        break;
    case ExportScope::WholeFile:
        sound = export_with_progress(session, records, tally, false);
        break;
    }
    return sound && records.finish();
}

void tell_summary(Session& session, const ExportTally& tally, const std::string& name) {
    const std::int64_t skipped = tally.damaged + tally.too_long;
    const std::string plural = tally.written == 1 ? "" : "s";
    // The counts go in first; the name, which tell_user fits into the box, last.
    const std::string format =
        skipped == 0
            ? fill_message(messages::EXPORT_DONE, {std::to_string(tally.written), plural, "%s"})
            : fill_message(messages::EXPORT_DONE_SKIPPED, {std::to_string(tally.written), plural, "%s",
                                                           std::to_string(tally.damaged),
                                                           std::to_string(tally.too_long)});
    tell_user(session.platform, format.c_str(), name);
}

}  // namespace

void export_records(Session& session) {
    Platform& platform = session.platform;
    ExportChoice choice;
    choice.format = session.export_format;
    choice.file_name = session.export_name;
    if (!ask_export(platform, choice, filtered_record_count(session))) return;
    session.export_format = choice.format;
    session.export_name = choice.file_name;
    const std::string name = utf8_text(choice.file_name);

    RecordWriter writer(choice.format);
    if (!writer.ready()) {
        message_box(platform, messages::EXPORT_NO_LIBRARY);
        return;
    }
    if (names_input(session, name)) {
        tell_user(platform, messages::IS_THE_INPUT, session.in_name);
        return;
    }
    const bool is_new = !entry_exists(name);
    // A link whose target is missing makes its target, written in place.
    bool created = false;
    Descriptor output(is_new ? -1 : open_output(name, created));
    struct stat before {};
    if (!is_new) {
        if (output.fd < 0) {
            tell_user(platform, errno == ENXIO ? messages::NOT_A_FILE : messages::WRITE_FAILED, name);
            return;
        }
        if (fstat(output.fd, &before) != 0) {
            tell_user(platform, messages::WRITE_FAILED, name);
            return;
        }
        if (!S_ISREG(before.st_mode) && !S_ISCHR(before.st_mode)) {
            tell_user(platform, messages::NOT_A_FILE, name);
            return;
        }
        if (same_file(before, session.file.stream.fd())) {
            tell_user(platform, messages::IS_THE_INPUT, session.in_name);
            return;
        }
    }
    bool overwrite = false;
    if (!is_new && !created && S_ISREG(before.st_mode) && before.st_size > 0) {
        const OverwriteAnswer answer = ask_overwrite(platform, name);
        if (answer == OverwriteAnswer::Cancel) return;
        overwrite = answer == OverwriteAnswer::Overwrite;
        const bool one_document = choice.format == ExportFormat::MarcXml || choice.format == ExportFormat::Json;
        if (!overwrite && one_document) {
            tell_user(platform, messages::EXPORT_NO_APPEND, name);
            return;
        }
    }

    ExportTally tally;
    const OutputWork work = [&](ByteStream& out) {
        RecordExport records(session, writer, out, tally);
        return export_chosen(session, choice, records, tally);
    };
    bool done = false;
    int failure = 0;
    ReplaceResult result = ReplaceResult::Failed;
    if (is_new) {
        result = write_new_file(name, work, failure);
        // A folder that takes no new file is an error writing the file: there
        // was none to overwrite.
        if (result == ReplaceResult::DirectoryRefused) result = ReplaceResult::Failed;
    } else if (S_ISCHR(before.st_mode) || created) {
        // A device such as /dev/null takes the records as they come, and so
        // does the target a link led to, made just now (removed on failure).
        if (fcntl(output.fd, F_SETFL, O_APPEND) != 0) {
            tell_user(platform, messages::WRITE_FAILED, name);
            return;
        }
        if (append_output(output, before, work)) {
            result = ReplaceResult::Replaced;
        } else if (created) {
            remove_created(name, before);
        }
    } else {
        ReplaceRequest request;
        request.name = name;
        request.input_fd = session.file.stream.fd();
        request.append = !overwrite;
        // An ISO 2709 file ends with a whole record, or takes no more.
        if (choice.format == ExportFormat::Iso2709) request.terminator = session.file.record->record_terminator;
        if (choice.format == ExportFormat::Utf8) request.terminator = RECORD_TERMINATOR;
        const ReplaceOutcome replaced = replace_file(request, work);
        result = replaced.result;
        failure = replaced.failure;
    }
    switch (result) {
    case ReplaceResult::Replaced:
        done = true;
        break;
    case ReplaceResult::Changed:
        tell_user(platform, messages::CHANGED_MEANWHILE, name);
        return;
    case ReplaceResult::NotWhole:
        tell_user(platform, messages::APPEND_NOT_WHOLE, name);
        return;
    case ReplaceResult::DirectoryRefused:
        tell_user_why(session.platform, messages::OVERWRITE_REFUSED, name, failure);
        return;
    case ReplaceResult::Failed:
        break;
    }
    if (done) {
        tell_summary(session, tally, name);
    } else if (tally.escaped) {
        tell_user(platform, messages::EXPORT_STOPPED, name);
    } else if (tally.read_failed) {
        tell_user(platform, messages::READ_FAILED, session.in_name);
    } else {
        tell_user(platform, messages::WRITE_FAILED, name);
    }
}

}  // namespace vellumin
