#include "platform/FileShare.h"

#include "platform/Win32Errors.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velora::platform {
namespace {

constexpr unsigned R = FILE_ACCESS_READ;
constexpr unsigned W = FILE_ACCESS_WRITE;
constexpr unsigned RW = R | W;

class FileShareTest : public ::testing::Test {
protected:
  void SetUp() override {
    Path = Folder.Path() + "/f.dat";
    const int Fd = open(Path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(write(Fd, "abc", 3), 3);
    close(Fd);
  }
  // A descriptor opened for what the access asks (write-only descriptors can
  // place only write locks, read-only ones only read locks).
  int OpenFor(unsigned AnAccess) const {
    const int Flags = AnAccess == RW ? O_RDWR : AnAccess == W ? O_WRONLY : O_RDONLY;
    return open(Path.c_str(), Flags | O_CLOEXEC);
  }

  TTempFolder Folder;
  std::string Path;
};

TEST_F(FileShareTest, AdvisoryMarksFollowTheWindowsRule) {
  const struct {
    unsigned Access1, Share1, Access2, Share2;
    bool Granted;
  } Cases[] = {
      {R, R, R, R, true},
      {R, R, W, RW, false}, // the first denies writing
      {R, RW, R, R, true},
      {RW, RW, R, R, false}, // the second denies the first's writing
      {RW, FILE_SHARE_NONE, R, RW, false},
      {W, W, W, W, true}, // write-only descriptors, marks side by side
      {W, W, R, RW, false},
      {R, RW, W, W, false}, // the second denies the first's reading
      {RW, RW, RW, RW, true},
  };
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    const auto& C = Cases[I];
    const int Fd1 = OpenFor(C.Access1);
    const int Fd2 = OpenFor(C.Access2);
    ASSERT_GE(Fd1, 0);
    ASSERT_GE(Fd2, 0);
    EXPECT_EQ(AdvisoryShareLock(Fd1, C.Access1, C.Share1), ERROR_SUCCESS) << "case " << I;
    EXPECT_EQ(AdvisoryShareLock(Fd2, C.Access2, C.Share2),
              C.Granted ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION)
        << "case " << I;
    // Once the first lets go, the second gets in.
    AdvisoryShareUnlock(Fd1);
    EXPECT_EQ(AdvisoryShareLock(Fd2, C.Access2, C.Share2), ERROR_SUCCESS) << "case " << I;
    close(Fd1);
    close(Fd2);
  }
}

TEST_F(FileShareTest, MarksLeaveTheContentAndTheDataLocksAlone) {
  const int Fd1 = OpenFor(RW);
  ASSERT_EQ(AdvisoryShareLock(Fd1, RW, FILE_SHARE_NONE), ERROR_SUCCESS);
  // Another description can still lock and read the real bytes.
  const int Fd2 = OpenFor(RW);
  struct flock Lock {};
  Lock.l_type = F_WRLCK;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = 0;
  Lock.l_len = 1 << 20;
  EXPECT_EQ(fcntl(Fd2, F_OFD_SETLK, &Lock), 0);
  char Buffer[3];
  EXPECT_EQ(pread(Fd2, Buffer, 3, 0), 3);
  struct stat Info {};
  fstat(Fd1, &Info);
  EXPECT_EQ(Info.st_size, 3);
  close(Fd1);
  close(Fd2);
}

TEST_F(FileShareTest, TableCountsOpensPerFileAndReleasesThem) {
  const int Fd1 = OpenFor(R);
  const int Fd2 = OpenFor(R);
  struct stat Info {};
  ASSERT_EQ(fstat(Fd1, &Info), 0);
  EXPECT_EQ(AcquireShare(Fd1, R, R), ERROR_SUCCESS);
  EXPECT_EQ(AcquireShare(Fd2, R, R), ERROR_SUCCESS);
  EXPECT_EQ(ShareCount(Info.st_dev, Info.st_ino), 2);
  const int Fd3 = OpenFor(RW);
  EXPECT_EQ(AcquireShare(Fd3, RW, RW), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ShareCount(Info.st_dev, Info.st_ino), 2);
  ReleaseShare(Fd1);
  ReleaseShare(Fd2);
  ReleaseShare(Fd2); // unknown by now: ignored
  EXPECT_EQ(ShareCount(Info.st_dev, Info.st_ino), 0);
  EXPECT_EQ(AcquireShare(Fd3, RW, RW), ERROR_SUCCESS);
  ReleaseShare(Fd3);
  close(Fd1);
  close(Fd2);
  close(Fd3);
}

TEST_F(FileShareTest, AnotherProcessHoldingTheFileRefusesTheOpen) {
  int ToParent[2];
  int ToChild[2];
  ASSERT_EQ(pipe(ToParent), 0);
  ASSERT_EQ(pipe(ToChild), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // The other process: hold the file exclusively until told to end.
    const int Fd = open(Path.c_str(), O_RDWR | O_CLOEXEC);
    const char Result = (Fd >= 0 && AcquireShare(Fd, RW, FILE_SHARE_NONE) == ERROR_SUCCESS) ? 1 : 0;
    char Ignored;
    if (write(ToParent[1], &Result, 1) != 1 || read(ToChild[0], &Ignored, 1) < 0) {
      _exit(2);
    }
    _exit(0);
  }
  char Held = 0;
  ASSERT_EQ(read(ToParent[0], &Held, 1), 1);
  ASSERT_EQ(Held, 1);
  const int Fd = OpenFor(R);
  EXPECT_EQ(AcquireShare(Fd, R, RW), ERROR_SHARING_VIOLATION);
  // The child ends, its descriptor and marks with it.
  ASSERT_EQ(write(ToChild[1], "x", 1), 1);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_EQ(AcquireShare(Fd, R, RW), ERROR_SUCCESS);
  ReleaseShare(Fd);
  close(Fd);
  for (int P : {ToParent[0], ToParent[1], ToChild[0], ToChild[1]}) {
    close(P);
  }
}

} // namespace
} // namespace velora::platform
