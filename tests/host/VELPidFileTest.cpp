// The pid file: written whole, locked while held, removed at the end; a file
// held by a running server refused, a stale one replaced.
#include "programs/host/VELPidFile.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velora {
namespace {

std::string FirstLine(const std::string& AFileName) {
  std::ifstream File(AFileName);
  std::string Line;
  std::getline(File, Line);
  return Line;
}

TEST(PidFile, HoldsThePidLockedAndIsRemovedAtTheEnd) {
  TTempFolder Temp;
  const std::string Name = Temp.Path() + "/veloraServer.pid";
  {
    TVELPidFile PidFile(Name);
    EXPECT_EQ(FirstLine(Name), std::to_string(::getpid()));
    EXPECT_TRUE(TVELPidFile::IsLocked(Name));
    // Another open of the file cannot take the lock, as the control program's would not.
    const int Other = ::open(Name.c_str(), O_RDONLY);
    ASSERT_GE(Other, 0);
    EXPECT_NE(::flock(Other, LOCK_SH | LOCK_NB), 0);
    ::close(Other);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()),
                            std::filesystem::directory_iterator()),
              1);
    struct stat Status {};
    ASSERT_EQ(::stat(Name.c_str(), &Status), 0);
    EXPECT_EQ(Status.st_mode & 0777, 0644u);
  }
  EXPECT_FALSE(std::filesystem::exists(Name));
  EXPECT_FALSE(TVELPidFile::IsLocked(Name));
}

TEST(PidFile, AFileOfARunningServerIsRefusedAndAStaleOneReplaced) {
  TTempFolder Temp;
  const std::string Name = Temp.Path() + "/veloraServer.pid";
  {
    TVELPidFile Running(Name);
    try {
      TVELPidFile Second(Name);
      ADD_FAILURE() << "a second pid file";
    } catch (const EVELPidFileError& E) {
      EXPECT_NE(std::string(E.what()).find("laufenden Server"), std::string::npos) << E.what();
    }
    EXPECT_EQ(FirstLine(Name), std::to_string(::getpid())) << "the running one's stays";
  }
  std::ofstream(Name) << "4711\n"; // left behind by a server that crashed
  {
    TVELPidFile PidFile(Name);
    EXPECT_EQ(FirstLine(Name), std::to_string(::getpid()));
  }
  EXPECT_FALSE(std::filesystem::exists(Name));
}

TEST(PidFile, AFolderThatCannotTakeItIsReported) {
  TTempFolder Temp;
  const std::string Name = Temp.Path() + "/missing/veloraServer.pid";
  try {
    TVELPidFile PidFile(Name);
    ADD_FAILURE() << "written";
  } catch (const EVELPidFileError& E) {
    EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
  }
}

} // namespace
} // namespace velora
