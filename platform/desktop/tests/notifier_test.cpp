// Notices over a real session bus: the test's own dbus-daemon with the
// recording notification service on it, and the cases where either is
// missing or does not answer.
#include <desktop_testing/notification_recorder.h>
#include <desktop_testing/private_session_bus.h>

#include <platform/desktop.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using trsm::platform::desktop::Notice;
using trsm::platform::desktop::Notifier;
using trsm::platform::desktop::Urgency;
using trsm::testing::NotificationRecorder;
using trsm::testing::PrivateSessionBus;
using namespace std::chrono_literals;

// Flush returns as soon as the worker is idle, so this limit is only reached when delivery hangs.
constexpr DWORD kDeliveryLimitMs = 10000;

// The fields go in Notice's order: summary, body, urgency, category, icon, as the first case's
// checks confirm. The "\r\n" in the body exercises line-end folding.
Notice PaperOut() {
  return {"Office PX-03", "Paper out\r\nLoad paper and press Resume.", Urgency::kCritical, "device.error",
          "printer-error"};
}

// Sets or unsets the session bus variable for the scope of a case.
class ScopedSessionBusVariable {
 public:
  explicit ScopedSessionBusVariable(const std::optional<std::string>& value) {
    // Any earlier value is saved so that the destructor can restore the environment for later
    // cases.
    if (const char* saved = std::getenv(kVariable)) saved_ = saved;
    if (value)
      setenv(kVariable, value->c_str(), 1);
    else
      unsetenv(kVariable);
  }
  ~ScopedSessionBusVariable() {
    if (saved_)
      setenv(kVariable, saved_->c_str(), 1);
    else
      unsetenv(kVariable);
  }

 private:
  static constexpr const char* kVariable = "DBUS_SESSION_BUS_ADDRESS";
  std::optional<std::string> saved_;
};

class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine without dbus-daemon skips the case and reports why. A daemon that was found but
    // did not come up fails the case.
    if (bus_.state() == PrivateSessionBus::State::kCannotRun) GTEST_SKIP() << bus_.problem();
    ASSERT_EQ(bus_.state(), PrivateSessionBus::State::kRunning) << bus_.problem();
  }

  // The recording service on the bus.
  NotificationRecorder& Serve(bool body_markup = true) {
    // emplace destroys the previous recorder before building the new one. Its connection has
    // therefore released the name before the new recorder asks for it without queueing.
    recorder_.emplace(bus_.address(), body_markup);
    EXPECT_TRUE(recorder_->serving());
    return *recorder_;
  }

  PrivateSessionBus bus_;
  std::optional<NotificationRecorder> recorder_;
};

TEST_F(NotifierTest, ANoticeArrivesWithItsFieldsAndTheNextOneReplacesIt) {
  NotificationRecorder& service = Serve();
  // An explicit address bypasses DBUS_SESSION_BUS_ADDRESS.
  Notifier notifier("statmon", bus_.address());
  notifier.Post(PaperOut());
  ASSERT_TRUE(notifier.Flush(kDeliveryLimitMs));
  auto notices = service.notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].app_name, "statmon");
  EXPECT_EQ(notices[0].replaces_id, 0u);
  EXPECT_EQ(notices[0].icon, "printer-error");
  EXPECT_EQ(notices[0].summary, "Office PX-03");
  EXPECT_EQ(notices[0].body, "Paper out\nLoad paper and press Resume.");
  // Urgency::kCritical arrives as the byte 2.
  EXPECT_EQ(notices[0].urgency, std::optional<uint8_t>(2));
  EXPECT_EQ(notices[0].category, std::optional<std::string>("device.error"));
  EXPECT_EQ(notices[0].expire_timeout, -1);

  notifier.Post({"Office PX-03", "Ink low", Urgency::kNormal, "device.error", ""});
  ASSERT_TRUE(notifier.Flush(kDeliveryLimitMs));
  notices = service.notices();
  ASSERT_EQ(notices.size(), 2u);
  // The second Notify carries the id answered for the first, and the recorder answers with that
  // same id, so the second notice replaces the first instead of stacking beside it.
  EXPECT_EQ(notices[1].replaces_id, notices[0].answered_id);
  EXPECT_EQ(notices[1].answered_id, notices[0].answered_id);
  EXPECT_EQ(notices[1].urgency, std::optional<uint8_t>(1));
  EXPECT_EQ(notices[1].body, "Ink low");
}

TEST_F(NotifierTest, BodiesAreEscapedOnlyForAServiceThatReadsMarkup) {
  struct Case {
    bool markup;
    std::string body;
    std::string arrives;
  };
  // The third case turns markup off and expects the non-UTF-8 byte to be replaced and "\r\n"
  // folded to "\n".
  const Case cases[] = {
      {true, "Paper <A4> & envelopes", "Paper &lt;A4&gt; &amp; envelopes"},
      {false, "Paper <A4> & envelopes", "Paper <A4> & envelopes"},
      // Bytes that are not UTF-8 would make the whole message invalid.
      {false, "Tray \xff" "2\r\n", "Tray \xef\xbf\xbd" "2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    NotificationRecorder& service = Serve(c.markup);
    Notifier notifier("statmon", bus_.address());
    Notice notice = PaperOut();
    notice.body = c.body;
    notifier.Post(notice);
    ASSERT_TRUE(notifier.Flush(kDeliveryLimitMs));
    const auto notices = service.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].body, c.arrives);
    // Dropping the recorder at the end of each case lets the next case's Serve start with no
    // notices and the other capability.
    recorder_.reset();
  }
}

TEST_F(NotifierTest, TheSessionBusIsTheOneTheEnvironmentNamesAndWithoutItNothingIsSent) {
  NotificationRecorder& service = Serve();
  {
    ScopedSessionBusVariable named(bus_.address());
    // With no address given, the notifier reads the environment variable, which is set here to the
    // private bus.
    Notifier notifier("statmon");
    notifier.Post(PaperOut());
    ASSERT_TRUE(notifier.Flush(kDeliveryLimitMs));
  }
  ASSERT_EQ(service.notices().size(), 1u);
  {
    ScopedSessionBusVariable unset(std::nullopt);
    Notifier notifier("statmon");
    notifier.Post(PaperOut());
    // With the variable unset, the notifier has no worker. Post does nothing and even Flush(0)
    // succeeds at once.
    EXPECT_TRUE(notifier.Flush(0));
  }
  // A bus whose socket is gone is given up as well.
  Notifier unreachable("statmon", "unix:path=" + bus_.folder() + "/gone");
  unreachable.Post(PaperOut());
  // The failed connect returns the worker to idle, so Flush succeeds although nothing was sent.
  EXPECT_TRUE(unreachable.Flush(kDeliveryLimitMs));
  // Waiting for a second notice that never arrives shows that only the first block's notice
  // reached the service.
  EXPECT_EQ(service.WaitForNotices(2, 300ms).size(), 1u);
}

TEST_F(NotifierTest, ANoticeAfterTheServiceCameBackArrives) {
  Notifier notifier("statmon", bus_.address());
  notifier.Post(PaperOut());  // no service on the bus yet
  // No one owns the name yet, so the calls fail and the worker drops its connection; Flush still
  // succeeds.
  ASSERT_TRUE(notifier.Flush(kDeliveryLimitMs));
  NotificationRecorder& service = Serve();
  // This post opens a fresh connection, which now finds the service.
  notifier.Post(PaperOut());
  ASSERT_TRUE(notifier.Flush(kDeliveryLimitMs));
  const auto notices = service.notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].summary, "Office PX-03");
}

TEST_F(NotifierTest, APeerThatNeverAnswersHoldsOnlyTheWorker) {
  // A socket that takes connections into its backlog and never speaks.
  const std::string path = bus_.folder() + "/silent";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zero-initialised and at most sun_path minus one byte is copied, so the path
  // keeps a terminating NUL.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The connect is accepted into the backlog, but nothing ever answers the authentication, so the
  // worker stays busy until it is cancelled.
  ASSERT_EQ(listen(listener, 4), 0);
  {
    Notifier notifier("statmon", "unix:path=" + path);
    notifier.Post(PaperOut());
    EXPECT_FALSE(notifier.Flush(300));  // still waiting for the peer
  }  // ending the notifier cancels the wait instead of hanging
  close(listener);
}

}  // namespace
