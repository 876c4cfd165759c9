/*
 * Tests how errno values become Win32 codes when the path matters. POSIX reports ENOENT both for a
 * missing file and for a missing folder on the way to it, while Win32 has a code for each, so the
 * mapping has to look at the file system again. The fixture provides a folder, a file and a
 * dangling link for that look.
 */
#include "platform/Win32Errors.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace velora::platform {
namespace {

namespace fs = std::filesystem;

class PathErrnoTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(PathOf("dir"));
    std::ofstream(PathOf("file")) << "x";
    // The target "gone" is never created; a symbolic link can be made without it.
    fs::create_symlink(PathOf("gone"), PathOf("dangling"));
  }
  std::string PathOf(const std::string& AName) const { return Folder.Path() + "/" + AName; }

  TTempFolder Folder;
};

TEST_F(PathErrnoTest, AMissingNameIsAFileOnlyWhereItsFolderIsThere) {
  // The parent decides: "dir/gone" lacks only its last part and is a missing file, while
  // "no-folder/gone" is a missing path. Doubled and trailing slashes must not change which part
  // counts as the parent.
  const struct {
    int Errno;
    std::string Path;
    std::uint32_t Code;
  } Cases[] = {
      {ENOENT, PathOf("gone"), ERROR_FILE_NOT_FOUND},
      {ENOENT, PathOf("dir/gone"), ERROR_FILE_NOT_FOUND},
      {ENOENT, PathOf("dir//gone"), ERROR_FILE_NOT_FOUND},
      {ENOENT, PathOf("dir/gone/"), ERROR_FILE_NOT_FOUND},
      {ENOENT, PathOf("no-folder/gone"), ERROR_PATH_NOT_FOUND},
      {ENOENT, PathOf("no-folder/deeper/gone"), ERROR_PATH_NOT_FOUND},
      // A file or a link to nothing where a folder should be.
      {ENOENT, PathOf("file/gone"), ERROR_PATH_NOT_FOUND},
      {ENOENT, PathOf("dangling/gone"), ERROR_PATH_NOT_FOUND},
      {ENOTDIR, PathOf("file/gone"), ERROR_PATH_NOT_FOUND},
      // A bare name lies in the current folder, which is there.
      {ENOENT, "velora-no-such-file", ERROR_FILE_NOT_FOUND},
      {ENOENT, "velora-no-such-folder/gone", ERROR_PATH_NOT_FOUND},
      {ENOENT, "/velora-no-such-file", ERROR_FILE_NOT_FOUND},
      {ENOENT, "", ERROR_PATH_NOT_FOUND},
      // Other errors do not look at the path.
      {EACCES, PathOf("no-folder/gone"), ERROR_ACCESS_DENIED},
      {EEXIST, PathOf("file"), ERROR_ALREADY_EXISTS},
      {0, PathOf("gone"), ERROR_SUCCESS},
  };
  for (const auto& C : Cases) {
    // Looking at the file system can overwrite errno, so a marker is set first and must still be
    // there after the call.
    errno = EINTR;
    EXPECT_EQ(MapPathErrno(C.Errno, C.Path), C.Code) << C.Errno << " " << C.Path;
    EXPECT_EQ(errno, EINTR) << C.Path;
  }
}

TEST_F(PathErrnoTest, ARenameBlamesTheSourceWhenItIsMissingElseTheTarget) {
  // A rename returns one errno for two paths. If the source is missing, its own parent picks the
  // code; if it is there, ENOENT must come from the target's folder. EXDEV maps directly to its
  // own code.
  const struct {
    int Errno;
    std::string Source, Target;
    std::uint32_t Code;
  } Cases[] = {
      {ENOENT, PathOf("gone"), PathOf("dir/x"), ERROR_FILE_NOT_FOUND},
      {ENOENT, PathOf("no-folder/gone"), PathOf("dir/x"), ERROR_PATH_NOT_FOUND},
      {ENOENT, PathOf("file"), PathOf("no-folder/x"), ERROR_PATH_NOT_FOUND},
      {ENOENT, PathOf("dir"), PathOf("no-folder/deeper/x"), ERROR_PATH_NOT_FOUND},
      // A link to nothing is there to be renamed.
      {ENOENT, PathOf("dangling"), PathOf("no-folder/x"), ERROR_PATH_NOT_FOUND},
      {ENOTDIR, PathOf("file"), PathOf("file/x"), ERROR_PATH_NOT_FOUND},
      {EXDEV, PathOf("file"), "/elsewhere/x", ERROR_NOT_SAME_DEVICE},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(MapRenameErrno(C.Errno, C.Source, C.Target), C.Code) << C.Source << " " << C.Target;
  }
}

} // namespace
} // namespace velora::platform
