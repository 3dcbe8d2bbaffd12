// The parts of a request that need no network: which headers go out and in
// what order, what is refused, the time-outs, and how reply headers are read.
#include <gtest/gtest.h>

#include "platform/http/http_route.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/reply_headers.h"
#include "platform/http/request_headers.h"

namespace {

using Lines = std::vector<std::string>;

TEST(RequestHeaderLines, OnlyUnderTheirConditionsAndInOrder) {
  EXPECT_EQ(BuildRequestHeaderLines("", "", ""), Lines{});
  EXPECT_EQ(BuildRequestHeaderLines("", "T1", ""), Lines{"Authorization: Bearer T1"});
  EXPECT_EQ(BuildRequestHeaderLines("", "", "\"e1\""), Lines{"If-None-Match: \"e1\""});
  EXPECT_EQ(BuildRequestHeaderLines("{}", "", ""), Lines{"Content-Type: application/json"});
  EXPECT_EQ(BuildRequestHeaderLines("{}", "T1", "\"e1\""),
            (Lines{"Content-Type: application/json", "Authorization: Bearer T1", "If-None-Match: \"e1\""}));
}

TEST(RequestRefusal, KeepsCallerTextFromBendingTheRequest) {
  EXPECT_EQ(RequestRefusalReason("api.varnoke.example", 443, "/api/version?platform=revadirid", "T1",
                                 "W/\"x\""),
            "");
  EXPECT_NE(RequestRefusalReason("api.varnoke.example", 443, "/api", "T1\r\nX-Evil: 1", ""), "");
  EXPECT_NE(RequestRefusalReason("api.varnoke.example", 443, "/api", "T 1", ""), "");
  EXPECT_NE(RequestRefusalReason("api.varnoke.example", 443, "/api", "T\xC3\xA9", ""), "");
  EXPECT_NE(RequestRefusalReason("api.varnoke.example", 443, "/api", "", "\"e\"\n"), "");
  EXPECT_NE(RequestRefusalReason("api.varnoke.example", 443, "/api/holds/K ROC", "", ""), "");
  EXPECT_NE(RequestRefusalReason("api.varnoke.example", 443, "api/holds", "", ""), "");
  EXPECT_NE(RequestRefusalReason("evil.example/x", 443, "/api", "", ""), "");
  EXPECT_NE(RequestRefusalReason("", 443, "/api", "", ""), "");
  EXPECT_NE(RequestRefusalReason("api.varnoke.example", 0, "/api", "", ""), "");
  // The reason never repeats the secret.
  EXPECT_EQ(RequestRefusalReason("api.varnoke.example", 443, "/api", "secret\n", "").find("secret"),
            std::string::npos);
}

TEST(SendTimeout, GrowsOneMillisecondPer64BytesUpTo60Seconds) {
  EXPECT_EQ(SendTimeoutMs(0), 2000);
  EXPECT_EQ(SendTimeoutMs(63), 2000);
  EXPECT_EQ(SendTimeoutMs(64), 2001);
  EXPECT_EQ(SendTimeoutMs(3840000), 62000);
  EXPECT_EQ(SendTimeoutMs(3840064), 62000);
  EXPECT_EQ(SendTimeoutMs(500000000), 62000);

  const HttpTimeouts t = RequestTimeouts(64, 0);
  EXPECT_EQ(t.connectMs, 4000);
  EXPECT_EQ(t.sendMs, 2001);
  EXPECT_EQ(t.receiveMs, 4000);
  EXPECT_EQ(RequestTimeouts(0, 9000).receiveMs, 9000);
}

TEST(ReplyHeaders, FinalResponseAfterInterimOnesAndCaseInsensitiveNames) {
  ReplyHeaders h;
  h.AddLine("HTTP/1.1 100 Continue\r\n");
  h.AddLine("X-Interim: yes\r\n");
  h.AddLine("\r\n");
  EXPECT_FALSE(h.complete());
  h.AddLine("HTTP/1.1 304 Not Modified\r\n");
  h.AddLine("etag:   \"abc\"  \r\n");
  h.AddLine("ETag: \"second\"\r\n");
  EXPECT_FALSE(h.complete());
  h.AddLine("\r\n");
  EXPECT_TRUE(h.complete());
  EXPECT_EQ(h.status(), 304);
  EXPECT_EQ(h.Find("ETAG"), "\"abc\"");
  EXPECT_FALSE(h.Find("X-Interim").has_value());
}

TEST(ReplyHeaders, UnreadableStatusIsZero) {
  ReplyHeaders h;
  h.AddLine("HTTP/1.1 2x0 Odd\r\n");
  h.AddLine("\r\n");
  EXPECT_TRUE(h.complete());
  EXPECT_EQ(h.status(), 0);
}

TEST(ReplyHeaders, LengthLimitsGiveEmptyAndNonAsciiBecomesQuestionMarks) {
  ReplyHeaders h;
  h.AddLine("HTTP/1.1 200 OK\r\n");
  h.AddLine("ETag: " + std::string(255, 'e') + "\r\n");
  h.AddLine("X-VRN-Map-Revision: " + std::string(256, 'm') + "\r\n");
  h.AddLine("X-Other: caf\xC3\xA9\r\n");
  h.AddLine("Retry-After: " + std::string(127, '1') + "\r\n");
  h.AddLine("\r\n");
  EXPECT_EQ(LimitedHeaderValue(h, "ETag", 255), std::string(255, 'e'));
  EXPECT_EQ(LimitedHeaderValue(h, "X-VRN-Map-Revision", 255), "");
  EXPECT_EQ(LimitedHeaderValue(h, "X-Other", 255), "caf??");
  EXPECT_EQ(LimitedHeaderValue(h, "Missing", 255), "");
  EXPECT_EQ(QueryRetryAfter(h, 300), 300);

  ReplyHeaders longer;
  longer.AddLine("HTTP/1.1 503 Busy\r\n");
  longer.AddLine("Retry-After: " + std::string(128, '1') + "\r\n");
  longer.AddLine("\r\n");
  EXPECT_EQ(QueryRetryAfter(longer, 300), 0);
}

TEST(ConnectTo, AcceptsAddressAndPortOnly) {
  EXPECT_TRUE(IsValidConnectTo("127.0.0.1:4433"));
  EXPECT_TRUE(IsValidConnectTo("[::1]:4433"));
  EXPECT_TRUE(IsValidConnectTo("localhost:1"));
  EXPECT_FALSE(IsValidConnectTo("127.0.0.1"));
  EXPECT_FALSE(IsValidConnectTo("127.0.0.1:"));
  EXPECT_FALSE(IsValidConnectTo(":4433"));
  EXPECT_FALSE(IsValidConnectTo("127.0.0.1:65536"));
  EXPECT_FALSE(IsValidConnectTo("::1:4433"));
  EXPECT_FALSE(IsValidConnectTo("127.0.0.1:44a"));
}

}  // namespace
