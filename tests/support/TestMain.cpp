// The main of every test program. It sets what the cases take for granted
// before any of them runs, so that a program started directly gives what it
// gives under CTest: local times are a German school's (Europe/Berlin), and
// Qt, where a program uses it, draws off screen unless a platform is chosen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
