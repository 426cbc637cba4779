/*
 * Builds MARC files as byte strings and runs the viewer on them inside the test process. A test
 * writes its files into the directory that SetUp makes and enters, scripts the keys of the
 * fixture's platform and calls run, which leaves the standard output in printed and the screens in
 * the platform's snapshots for screen_at. index_file goes around the viewer and prepares only a
 * session with its index.
 */
#include "cli/startup.h"
#include "support/program/app_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "viewer/session.h"

namespace vellumin::test {

namespace fs = std::filesystem;

std::string marc_record(const std::vector<FieldParts>& fields, const std::string& entry_map) {
    std::string directory;
    std::string data;
    char entry[16];
    for (const FieldParts& f : fields) {
        std::string stored = f.data + "\x1e";
        // The length counts the field terminator, and data.size() before the append is the field's
        // start: a first field 001 holding "id" gives 001, 0003, 00000.
        std::snprintf(entry, sizeof entry, "%3.3s%04zu%05zu", f.tag.c_str(), stored.size(), data.size());
        directory += entry;
        data += stored;
    }
    // Leader, directory and directory terminator come before the data; the length adds the record
    // terminator. One field 001 holding "1" gives base 24 + 12 + 1 = 37 and length 37 + 2 + 1 =
    // 40.
    std::size_t base = 24 + directory.size() + 1;
    std::size_t length = base + data.size() + 1;
    char leader[32];
    std::snprintf(leader, sizeof leader, "%05zunam  22%05zu   %4.4s", length, base, entry_map.c_str());
    return std::string(leader) + directory + "\x1e" + data + "\x1d";
}

std::string numbered_records(int count) {
    std::string file;
    for (int i = 1; i <= count; ++i) file += marc_record({{"001", std::to_string(i)}});
    return file;
}

std::string titled_record(const std::string& text) {
    // The literal is split after \x1f because a hex escape would take the letter a as another
    // digit.
    return marc_record({{"001", "id"}, {"245", "10\x1f" "a" + text}});
}

void ViewerRun::SetUp() {
    old_cwd_ = fs::current_path();
    char pattern[] = "/tmp/vellumin-app-XXXXXX";
    char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    fs::current_path(dir_);
    platform.keep_snapshots = true;
}

void ViewerRun::TearDown() {
    // The process must leave the temporary directory before it is removed, or the next test would
    // start in a directory that is gone.
    fs::current_path(old_cwd_);
    std::error_code ec;
    // A test may have taken rights from the directory, and without them its entries could not be
    // deleted. The error code keeps both calls from throwing.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
}

fs::path ViewerRun::write_file(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ViewerRun::read_file(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int ViewerRun::run(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    RunEnvironment environment;
    environment.schema_paths = schema_paths;
    // The viewer gets a reference to the fixture's own platform, so the snapshots outlive the run.
    int code = run_viewer(args, [this]() -> Platform& { return platform; }, out, {}, environment);
    std::rewind(out);
    printed.clear();
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) printed.append(buffer, got);
    std::fclose(out);
    return code;
}

const TextScreen& ViewerRun::screen_at(std::size_t i) const {
    // ADD_FAILURE does not end the test, so a reference must still be returned; the static screen
    // stays valid after the call.
    static const TextScreen none{};
    if (i >= platform.snapshots().size()) {
        ADD_FAILURE() << "the program waited only " << platform.snapshots().size() << " times";
        return none;
    }
    return platform.snapshots()[i];
}

std::unique_ptr<IndexedFile> index_file(const std::string& path, std::size_t piece_size, int workers) {
    auto indexed = std::make_unique<IndexedFile>();
    Session& session = indexed->session;
    if (!session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE)) {
        ADD_FAILURE() << "cannot open " << path;
        return nullptr;
    }
    // build_index takes only the session, so size, record and scan settings are set before it is
    // called.
    session.file.size = posix_file_length(session.file.stream.fd());
    session.file.record = record_new(MarcFormat::Usmarc);
    session.file.scan_settings = {piece_size, workers};
    if (build_index(session) != WorkEnd::Done) {
        ADD_FAILURE() << "cannot index " << path;
        return nullptr;
    }
    return indexed;
}

}  // namespace vellumin::test
