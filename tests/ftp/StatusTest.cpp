/*
 * Checks the status lines, progress steps and completion events that CFtp passes to its listener.
 * It covers the fixed lines of a login and close, the extra request, response and handle lines
 * when all messages are shown, and the texts for other notification codes fed straight into
 * CallbackFunc. It also covers download progress when the file size is known and when it is not.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ftp/InetCodes.h"
#include "tests/ftp/FtpTestHelpers.h"

namespace {

// A line counts when it starts with the prefix (rfind at position 0), because request and response
// lines end in varying detail.
bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class Status : public testing::Test {
 protected:
  void SetUp() override { ftp.SetListener(&listener); }
  // The count overload passes a pointer to one int32_t and its size. The text overload passes the
  // characters with their terminating NUL, hence size()+1.
  void Notify(int32_t code, int32_t count) { ftp.CallbackFunc(code, &count, sizeof count); }
  void Notify(int32_t code, const std::string& text) {
    ftp.CallbackFunc(code, text.c_str(), static_cast<int32_t>(text.size() + 1));
  }

  RecordingListener listener;
  CFtp ftp;
};

// Without ShowAllMessages, a login gives exactly these four lines, and a close ends with the two
// closing lines.
TEST_F(Status, LoginWithoutAllMessagesReportsOnlyTheConnection) {
  FtpTestServer server;
  ASSERT_TRUE(ConnectTo(ftp, server));
  EXPECT_EQ(listener.statuses,
            (std::vector<std::string>{"Resolving address for '127.0.0.1'", "Address resolved: '127.0.0.1'",
                                      "Connecting to '127.0.0.1'", "Connected to '127.0.0.1'"}));
  ftp.CloseConnection();
  EXPECT_EQ(listener.statuses.back(), "Connection closed");
  EXPECT_EQ(listener.statuses[listener.statuses.size() - 2], "Closing connection...");
}

TEST_F(Status, LoginWithAllMessagesAddsRequestsResponsesAndHandles) {
  FtpTestServer server;
  ftp.ShowAllMessages(true);
  ASSERT_TRUE(ConnectTo(ftp, server));
  // "USER vimo\r\n" is 11 bytes.
  EXPECT_TRUE(Has(listener.statuses, "Sending request: 11 bytes"));
  EXPECT_TRUE(Has(listener.statuses, "Request sent: 11 bytes"));
  EXPECT_TRUE(Has(listener.statuses, "Waiting for response..."));
  EXPECT_TRUE(Has(listener.statuses, "Response received: "));
  EXPECT_TRUE(Has(listener.statuses, "Handle created: "));
  ftp.CloseConnection();
  EXPECT_EQ(listener.statuses.back(), "Handle closed");
}

// The codes are fed straight in, with no connection. The nine calls must give exactly the six
// listed lines in this order, and none of them may raise a progress step or a completion.
TEST_F(Status, TextsOfTheRemainingCodes) {
  Notify(inet::kStatusRedirect, std::string("elsewhere"));
  Notify(inet::kStatusDetectingProxy, 0);
  Notify(inet::kStatusRequestComplete, 0);
  Notify(inet::kStatusIntermediateResponse, 0);
  Notify(inet::kStatusStateChange, 1);
  Notify(inet::kStatusStateChange, 0x300);
  Notify(inet::kStatusStateChange, 512);
  Notify(inet::kStatusSendingRequest, 5);  // chatty, and no transfer is marked
  Notify(999, 5);
  EXPECT_EQ(listener.statuses,
            (std::vector<std::string>{"Request redirected to elsewhere", "Detecting proxy",
                                      "Request completed", "Receiving intermediate status message",
                                      "Connected state moved between secure and nonsecure site",
                                      "Network requests are being made (by Wininet)"}));
  EXPECT_TRUE(listener.progress.empty());
  EXPECT_EQ(listener.completions, 0);
}

// The listing comes first so the client learns the file size of 300000 bytes. Progress must never
// go backwards, always carry that size, use ProgressPercent for its percent and end at 100. Even
// with all messages on, no "Response received" line may appear before the single completion.
TEST_F(Status, DownloadProgressCountsResponsesQuietlyAndCompletesOnce) {
  FtpTestServer server;
  server.WriteFile("data.bin", PatternBytes(300000));
  ftp.ShowAllMessages(true);
  ASSERT_TRUE(ConnectTo(ftp, server));
  ftp.TransferType(2);
  ASSERT_TRUE(ftp.ListDir());
  // Drops the listing's events, so the checks see only the download.
  listener.Clear();
  TempFolder local;
  ASSERT_TRUE(ftp.GetFile("data.bin", local / "data.bin"));
  auto completed = std::find(listener.events.begin(), listener.events.end(), "completed");
  ASSERT_NE(completed, listener.events.end());
  for (auto it = listener.events.begin(); it != completed; ++it) {
    EXPECT_EQ(it->find("Response received"), std::string::npos) << *it;
  }
  EXPECT_EQ(listener.completions, 1);
  ASSERT_FALSE(listener.progress.empty());
  double last = 0;
  for (const auto& step : listener.progress) {
    EXPECT_GE(step.received, last);
    EXPECT_EQ(step.size, 300000.0);
    EXPECT_EQ(step.percent, CFtp::ProgressPercent(step.received, step.size));
    last = step.received;
  }
  EXPECT_GE(last, 300000.0);
  EXPECT_EQ(listener.progress.back().percent, 100);
}

// With the size unknown, every progress step reports 0 percent.
TEST_F(Status, UnknownSizeGivesZeroPercent) {
  FtpTestServer server;
  server.WriteFile("data.bin", PatternBytes(5000));
  ASSERT_TRUE(ConnectTo(ftp, server));
  TempFolder local;
  ASSERT_TRUE(ftp.GetFile("data.bin", local / "data.bin"));  // no listing: the size stays unknown
  ASSERT_FALSE(listener.progress.empty());
  for (const auto& step : listener.progress) EXPECT_EQ(step.percent, 0);
}

}  // namespace
