/*
 * Checks that DetectDictionaryFormat decides between an Access file and a TSV file by the bytes a
 * file starts with, whatever its name says, and that MakeDictionaryReader builds the reader that
 * matches. Only an empty file is decided by its extension, and the .tsv extension is matched in
 * either case. A file that cannot be read, or is not a regular file, counts as Access so that the
 * Access reader can report the problem. The fixture tests use reference files and skip when those
 * are absent.
 */
#include "DictionaryFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AccessReader.h"
#include "TsvDictionary.h"

#include "TestSupport.h"

namespace teochew {
namespace {

namespace fs = std::filesystem;

// Write stores the content in the scratch folder through Put and returns the path that Put gives
// back.
class DictionaryFile : public test::ScratchTest {
 protected:
  fs::path Write(const std::string& name, const std::string& content) { return Put(name, content); }
};

// Each string is built with an explicit length of 23 so that the NUL bytes inside it are kept and
// do not end the literal.
const std::string kJetStart("\0\1\0\0Standard Jet DB\0\1\0\0", 23);
const std::string kAceStart("\0\1\0\0Standard ACE DB\0\2\0\0", 23);

// Every name in this table either misleads about the content or matches it only by accident. A
// damaged signature and a 3-byte start still count as Access, while one plain byte counts as TSV.
TEST_F(DictionaryFile, ToldApartByContentNotByName) {
  struct Case {
    const char* name;
    std::string content;
    DictionaryFormat format;
  };
  const std::vector<Case> cases = {
      {"jet.tsv", kJetStart + std::string(4096, '\0'), DictionaryFormat::Access},
      {"ace.txt", kAceStart, DictionaryFormat::Access},
      {"damaged-signature", std::string("\0\1\0\0Standard XYZ", 16), DictionaryFormat::Access},
      {"cut-short.mdb", std::string("\0\1\0", 3), DictionaryFormat::Access},
      {"Data.mdb", "我们\t阮\n", DictionaryFormat::Tsv},
      {"with-bom.mdb", "\xEF\xBB\xBF我们\t阮\n", DictionaryFormat::Tsv},
      {"one-byte", "a", DictionaryFormat::Tsv},
      {"empty.tsv", "", DictionaryFormat::Tsv},
      {"EMPTY.TSV", "", DictionaryFormat::Tsv},
      {"empty.mdb", "", DictionaryFormat::Access},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetectDictionaryFormat(Write(c.name, c.content)), c.format) << c.name;
}

// Each path is either missing, a folder, a named pipe or an endless device, and every one of them
// must come back as Access without the detector blocking.
TEST_F(DictionaryFile, UnreadableOrNotAFileCountsAsAccess) {
  // The Access reader says what is wrong; looking into a pipe or /dev/zero would never end.
  const fs::path pipe = folder_ / "pipe.tsv";
  // The pipe must exist before the loop, otherwise its case would only repeat the missing-file
  // case.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& p : {folder_ / "missing.tsv", folder_, pipe, fs::path("/dev/zero")})
    EXPECT_EQ(DetectDictionaryFormat(p), DictionaryFormat::Access) << p;
}

// A TSV body named .mdb must give a TsvReader that really reads. A Jet start named .tsv must give
// an AccessReader, which is only built here and never opened.
TEST_F(DictionaryFile, MakesTheMatchingReader) {
  const auto tsv = MakeDictionaryReader(Write("Data.mdb", "硬\t𠕆\n"));
  ASSERT_NE(dynamic_cast<TsvReader*>(tsv.get()), nullptr);
  tsv->OpenDictionary();
  tsv->OpenRows();
  ASSERT_FALSE(tsv->AtEnd());
  EXPECT_EQ(tsv->ReadEntry().cname, "𠕆");
  EXPECT_NE(dynamic_cast<AccessReader*>(MakeDictionaryReader(Write("x.tsv", kJetStart)).get()),
            nullptr);
}

// The damaged reference files must still be classed as Access, so that the Access reader is the
// one that reports what is wrong with them.
TEST(DictionaryFixtures, ReferenceFilesAreToldApart) {
  const fs::path folder = TEOCHEW_FIXTURES_DIR;
  if (!fs::exists(folder / "teochew-mandarin.mdb")) GTEST_SKIP() << folder << " is absent";
  for (const char* name : {"teochew-mandarin.mdb", "empty.mdb", "damaged/truncated.mdb",
                           "damaged/bad-usage-map-data.mdb"})
    EXPECT_EQ(DetectDictionaryFormat(folder / name), DictionaryFormat::Access) << name;
  EXPECT_EQ(DetectDictionaryFormat(folder / "teochew-mandarin.tsv"), DictionaryFormat::Tsv);
}

}  // namespace
}  // namespace teochew
