// F2 with the filter on: its matches saved byte for byte in file order into a
// new out.mrc, appended to or written over an existing one (a peer reads the
// result whole), the record shown alone, Cancel, Esc during the save, and
// matches spread over a file whose index holds every tenth record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
namespace fs = std::filesystem;

void type(HeadlessPlatform& platform, const std::string& ascii) {
    for (char c : ascii) platform.press(HP::character(c));
}

// The records of a file, each through its terminator.
std::vector<std::string> split_records(const std::string& file) {
    std::vector<std::string> records;
    std::size_t start = 0;
    for (std::size_t end = file.find('\x1d'); end != std::string::npos; end = file.find('\x1d', start)) {
        records.push_back(file.substr(start, end + 1 - start));
        start = end + 1;
    }
    return records;
}

// Records r1..r12; the 245 $a of r3, r7 and r11 says "Needle".
std::string twelve_records() {
    std::string file;
    for (int n = 1; n <= 12; ++n) {
        const bool member = n == 3 || n == 7 || n == 11;
        file += marc_record({{"001", "r" + std::to_string(n)},
                             {"245", std::string("10\x1f" "a") + (member ? "Needle" : "Plain")}});
    }
    return file;
}

// How many records yaz-marcdump reads in a file, and whether it said more;
// -1 when it is not installed.
int peer_count(const fs::path& file, bool& complained) {
    complained = false;
    if (std::system("command -v yaz-marcdump >/dev/null 2>&1") != 0) return -1;
    const std::string command = "yaz-marcdump -np '" + file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    int count = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        long number = 0, offset = 0;
        if (std::sscanf(line, "<!-- Record %ld offset %ld", &number, &offset) == 2) {
            ++count;
        } else {
            complained = true;
        }
    }
    pclose(pipe);
    return count;
}

class Extract : public ViewerRun {
protected:
    void filter_by(const std::string& query) {
        platform.press(HP::F3);
        type(platform, query);
        platform.press(HP::ENTER);
    }
    // The title row's notice, or the message box's text, on the last screen.
    std::string told() const {
        const TextScreen& screen = screen_at(waits() - 1);
        std::string rows = row_text(screen, 1);
        for (int row = 9; row <= 16; ++row) rows += row_text(screen, row);
        return rows;
    }
};

TEST_F(Extract, TheMatchesGoByteForByteIntoOutMrc) {
    struct Case {
        const char* name;
        const char* before;            // out.mrc at start; nullptr: none
        std::vector<KeyValue> answer;  // after the question of F2 (Enter: All matches)
        std::vector<int> saved;        // records of in.mrc after what out.mrc held
        bool old_kept;                 // what out.mrc held stays in front
        const char* notice;
    };
    const std::string old = titled_record("Old");
    const Case cases[] = {
        {"a new file", nullptr, {HP::ENTER}, {3, 7, 11}, false, "3 matches saved in the new file out.mrc (3 records)"},
        {"appended", "old", {HP::ENTER, HP::ENTER}, {3, 7, 11}, true, "3 matches appended to out.mrc (4 records)"},
        {"written over", "old", {HP::ENTER, HP::LEFT, HP::ENTER}, {3, 7, 11}, false,
         "3 matches written over out.mrc (3 records)"},
        {"the record shown alone", nullptr, {HP::RIGHT, HP::ENTER}, {3}, false,
         "Record 3 saved in the new file out.mrc (1 record)"},
        {"cancelled", "old", {HP::ESC}, {}, true, nullptr},
        {"the existing file's question cancelled", "old", {HP::ENTER, HP::ESC}, {}, true, nullptr},
    };
    const std::string input = twelve_records();
    const std::vector<std::string> records = split_records(input);
    ASSERT_EQ(records.size(), 12u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        fs::remove(dir() / "out.mrc");
        write_file("in.mrc", input);
        if (c.before != nullptr) write_file("out.mrc", old);
        filter_by("245$a:needle");
        platform.press(HP::F2);
        for (KeyValue key : c.answer) platform.press(key);
        EXPECT_EQ(run_on("in.mrc"), 0);
        std::string expected = c.old_kept ? old : "";
        for (int n : c.saved) expected += records[static_cast<std::size_t>(n - 1)];
        if (c.before == nullptr && c.saved.empty()) {
            EXPECT_FALSE(fs::exists(dir() / "out.mrc"));
        } else {
            EXPECT_EQ(read_file("out.mrc"), expected);
        }
        if (c.notice != nullptr) {
            EXPECT_NE(told().find(c.notice), std::string::npos) << told();
        }
        bool complained = false;
        const int peer = peer_count(dir() / "out.mrc", complained);
        if (peer >= 0 && !expected.empty()) {
            EXPECT_EQ(peer, static_cast<int>(split_records(expected).size()));
            EXPECT_FALSE(complained);
        }
    }
}

TEST_F(Extract, TheQuestionSaysHowManyMatchesThereAre) {
    write_file("in.mrc", twelve_records());
    filter_by("245$a:needle");
    platform.press(HP::F2);
    run_on("in.mrc");
    std::string question;  // the question's window, on the screen F2 left
    for (int row = 9; row <= 16; ++row) question += row_text(screen_at(2 + 12 + 1), row);
    EXPECT_NE(question.find("Save the 3 matches of the filter to out.mrc?"), std::string::npos) << question;
    EXPECT_NE(question.find(" All matches   This record   Cancel "), std::string::npos) << question;
}

TEST_F(Extract, EscDuringTheSaveLeavesOutMrcAsItWas) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing out.mrc, appended to" : "no out.mrc");
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        fs::remove(dir() / "out.mrc");
        write_file("in.mrc", twelve_records());
        if (existing) write_file("out.mrc", titled_record("Old"));
        filter_by("245$a:needle");
        platform.press(HP::F2);
        if (existing) platform.press(HP::ENTER);  // All matches
        platform.press(HP::ENTER, {HP::ESC});      // All matches, or Append; Esc while it runs
        EXPECT_EQ(run_on("in.mrc"), 0);
        if (existing) {
            EXPECT_EQ(read_file("out.mrc"), titled_record("Old"));
        } else {
            EXPECT_FALSE(fs::exists(dir() / "out.mrc"));
        }
        // Nothing is left beside it.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), existing ? 2u : 1u);
    }
}

// An out.mrc that ends inside a record (or in anything but a terminator)
// takes no more records, from F2 alone or with the filter on: a record glued
// onto the fragment would be read as part of it.
TEST_F(Extract, NoAppendOntoAFileThatEndsInsideARecord) {
    const std::string whole = titled_record("Old");
    struct Row {
        const char* name;
        std::string before;  // out.mrc at the start
        bool filtered;
        bool refused;
    };
    const Row rows[] = {
        {"F2, a cut record", whole.substr(0, whole.size() - 3), false, true},
        {"F2 with the filter, a cut record", whole.substr(0, whole.size() - 3), true, true},
        {"F2, text", "notes\n", false, true},
        {"F2, a whole record", whole, false, false},
        {"F2 with the filter, a whole record", whole, true, false},
    };
    write_file("in.mrc", twelve_records());
    const std::string refusal = "Can't append to out.mrc: it does not end with a whole record";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("out.mrc", row.before);
        if (row.filtered) {
            filter_by("245$a:needle");
            platform.press(HP::F2);
            platform.press(HP::ENTER);  // All matches
        } else {
            platform.press(HP::F2);
        }
        platform.press(HP::ENTER);  // Append
        platform.press(HP::ENTER);  // the message, if one comes
        EXPECT_EQ(run_on("in.mrc"), 0);
        bool told_so = false;
        for (std::size_t i = 0; i < waits(); ++i) {
            for (int r = 9; r <= 16; ++r) told_so = told_so || row_text(screen_at(i), r).find(refusal) != std::string::npos;
        }
        EXPECT_EQ(told_so, row.refused);
        const std::string after = read_file("out.mrc");
        if (row.refused) {
            EXPECT_EQ(after, row.before);
        } else {
            EXPECT_GT(split_records(after).size(), 1u);
        }
    }
}

// Two viewers save into one out.mrc at once, ROUNDS times each: one appends
// the record shown, the other its filter's matches, which it writes beside
// out.mrc and puts in its place. Every record that either said it saved is
// there: the lock keeps each save from the other's.
TEST_F(Extract, TwoViewersSavingAtOnceLoseNoRecord) {
    constexpr int ROUNDS = 200;
    constexpr int MATCHES = 50;
    std::string input = titled_record("Plain");
    for (int n = 0; n < MATCHES; ++n) input += titled_record("Needle");
    write_file("in.mrc", input);
    write_file("out.mrc", titled_record("Old"));
    const auto start_viewer = [&](bool extract) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        int failed = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            platform = HeadlessPlatform{};
            if (extract) {
                filter_by("245$a:needle");
                platform.press(HP::F2);
                platform.press(HP::ENTER);  // All matches
            } else {
                platform.press(HP::F2);
            }
            platform.press(HP::ENTER);  // Append
            if (run_on("in.mrc") != 0) ++failed;
        }
        _exit(failed == 0 ? 0 : 1);
    };
    const pid_t appending = start_viewer(false);
    ASSERT_GT(appending, 0);
    const pid_t extracting = start_viewer(true);
    ASSERT_GT(extracting, 0);
    for (const pid_t pid : {appending, extracting}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::vector<std::string> saved = split_records(read_file("out.mrc"));
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(1 + ROUNDS + ROUNDS * MATCHES));
    const auto plain = std::count(saved.begin(), saved.end(), titled_record("Plain"));
    EXPECT_EQ(plain, ROUNDS);
    for (const auto& entry : fs::directory_iterator(dir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "in.mrc" || name == "out.mrc") << name;
    }
}

TEST_F(Extract, MatchesSpreadOverALargeIndexAreAllCopied) {
    // 25,000 records: the index keeps every tenth, so the copy both skips
    // between near matches and seeks to far ones.
    const std::string input = numbered_records(25000);
    write_file("in.mrc", input);
    // 001 holding a 7 after a 2: near each other in places, far apart in others.
    filter_by("001~2.*7");
    platform.press(HP::F2);
    platform.press(HP::ENTER);
    run_on("in.mrc");
    std::string expected;
    int count = 0;
    const std::vector<std::string> records = split_records(input);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        const std::size_t two = number.find('2');
        if (two != std::string::npos && number.find('7', two + 1) != std::string::npos) {
            expected += records[i];
            ++count;
        }
    }
    ASSERT_GT(count, 1000);
    EXPECT_EQ(read_file("out.mrc"), expected);
    EXPECT_NE(told().find(std::to_string(count) + " matches saved in the new file out.mrc"), std::string::npos)
        << told();
}

}  // namespace
}  // namespace vellumin::test
