/*
 * Tests WriteFileAtomically and the AtomicFile class, which build a file under a temporary name
 * beside the target and only then move it onto the target path. WriteFileAtomically hands the
 * temporary path to a callback, while AtomicFile takes Write calls and puts the file in place on
 * Commit, discarding it if destroyed first. The replace flag decides whether an existing target is
 * refused or replaced. The checks look at the target's content, permissions and owner, and use
 * Names() from the scratch folder to show that no temporary is left behind after success or
 * failure.
 */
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
using testing::AnyOf;
using testing::HasSubstr;

class AtomicFile : public test::ScratchTest {
 protected:
  // Thin wrappers over the test helpers; Put returns the path it wrote.
  static fs::path Put(const fs::path& file, const std::string& content) { return test::WriteFile(file, content); }
  static std::string Get(const fs::path& file) { return test::ReadFile(file); }
};

// What a failed call leaves behind, in the words of the error.
std::string FailureOf(const fs::path& target, const std::function<void(const fs::path&)>& write,
                      bool replace) {
  // Catches any std::exception and returns its message, or a marker when the call succeeds, so a
  // test can match the text.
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
        // The temporary must sit in the target's folder and must differ from the target path.
        EXPECT_EQ(temporary.parent_path(), folder_) << "written beside the target";
        EXPECT_NE(temporary, target);
        Put(temporary, "内容");
      },
      false);
  EXPECT_EQ(Get(target), "内容");
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
  // After success the temporary no longer exists under its own name.
  EXPECT_FALSE(fs::exists(seen));
}

TEST_F(AtomicFile, NewFileGetsTheUsualPermissions) {
  // Sets a known umask so the expected 0644 is deterministic, and restores the old mask before the
  // checks.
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
              AllOf(HasSubstr(target.string()), AnyOf(HasSubstr("already exists"), HasSubstr("已存在"))));
  // The callback never runs when the target exists and replace is false, and the old file stays
  // unchanged.
  EXPECT_FALSE(called);
  EXPECT_EQ(Get(target), "旧");
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, ReplacesAnExistingTargetKeepingItsPermissions) {
  const fs::path target = folder_ / "Data.mdb";
  Put(target, "旧");
  // Gives the old file mode 0640, so the test sees that replacing keeps the target's mode rather
  // than the defaults for a new file.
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
  // The writer's own exception comes through unchanged, and the half-written temporary is removed.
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
  // An unchanged modification time shows that the failed write never touched the target.
  EXPECT_EQ(fs::last_write_time(target), before);
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, MissingFolderIsAnErrorNamingTheTarget) {
  const fs::path target = folder_ / "no-such-folder" / "Data.mdb";
  bool called = false;
  // The missing folder is reported before the callback runs.
  EXPECT_THAT(FailureOf(target, [&](const fs::path&) { called = true; }, true),
              AllOf(HasSubstr(target.string()), AnyOf(HasSubstr("does not exist"), HasSubstr("不存在"))));
  EXPECT_FALSE(called);
  EXPECT_TRUE(Names().empty());
}

TEST_F(AtomicFile, FolderInTheWayIsAnError) {
  const fs::path target = folder_ / "Data.mdb";
  fs::create_directory(target);
  EXPECT_THAT(FailureOf(target, [](const fs::path& t) { Put(t, "x"); }, true),
              AllOf(HasSubstr(target.string()), AnyOf(HasSubstr("directory"), HasSubstr("文件夹"))));
  // A directory at the target path is an error even with replace set, and the directory stays in
  // place.
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, TargetThatAppearsDuringTheWriteIsNotOverwritten) {
  const fs::path target = folder_ / "Data.mdb";
  EXPECT_THAT(FailureOf(
                  target,
                  [&](const fs::path& t) {
                    Put(t, "新");
                    // Another writer creates the target while the callback runs. Because replace
                    // is false, the final step must refuse to overwrite that file.
                    Put(target, "别人写的");
                  },
                  false),
              AnyOf(HasSubstr("already exists"), HasSubstr("已存在")));
  EXPECT_EQ(Get(target), "别人写的");
  EXPECT_EQ(Names(), std::set<std::string>{"Data.mdb"});
}

TEST_F(AtomicFile, WrittenInStretchesAndPutInPlaceOnlyAtCommit) {
  const fs::path target = folder_ / "out.txt";
  Put(target, "旧");
  {
    teochew::AtomicFile file(target, true);
    for (int i = 0; i < 3; ++i) file.Write("第" + std::to_string(i) + "段;");
    EXPECT_EQ(Get(target), "旧") << "nothing shows before Commit";
    // Before Commit the temporary exists beside the target, and the target still holds its old
    // content.
    EXPECT_EQ(Names().size(), 2u) << "the target and one temporary beside it";
    file.Commit();
  }
  EXPECT_EQ(Get(target), "第0段;第1段;第2段;");
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, ALargeFileSentToTheDiskWhileWrittenStillShowsOnlyAtCommit) {
  const fs::path target = folder_ / "out.txt";
  Put(target, "旧");
  std::string expected;
  {
    teochew::AtomicFile file(target, true);
    for (char c : {'a', 'b', 'c', 'd'}) {
      // Four parts of 3 MiB plus one byte each make a file of just over 12 MiB.
      const std::string part((std::size_t{3} << 20) + 1, c);
      file.Write(part);
      expected += part;
    }
    EXPECT_EQ(Get(target), "旧");
    file.Commit();
  }
  // EXPECT_TRUE on == avoids printing 12 MiB of text when the contents differ.
  EXPECT_TRUE(Get(target) == expected);
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, DroppedWithoutCommitLeavesEverythingAsItWas) {
  const fs::path target = folder_ / "out.txt";
  const fs::path fresh = folder_ / "new.txt";
  Put(target, "旧");
  {
    teochew::AtomicFile replacing(target, true);
    teochew::AtomicFile creating(fresh, false);
    replacing.Write("半");
    creating.Write("半");
  }
  // Both objects went out of scope without Commit, so the replaced target keeps its content and
  // the new file never appears.
  EXPECT_EQ(Get(target), "旧");
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, AnExistingTargetIsReportedWithoutTellingTheUserWhatOptionToUse) {
  const fs::path target = folder_ / "out.txt";
  Put(target, "旧");
  try {
    // Constructing with replace false over an existing file throws TargetExists at once, and its
    // message must not suggest a command-line option.
    teochew::AtomicFile file(target, false);
    ADD_FAILURE() << "no error";
  } catch (const TargetExists& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr(target.string()), AnyOf(HasSubstr("already exists"), HasSubstr("已存在"))));
    EXPECT_THAT(e.what(), testing::Not(HasSubstr("--")));
  }
}

TEST_F(AtomicFile, ATemporaryNameTakenOverDuringTheWriteIsNotPutInPlace) {
  // Someone swaps the temporary's name for a link to another file: the file that is renamed
  // into place is the one made here or none, and the other file is not touched.
  const fs::path target = folder_ / "out.txt";
  const fs::path other = Put(folder_ / "other.txt", "别人的");
  EXPECT_THAT(FailureOf(
                  target,
                  [&](const fs::path& t) {
                    // The temporary is swapped for a symlink to another file. The commit must then
                    // fail with a message saying the temporary was replaced, leave other.txt
                    // intact and create no target.
                    fs::remove(t);
                    fs::create_symlink(other, t);
                  },
                  true),
              AllOf(HasSubstr(target.string()), AnyOf(HasSubstr("replaced"), HasSubstr("被替换"))));
  EXPECT_EQ(Get(other), "别人的");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(AtomicFile, AReplacedFileKeepsItsOwnerAndGroup) {
  // Only root can give a file to other ids, so the test is skipped otherwise. The ids are
  // arbitrary numbers that need no matching user.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const fs::path target = Put(folder_ / "out.txt", "旧");
  ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
  WriteFileAtomically(target, [](const fs::path& t) { Put(t, "新"); }, true);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(Get(target), "新");
}

}  // namespace
}  // namespace teochew
