// Export (F9), headless: the dialog's choices, the whole file with a damaged
// record in the middle (skipped in a converted format, copied in ISO 2709 as
// it stands), the summary, Esc during the whole file, and the guards of the
// output file: the input, a FIFO, a full disk, an existing file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

namespace fs = std::filesystem;
using HP = HeadlessPlatform;

std::string record_n(int n) { return marc_record({{"001", "rec" + std::to_string(n)}, {"245", "10\x1f" "aTitle"}}); }

std::string damaged_record() {
    std::string broken = record_n(2);
    broken[24 + 6] = '9';  // a wrong field length
    return broken;
}

// The message box's text on row 12, centred as every message is.
std::string message_on(const TextScreen& screen, const std::string& text) {
    const int n = static_cast<int>(text.size());
    const int first = (68 - n) / 2 + 6;
    return row_text(screen, 12, first, first + n - 1);
}

int count_of(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

class Exporting : public ViewerRun {
protected:
    void SetUp() override {
        ViewerRun::SetUp();
        input = record_n(1) + damaged_record() + record_n(3);
        write_file("in.mrc", input);
    }

    // F9, the whole file (or the record shown), the format `downs` rows below
    // the first, and a file name typed over the one offered (none: the offer).
    void export_keys(bool whole_file, int downs, const std::string& name = "") {
        platform.press(HP::F9);
        if (whole_file) platform.press(HP::DOWN);
        platform.press(HP::TAB);
        for (int i = 0; i < downs; ++i) platform.press(HP::DOWN);
        if (!name.empty()) {
            platform.press(HP::TAB);
            platform.press_text(name);
        }
    }

    std::string input;
};

constexpr int UTF8 = 1, MARCXML = 2, JSON = 3, MRK = 5;

// The window and its shadow take rows 3 to 20: 18 rows, which a screen of 20
// rows holds between its title row and its key bar.
TEST_F(Exporting, TheDialogAndTheNameThatFollowsTheFormat) {
    platform.press(HP::F9);
    platform.press(HP::TAB);
    platform.press(HP::DOWN);
    platform.press(HP::DOWN);  // MARCXML
    platform.press(HP::ESC);
    run_on("in.mrc");
    const TextScreen& dialog = screen_at(1);
    std::string all;
    for (int r = 1; r <= 25; ++r) all += row_text(dialog, r) + "\n";
    EXPECT_NE(all.find("(*) The record shown"), std::string::npos) << all;
    EXPECT_NE(all.find("( ) The whole file"), std::string::npos) << all;
    EXPECT_NE(all.find("export.mrc"), std::string::npos) << all;
    EXPECT_NE(all.find("Tab: next part"), std::string::npos) << all;
    EXPECT_NE(row_text(dialog, 25).find("9Export 10Quit"), std::string::npos);
    EXPECT_EQ(row_text(dialog, 2), row_text(screen_at(0), 2));  // nothing above the window
    EXPECT_NE(row_text(dialog, 4).find("Export"), std::string::npos);            // its border and title
    EXPECT_EQ(row_attrs(dialog, 21), row_attrs(screen_at(0), 21));  // nothing below the shadow
    EXPECT_NE(row_attrs(dialog, 20), row_attrs(screen_at(0), 20));  // the shadow
    std::string after;
    for (int r = 1; r <= 25; ++r) after += row_text(screen_at(4), r) + "\n";
    EXPECT_NE(after.find("(*) MARCXML"), std::string::npos) << after;
    EXPECT_NE(after.find("out.xml"), std::string::npos) << after;
    EXPECT_FALSE(fs::exists(dir() / "out.xml"));
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(Exporting, WholeFileSkipsTheDamagedRecordInConvertedFormats) {
    struct Case {
        const char* name;
        int format;
        const char* file;
        std::string record_mark;  // one in the output per record written
    };
    const Case cases[] = {
        {"marcxml", MARCXML, "out.xml", "<record>"},
        {"json", JSON, "out.json", "\"leader\""},
        {"mrk", MRK, "out.mrk", "=LDR  "},
        {"utf-8", UTF8, "export.mrc", std::string(1, '\x1d')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        fs::remove(dir() / c.file);
        export_keys(true, c.format);
        platform.press(HP::ENTER);
        platform.press(HP::ENTER);  // the summary
        run_on("in.mrc");
        const std::string summary = std::string("2 records written to ") + c.file + "; skipped: 1 damaged, 0 too long";
        EXPECT_EQ(message_on(screen_at(waits() - 2), summary), summary);
        const std::string written = read_file(c.file);
        EXPECT_EQ(count_of(written, c.record_mark), 2) << written;
        EXPECT_NE(written.find("rec3"), std::string::npos);
    }
}

TEST_F(Exporting, IsoAsItStandsCopiesEveryRecordByteForByte) {
    export_keys(true, 0, "all.mrc");
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("in.mrc");
    EXPECT_EQ(read_file("all.mrc"), input);
    EXPECT_EQ(message_on(screen_at(waits() - 2), "3 records written to all.mrc"), "3 records written to all.mrc");
}

// A file that ends inside its last record: as it stands, the records that
// end with their terminator are written, and the cut one is counted, so the
// file written ends with a whole record.
TEST_F(Exporting, IsoAsItStandsWritesOnlyWholeRecords) {
    const std::string cut = record_n(4).substr(0, 40);
    write_file("in.mrc", input + cut);
    export_keys(true, 0);
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("in.mrc");
    EXPECT_EQ(read_file("export.mrc"), input);
    const std::string summary = "3 records written to export.mrc; skipped: 1 damaged, 0 too long";
    EXPECT_EQ(message_on(screen_at(waits() - 2), summary), summary);
    EXPECT_FALSE(fs::exists(dir() / "out.mrc"));
}

TEST_F(Exporting, TheFiltersRecordsInFileOrder) {
    platform.press(HP::F3);
    platform.press_text("001:rec");  // every sound record: 1 and 3
    platform.press(HP::ENTER);
    platform.press(HP::F9);
    platform.press(HP::DOWN);  // the filter's records
    platform.press(HP::TAB);
    platform.press(HP::TAB);
    platform.press_text("f.mrc");
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("in.mrc");
    EXPECT_EQ(read_file("f.mrc"), record_n(1) + record_n(3));
    EXPECT_EQ(message_on(screen_at(waits() - 2), "2 records written to f.mrc"), "2 records written to f.mrc");
}

TEST_F(Exporting, TheRecordShownAlone) {
    platform.press(HP::END);
    export_keys(false, MARCXML);
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("in.mrc");
    const std::string written = read_file("out.xml");
    EXPECT_EQ(count_of(written, "<record>"), 1);
    EXPECT_NE(written.find("rec3"), std::string::npos);
    EXPECT_NE(written.find("<leader>"), std::string::npos);
}

// With a filter on, the dialog offers its records, with their count, between
// the record shown and the whole file.
TEST_F(Exporting, TheFiltersRecords) {
    std::string file;
    for (int i = 1; i <= 12; ++i) file += record_n(i);
    write_file("in.mrc", file);
    platform.press(HP::F3);
    platform.press_text("001=rec2 or 001=rec11 or 001=rec7");
    platform.press(HP::ENTER);
    export_keys(true, MARCXML);  // Down: the filter's records
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("in.mrc");
    bool offered = false;  // on some screen while the dialog was open
    for (std::size_t i = 0; i < waits(); ++i) {
        for (int r = 1; r <= 25; ++r) offered = offered || row_text(screen_at(i), r).find("(*) The filter's records (3)") != std::string::npos;
    }
    EXPECT_TRUE(offered);
    const std::string written = read_file("out.xml");
    EXPECT_EQ(count_of(written, "<record>"), 3);
    const std::size_t second = written.find(">rec2<"), seventh = written.find(">rec7<"), eleventh = written.find(">rec11<");
    EXPECT_LT(second, seventh);
    EXPECT_LT(seventh, eleventh);
    EXPECT_NE(eleventh, std::string::npos);
    EXPECT_EQ(message_on(screen_at(waits() - 2), "3 records written to out.xml"), "3 records written to out.xml");
}

TEST_F(Exporting, EscDuringTheWholeFileLeavesNothing) {
    export_keys(true, MARCXML);
    platform.press(HP::ENTER, {HP::ESC});
    platform.press(HP::ENTER);
    run_on("in.mrc");
    EXPECT_EQ(message_on(screen_at(waits() - 2), "Export stopped: out.xml is as it was"),
              "Export stopped: out.xml is as it was");
    EXPECT_FALSE(fs::exists(dir() / "out.xml"));
}

// A signal that ends the program while F9 writes, caught or not (SIGKILL),
// leaves the file as it was and nothing beside it: a new file, an append and
// an overwrite, in a child that raises the signal at its third look at the
// keys once the export has begun.
TEST_F(Exporting, ASignalDuringTheExportLeavesTheFileAsItWas) {
    write_file("in.mrc", numbered_records(3000));
    const std::string old = "=LDR  00000nam  2200000   4500\n=001  old\n\n";
    struct Case {
        const char* name;
        bool existing;
        std::vector<KeyValue> answer;  // to the overwrite question
    };
    const Case cases[] = {
        {"a new file", false, {}},
        {"an append", true, {HP::ENTER}},
        {"an overwrite", true, {HP::LEFT, HP::ENTER}},
    };
    for (const Case& c : cases) {
        for (const int number : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(number));
            fs::remove(dir() / "o.mrk");
            if (c.existing) write_file("o.mrk", old);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                platform = HeadlessPlatform{};
                export_keys(true, MRK, "o.mrk");
                std::vector<KeyValue> keys = c.answer;
                keys.insert(keys.begin(), HP::ENTER);
                bool begun = false;
                for (std::size_t i = 0; i + 1 < keys.size(); ++i) platform.press(keys[i]);
                platform.press_after([&begun] { begun = true; }, keys.back());
                int looks = 0;
                platform.on_poll = [&] {
                    if (begun && ++looks == 3) std::raise(number);
                };
                run_on("in.mrc");
                _exit(0);  // the signal did not come
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
            if (c.existing) {
                EXPECT_EQ(read_file("o.mrk"), old);
            } else {
                EXPECT_FALSE(fs::exists(dir() / "o.mrk"));
            }
            for (const auto& entry : fs::directory_iterator(dir())) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "in.mrc" || name == "o.mrk") << name;
            }
        }
    }
}

// The input cut short under the viewer: F9 says that reading it failed, and
// the file it was to write is as it was.
TEST_F(Exporting, AnInputCutShortUnderTheViewerFailsTheExport) {
    write_file("in.mrc", numbered_records(2000));
    const std::string cut_at = numbered_records(1000);
    platform.keep_snapshots = true;
    platform.press_after([&] { fs::resize_file(dir() / "in.mrc", cut_at.size()); }, HP::F9);
    platform.press(HP::DOWN);
    platform.press(HP::TAB);
    for (int i = 0; i < MARCXML; ++i) platform.press(HP::DOWN);
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("in.mrc");
    const std::string told = "Reading in.mrc failed before its end";
    EXPECT_EQ(message_on(screen_at(waits() - 2), told), told);
    EXPECT_FALSE(fs::exists(dir() / "out.xml"));
}

TEST_F(Exporting, GuardsOfTheOutputFile) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* file;
        std::string message;
        std::function<void(Exporting&)> expect;
    };
    const Case cases[] = {
        {"the input by its name", {}, "in.mrc", "Can't write to in.mrc", {}},
        {"the input through a link", [](const fs::path& d) { fs::create_symlink(d / "in.mrc", d / "link.mrc"); },
         "link.mrc", "Can't write to in.mrc", {}},
        {"a FIFO", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "fifo.mrc").c_str(), 0600), 0); }, "fifo.mrc",
         "Can't save to fifo.mrc: it is not a plain file", {}},
        {"a full disk", [](const fs::path& d) { fs::create_symlink("/dev/full", d / "full.mrc"); }, "full.mrc",
         "Error writing to full.mrc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "a full disk" && !fs::exists("/dev/full")) continue;
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        if (c.prepare) c.prepare(dir());
        export_keys(true, 0, c.file);
        platform.press(HP::ENTER);
        platform.press(HP::ENTER);
        run_on("in.mrc");
        EXPECT_EQ(message_on(screen_at(waits() - 2), c.message), c.message);
        EXPECT_EQ(read_file("in.mrc"), input);
    }
}

TEST_F(Exporting, AnExistingFileIsAskedAboutAppendFirst) {
    struct Case {
        const char* name;
        int format;
        const char* file;
        std::vector<KeyValue> answer;  // to the overwrite question
        std::string message;
        std::string expected;  // the file afterwards
        std::string old = record_n(7);  // the file before
    };
    const std::string old = record_n(7);
    const std::string cut = old.substr(0, old.size() - 5);  // a record the file ends inside
    const Case cases[] = {
        {"Enter appends", 0, "o.mrc", {HP::ENTER}, "3 records written to o.mrc", old + record_n(1) + damaged_record() + record_n(3)},
        {"Overwrite replaces", 0, "o.mrc", {HP::LEFT, HP::ENTER}, "3 records written to o.mrc", record_n(1) + damaged_record() + record_n(3)},
        {"Cancel leaves it", 0, "o.mrc", {HP::ESC}, "", old},
        {"no append to MARCXML", MARCXML, "o.xml", {HP::ENTER},
         "Can't append to o.xml: a MARCXML or JSON file is one document", old},
        {"no append after a cut record", 0, "o.mrc", {HP::ENTER},
         "Can't append to o.mrc: it does not end with a whole record", cut, cut},
        {"nor in UTF-8", UTF8, "o.mrc", {HP::ENTER},
         "Can't append to o.mrc: it does not end with a whole record", cut, cut},
        {"a text format appends after any text", MRK, "o.mrk", {HP::ENTER}, "", "", "notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file(c.file, c.old);
        export_keys(true, c.format, c.file);
        platform.press(HP::ENTER);
        for (KeyValue key : c.answer) platform.press(key);
        if (!c.message.empty()) platform.press(HP::ENTER);
        run_on("in.mrc");
        if (!c.message.empty()) {
            EXPECT_EQ(message_on(screen_at(waits() - 2), c.message), c.message);
        }
        if (c.format == MRK) {
            const std::string written = read_file(c.file);
            EXPECT_EQ(written.rfind(c.old, 0), 0u) << written;
            EXPECT_EQ(count_of(written, "=LDR  "), 2) << written;
        } else {
            EXPECT_EQ(read_file(c.file), c.expected);
        }
    }
}

}  // namespace
}  // namespace vellumin::test
