// The readers load libyaz through its one loader, and libxml2 by its own name
// gives the very libxml2 libyaz reads the parser's nodes with. ctest runs each
// test in a process of its own; run together in one process, a test that needs
// the libraries not yet loaded skips.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "formats/record_import.h"
#include "formats/xml_library.h"
#include "text/yaz_library.h"

namespace vellumin::test {
namespace {

// Whether a shared object of this name is loaded in the process; it is not
// loaded by asking.
bool loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Opens text as a file of the format and reads all its records; the number read.
int import_text(const std::string& text, InputFormat format) {
    char path[] = "/tmp/vellumin-loaders-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd < 0) return -1;
    ::unlink(path);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd, 0, SEEK_SET);
    std::string problem;
    std::unique_ptr<RecordImport> import = open_record_import(format, fd, problem);
    EXPECT_NE(import, nullptr) << problem;
    int count = 0;
    if (import != nullptr) {
        for (ImportedRecord record; import->next(record);) {
            EXPECT_EQ(record.error, "");
            ++count;
        }
    }
    ::close(fd);
    return count;
}

const std::string XML_RECORD =
    "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nam  2200000   4500</leader>"
    "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Title</subfield></datafield></record>";
const std::string JSON_RECORD =
    "{\"leader\":\"00000nam  2200000   4500\",\"fields\":[{\"245\":{\"ind1\":\"0\",\"ind2\":\"0\","
    "\"subfields\":[{\"a\":\"Title\"}]}}]}";

// Where a function's code lies: the start of the shared object that holds it.
const void* object_of(const void* function) {
    Dl_info info {};
    return dladdr(function, &info) != 0 ? info.dli_fbase : nullptr;
}

// The libxml2 function the reader calls is the one libyaz's own references to
// libxml2 resolve to, and it lies in the object loaded by libxml2's name.
void expect_one_libxml2() {
    const XmlLibrary* xml = xml_library();
    ASSERT_NE(xml, nullptr);
    void* yaz = dlopen(VELLUMIN_YAZ_SONAME, RTLD_NOW | RTLD_NOLOAD);
    void* libxml2 = dlopen(VELLUMIN_XML2_SONAME, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(yaz, nullptr);
    ASSERT_NE(libxml2, nullptr);
    for (const char* name : {"xmlFreeNode", "xmlParseChunk", "xmlSAX2StartElementNs"}) {
        SCOPED_TRACE(name);
        void* through_yaz = dlsym(yaz, name);
        ASSERT_NE(through_yaz, nullptr);
        EXPECT_EQ(through_yaz, dlsym(libxml2, name));
        EXPECT_EQ(object_of(through_yaz), object_of(dlsym(libxml2, "xmlFreeDoc")));
    }
    EXPECT_EQ(dlsym(yaz, "xmlFreeNode"), reinterpret_cast<void*>(xml->node_free));
    EXPECT_EQ(dlsym(yaz, "xmlParseChunk"), reinterpret_cast<void*>(xml->parse_chunk));
    dlclose(libxml2);
    dlclose(yaz);
}

TEST(LibraryLoaders, AnImportLoadsLibyazThroughTheLoaderTheDecodingUses) {
    if (yaz_library_loaded()) GTEST_SKIP() << "an earlier test in this process loaded libyaz";
    ASSERT_FALSE(loaded(VELLUMIN_YAZ_SONAME)) << "libyaz came with the program";
    ASSERT_FALSE(loaded(VELLUMIN_XML2_SONAME)) << "libxml2 came with the program";
    EXPECT_EQ(import_text(JSON_RECORD, InputFormat::MarcJson), 1);
    EXPECT_TRUE(loaded(VELLUMIN_YAZ_SONAME));
    EXPECT_TRUE(yaz_library_loaded());
    EXPECT_NE(yaz_library(), nullptr);
}

TEST(LibraryLoaders, MarcXmlIsReadWithTheLibxml2LibyazNeeds) {
    if (yaz_library_loaded()) GTEST_SKIP() << "an earlier test in this process loaded libyaz";
    EXPECT_EQ(import_text(XML_RECORD, InputFormat::MarcXml), 1);
    EXPECT_TRUE(yaz_library_loaded());
    expect_one_libxml2();
}

TEST(LibraryLoaders, Libxml2LoadedBeforeLibyazIsTheOneLibyazIsGiven) {
    if (loaded(VELLUMIN_YAZ_SONAME) || loaded(VELLUMIN_XML2_SONAME)) {
        GTEST_SKIP() << "an earlier test in this process loaded libyaz or libxml2";
    }
    ASSERT_NE(xml_library(), nullptr);
    EXPECT_FALSE(loaded(VELLUMIN_YAZ_SONAME)) << "libxml2's loader loaded libyaz";
    ASSERT_NE(yaz_library(), nullptr);
    expect_one_libxml2();
    EXPECT_EQ(import_text(XML_RECORD, InputFormat::MarcXml), 1);
}

}  // namespace
}  // namespace vellumin::test
