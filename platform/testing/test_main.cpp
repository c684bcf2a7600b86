// The entry point of every test program. Tests draw headless, have their
// message boxes answered with the default button unless a test holds them,
// and never notify the desktop of whoever runs them (the notification tests
// bring their own bus). A test that wants X or a bus sets its own variables.
// Set here rather than in CTest's environment, so that a test program run by
// hand behaves as it does under CTest.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("TRSM_DISPLAY", "headless", 0);
  ::setenv("TRSM_MESSAGE_BOXES", "default", 0);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
