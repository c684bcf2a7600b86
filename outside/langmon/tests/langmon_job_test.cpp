// trsm-langmon plays a whole print job against a real portcom that the
// status monitor's side (this test) has asked to watch the port: the
// language monitor takes the port, tells the status monitor of the job,
// prints, reports the status and gives the port back. Polling stops while
// it holds the port and starts again after, and the printer gets every
// byte of the job once, in one piece.
#include "polling_fixture.h"

#include <mailslot/channel_names.h>
#include <platform_testing/test_process.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;
using trsm::mailslot::Channel;
using trsm::mailslot::ChannelName;
using trsm::testing::TestProcess;
using trsm::testing::WaitUntil;

constexpr int16_t kJobStartRecord = 0x0202;
constexpr int16_t kPortDoneRecord = 0x0203;

class LangmonJobTest : public PollingTest {
 protected:
  void SetUp() override {
    PollingTest::SetUp();
    monitor_ = std::make_unique<AnswerSlot>(ChannelName(Channel::kComToSm));
    job_records_ = std::make_unique<AnswerSlot>(ChannelName(Channel::kLmToSm));
    ASSERT_TRUE(monitor_->valid() && job_records_->valid());
  }

  // Every byte the printer on `port` received, in order, as the log shows it.
  std::string Received(const std::string& port) const {
    std::istringstream log(Log());
    std::string received;
    const std::string marker = port + " > ";
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      const size_t bar = line.find('|', at);
      if (bar == std::string::npos || line.size() < bar + 2) continue;
      received += line.substr(bar + 1, line.size() - bar - 2);
    }
    return received;
  }

  // The status requests portcom has written to `port` so far.
  size_t Requests(const std::string& port) const { return CountInLog(port + " > 1b 5b 4b"); }

  static size_t Occurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
  }

  // Runs trsm-langmon for `port` with a script; answers its exit code.
  int RunLangmon(const std::string& port, const std::string& script) const {
    const std::string script_file = machine_.root() + "/job-script.txt";
    std::ofstream(script_file) << script;
    const std::string command = "TRSM_ROOT='" + machine_.root() + "' '" + TRSM_BUILT_PROGRAM("trsm-langmon") + "' '" +
                                port + "' -f '" + script_file + "' > '" + machine_.root() + "/langmon.out' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::unique_ptr<AnswerSlot> monitor_;
  std::unique_ptr<AnswerSlot> job_records_;
};

TEST_F(LangmonJobTest, AJobPausesMonitoringAndReachesThePrinterWholeAndOnce) {
  for (const std::string port : {"LPT1:", "TRUSBPRN01"}) {
    SCOPED_TRACE(port);
    TestProcess service(machine_, TRSM_BUILT_PROGRAM("portcom"), "portcom", "SM;");
    auto ready = monitor_->Next();
    ASSERT_TRUE(ready && ready->type == 769);
    ASSERT_TRUE(trsm::mailslot::WriteToSlot(ChannelName(Channel::kSmToCom), StartRecord(1, port, 500)));
    ASSERT_TRUE(monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; }));

    // A job of three link packets' worth, each piece marked so that a lost,
    // doubled or reordered piece shows.
    std::string job;
    for (int line = 0; job.size() < 12000; ++line) job += "JOB-LINE-" + std::to_string(10000 + line) + ";";
    const std::string job_file = machine_.root() + "/job.prn";
    std::ofstream(job_file, std::ios::binary) << job;

    const std::string driver = kDriver;
    const std::string script = "service|" + port + "\ncom|518|" + driver + "|" + port + "\ncom-expect|515\n" +
                               "com|774|" + driver + "|" + port + "|" + kPrinter + "\n" + "com|780|" + driver + "|" +
                               port + "|" + kModel + "\n" + "job|0x0202|" + driver + "|" + port + "\n" +
                               "sleep|1500\nprint|" + port + "|" + job_file + "\nsleep|1500\n" + "com|1|" + driver +
                               "|" + port + "|CHD:BK,CL;DBS:NO;\n" + "job|0x0203|" + driver + "|" + port + "\n" +
                               "com|519|" + driver + "|" + port + "\n";
    int exit_code = -1;
    std::thread langmon([&] { exit_code = RunLangmon(port, script); });

    // While the language monitor prints, the worker writes no request.
    const bool printed = WaitUntil([&] { return Received(port).find("JOB-LINE-10000;") != std::string::npos; },
                                   std::chrono::milliseconds(15000));
    const size_t during = Requests(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(Requests(port), during) << "polled while the language monitor held the port";
    langmon.join();
    ASSERT_TRUE(printed);
    ASSERT_EQ(exit_code, 0);

    // The printer got the job once and whole; no request cut into it.
    EXPECT_EQ(Occurrences(Received(port), job), 1u);
    // The status monitor heard of the job, and polling is back after the release.
    auto start = job_records_->Next();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->type, kJobStartRecord);
    auto done = job_records_->Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->type, kPortDoneRecord);
    // The first status after the release may already be here: a printer
    // whose reply is complete is not told again until it says something new.
    const std::vector<Answer> arrived = monitor_->Take();
    const bool status_arrived =
        std::any_of(arrived.begin(), arrived.end(), [](const Answer& answer) { return answer.type == 1; });
    EXPECT_TRUE(status_arrived || monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; }));
    EXPECT_GT(Requests(port), during);

    ASSERT_TRUE(trsm::mailslot::WriteToSlot(ChannelName(Channel::kSmToCom), Record(515, kDriver, port)));
    EXPECT_EQ(service.ExitCode(10000), 0u);
  }
}

}  // namespace
}  // namespace trsm::portcom
