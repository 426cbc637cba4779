// F7 and Shift-F7: the search of last_search on the finder, from the record
// shown, with the record tests of query/record_tests.h, and what the user is
// told when it finds nothing or cannot go on.
#include <string>

#include "dialogs/dialogs.h"
#include "platform/unicode_text.h"
#include "query/query.h"
#include "query/record_tests.h"
#include "text/messages.h"
#include "text/search_text.h"
#include "viewer/session.h"

namespace vellumin {

// The record number and the match marks change only in the Found case. This function does not load
// the record it finds; the caller has to do that from record_no.
bool search_records(Session& session, SearchDirection direction) {
    const Query query = read_query(session.last_search, QueryUse::Search);
    if (query.kind == Query::Kind::Error) {
        tell_user_wrapped(session.platform, messages::BAD_QUERY, query_error_text(query.error));
        return false;
    }
    // Taken before the search but stored only when a record is found: a plain query marks its
    // folded text, another kind what query_mark_text gives.
    const std::u32string folded = query.kind == Query::Kind::Plain ? fold_query(query.plain) : query_mark_text(query);
    // Null lets the finder take the whole file. The same pointer later picks the wording for a
    // search that found nothing.
    const RecordSet* const within = filter_on(session) ? &session.filter.matches : nullptr;
    FindResult found = find_record(session, query_test(*session.file.record, session.charset, query), direction, within);
    switch (found.kind) {
    case FindResult::Kind::Found:
        session.record_no = found.record_no;
        session.match_text = folded;
        session.match_record = found.record_no;
        session.current_view = ViewKind::Fields;
        if (found.wrapped) session.notice = messages::SEARCH_WRAP_NOTICE;
        // There is one notice string, so this assignment replaces the plain wrap notice; its
        // wrapped variant has to tell both facts.
        if (query.searched_as_text) {
            session.notice = found.wrapped ? messages::SEARCHED_AS_TEXT_WRAP_NOTICE : messages::SEARCHED_AS_TEXT_NOTICE;
        }
        return true;
    case FindResult::Kind::NotFound: {
        session.damaged_count = found.damaged;
        std::string text;
        // The text is kept as UTF-32 code points, and the message takes UTF-8 bytes.
        for (char32_t c : session.last_search) text += utf8_of(c);
        const char* told = within != nullptr ? messages::NOT_FOUND_AMONG_MATCHES : messages::NOT_FOUND;
        if (query.searched_as_text) {
            told = within != nullptr ? messages::NOT_FOUND_AS_TEXT_AMONG_MATCHES : messages::NOT_FOUND_AS_TEXT;
        }
        tell_user(session.platform, told, text);
        return false;
    }
    case FindResult::Kind::Escaped:
        return false;
    case FindResult::Kind::ReadFailed:
        tell_user(session.platform, messages::FIND_READ_FAILED, session.in_name);
        return false;
    case FindResult::Kind::TooCostly:
        // The number goes into the message alone; session.record_no stays.
        tell_user(session.platform, messages::PATTERN_TOO_COSTLY, std::to_string(found.record_no));
        return false;
    }
    return false;
}

}  // namespace vellumin
