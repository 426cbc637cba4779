// F3, the filter: a query run over every record of the file on the scanning
// engine (records/record_finder.h), after which only the records it holds for are
// shown. Its matches are a RecordSet of one bit per record. A query that does
// not parse, that matches nothing, that is too costly for a record's text, or
// whose pass is given up or cannot read the file leaves the whole file shown. F3 while the filter is on clears it,
// and the record shown stays.
#include <string>

#include "dialogs/dialogs.h"
#include "platform/unicode_text.h"
#include "query/query.h"
#include "records/record_finder.h"
#include "text/messages.h"
#include "viewer/session.h"

namespace vellumin {

namespace {

std::string utf8_text(const std::u32string& text) {
    std::string utf8;
    for (char32_t c : text) utf8 += utf8_of(c);
    return utf8;
}

void clear_filter(Session& session) {
    session.filter.on = false;
    session.filter.query.clear();
    session.filter.matches = RecordSet{};  // its memory goes with it
    session.notice = messages::FILTER_OFF_NOTICE;
}

}  // namespace

bool run_filter(Session& session) {
    Platform& platform = session.platform;
    if (session.filter.on) {
        clear_filter(session);
        return false;
    }
    std::u32string text = session.last_filter;
    if (!ask_search_text(platform, text, TextPrompt::Filter)) return false;
    session.last_filter = text;
    return set_filter(session, text);
}

bool set_filter(Session& session, const std::u32string& text) {
    Platform& platform = session.platform;
    const Query query = read_query(text, QueryUse::Search);
    if (query.kind == Query::Kind::Error) {
        tell_user_wrapped(platform, messages::BAD_QUERY, query_error_text(query.error));
        return false;
    }
    RecordSet matches;
    const FilterScan scan = filter_records(session, query_test(*session.file.record, session.charset, query), matches);
    switch (scan.kind) {
    case FilterScan::Kind::Escaped:
        return false;
    case FilterScan::Kind::ReadFailed:
        tell_user(platform, messages::FIND_READ_FAILED, session.in_name);
        return false;
    case FilterScan::Kind::TooCostly:
        tell_user(platform, messages::PATTERN_TOO_COSTLY, std::to_string(scan.record_no));
        return false;
    case FilterScan::Kind::Done:
        session.damaged_count = scan.damaged;
        break;
    }
    if (matches.count == 0) {
        tell_user(platform, query.searched_as_text ? messages::NO_RECORD_HOLDS_TEXT : messages::NO_RECORD_MATCHES,
                  utf8_text(text));
        return false;
    }
    if (query.searched_as_text) session.notice = messages::SEARCHED_AS_TEXT_NOTICE;
    session.filter.on = true;
    session.filter.query = text;
    session.filter.matches = std::move(matches);
    session.record_no = nth_member(session.filter.matches, 1);
    return true;
}

}  // namespace vellumin
