#include "AtomicFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "TestSupport.h"

namespace teochew {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;

class AtomicFile : public test::ScratchTest {
 protected:
  static void Put(const fs::path& file, const std::string& content) { test::WriteFile(file, content); }
  static std::string Get(const fs::path& file) { return test::ReadFile(file); }
};

// What a failed call leaves behind, in the words of the error.
std::string FailureOf(const fs::path& target, const std::function<void(const fs::path&)>& write,
                      bool replace) {
  try {
    WriteFileAtomically(target, write, replace);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(AtomicFile, WritesTheTargetAndLeavesNothingElse) {
  const fs::path target = folder_ / "Data.mdb";
  fs::path seen;
  WriteFileAtomically(
      target,
      [&](const fs::path& temporary) {
        seen = temporary;
        EXPECT_EQ(temporary.parent_path(), folder_) << "written beside the target";
        EXPECT_NE(temporary, target);
        Put(temporary, "内容");
      },
      false);
  EXPECT_EQ(Get(target), "内容");
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
  EXPECT_FALSE(fs::exists(seen));
}

TEST_F(AtomicFile, NewFileGetsTheUsualPermissions) {
  const mode_t mask = ::umask(022);
  const fs::path target = folder_ / "new.mdb";
  WriteFileAtomically(target, [](const fs::path& t) { Put(t, "x"); }, false);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFile, RefusesAnExistingTargetWithoutReplace) {
  const fs::path target = folder_ / "Data.mdb";
  Put(target, "旧");
  bool called = false;
  EXPECT_THAT(FailureOf(target, [&](const fs::path&) { called = true; }, false),
              AllOf(HasSubstr(target.string()), HasSubstr("already exists")));
  EXPECT_FALSE(called);
  EXPECT_EQ(Get(target), "旧");
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, ReplacesAnExistingTargetKeepingItsPermissions) {
  const fs::path target = folder_ / "Data.mdb";
  Put(target, "旧");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteFileAtomically(target, [](const fs::path& t) { Put(t, "新"); }, true);
  EXPECT_EQ(Get(target), "新");
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, FailureLeavesNoTargetAndNoTemporary) {
  const fs::path target = folder_ / "Data.mdb";
  const std::string message = FailureOf(
      target,
      [](const fs::path& t) {
        Put(t, "half");
        throw std::runtime_error("disk full");
      },
      false);
  EXPECT_EQ(message, "disk full") << "the writer's own error comes through";
  EXPECT_TRUE(Names().empty());
}

TEST_F(AtomicFile, FailureLeavesAnExistingTargetUntouched) {
  const fs::path target = folder_ / "Data.mdb";
  Put(target, "旧的内容");
  const auto before = fs::last_write_time(target);
  FailureOf(
      target,
      [](const fs::path& t) {
        Put(t, "half");
        throw std::runtime_error("disk full");
      },
      true);
  EXPECT_EQ(Get(target), "旧的内容");
  EXPECT_EQ(fs::last_write_time(target), before);
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, MissingFolderIsAnErrorNamingTheTarget) {
  const fs::path target = folder_ / "no-such-folder" / "Data.mdb";
  bool called = false;
  EXPECT_THAT(FailureOf(target, [&](const fs::path&) { called = true; }, true),
              AllOf(HasSubstr(target.string()), HasSubstr("does not exist")));
  EXPECT_FALSE(called);
  EXPECT_TRUE(Names().empty());
}

TEST_F(AtomicFile, FolderInTheWayIsAnError) {
  const fs::path target = folder_ / "Data.mdb";
  fs::create_directory(target);
  EXPECT_THAT(FailureOf(target, [](const fs::path& t) { Put(t, "x"); }, true),
              AllOf(HasSubstr(target.string()), HasSubstr("directory")));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, TargetThatAppearsDuringTheWriteIsNotOverwritten) {
  const fs::path target = folder_ / "Data.mdb";
  EXPECT_THAT(FailureOf(
                  target,
                  [&](const fs::path& t) {
                    Put(t, "新");
                    Put(target, "别人写的");
                  },
                  false),
              HasSubstr("already exists"));
  EXPECT_EQ(Get(target), "别人写的");
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

}  // namespace
}  // namespace teochew
