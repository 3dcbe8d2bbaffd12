// The FTG state read of an airport without a poll lane: entity tags, the
// repeated request after an odd 304, and a refused document.
#include <gtest/gtest.h>

#include <deque>

#include "service/cached_reads.h"

namespace {

using nlohmann::json;

// `ok` is what the request function returns and is set apart from `status`: the scripts pair a 304
// with false.
struct Reply {
  bool ok;
  int status;
  std::string body;
  std::string etag;
};

// Plays the replies from the front and notes the tag each request carried. The function it hands
// out holds `this`, so the object must outlive it.
struct ScriptedFtgRequests {
  std::deque<Reply> replies;
  std::vector<std::string> sentTags;

  FtgStateRequest Function() {
    return [this](const std::string& ifNoneMatch, std::string& body, int& status, std::string& etag) {
      sentTags.push_back(ifNoneMatch);
      // Once the script has run out, a request fails with status 0, so one too many shows in
      // `sentTags`.
      Reply reply{false, 0, "", ""};
      if (!replies.empty()) {
        reply = replies.front();
        replies.pop_front();
      }
      body = reply.body;
      status = reply.status;
      etag = reply.etag;
      return reply.ok;
    };
  }
};

bool IsObject(const json& document) { return document.is_object(); }

TEST(FetchFtgState, KeepsTheDocumentByEntityTag) {
  FtgStateCache cache;
  ScriptedFtgRequests requests;
  requests.replies = {{true, 200, R"({"rev":1})", "\"f1\""}, {false, 304, "", "\"f1\""}};
  EXPECT_EQ(FetchFtgState(cache, "EDDF", requests.Function(), IsObject), json::parse(R"({"rev":1})"));
  EXPECT_EQ(FetchFtgState(cache, "EDDF", requests.Function(), IsObject), json::parse(R"({"rev":1})"));
  // The first request has no tag to send; the second sends the kept one, and its 304 is answered
  // from the cache.
  EXPECT_EQ(requests.sentTags, (std::vector<std::string>{"", "\"f1\""}));
}

TEST(FetchFtgState, A304ToARequestWithoutATagIsAskedOnceMore) {
  FtgStateCache cache;
  ScriptedFtgRequests requests;
  requests.replies = {{false, 304, "", ""}, {true, 200, R"({"rev":2})", "\"f2\""}};
  EXPECT_EQ(FetchFtgState(cache, "EDDF", requests.Function(), IsObject), json::parse(R"({"rev":2})"));
  EXPECT_EQ(cache.at("EDDF").etag, "\"f2\"");

  FtgStateCache empty;
  // A second 304 ends the attempt: two requests without a tag, no result and no cache entry.
  requests.replies = {{false, 304, "", ""}, {false, 304, "", ""}};
  requests.sentTags.clear();
  EXPECT_FALSE(FetchFtgState(empty, "EDDF", requests.Function(), IsObject).has_value());
  EXPECT_EQ(requests.sentTags, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(empty.empty());
}

TEST(FetchFtgState, AFailureOrARefusedDocumentLeavesTheCacheAlone) {
  FtgStateCache cache;
  cache["EDDF"] = {"\"f1\"", json::parse(R"({"rev":1})")};
  ScriptedFtgRequests requests;
  // A failed request, a document `IsObject` refuses and a body that does not parse. Keeping "f9"
  // from the last two would tie the new tag to the old document, and a later 304 would then
  // confirm the wrong one.
  requests.replies = {{false, 500, "{}", ""}, {true, 200, "[1]", "\"f9\""}, {true, 200, "not json", "\"f9\""}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(FetchFtgState(cache, "EDDF", requests.Function(), IsObject).has_value()) << i;
    EXPECT_EQ(cache.at("EDDF").etag, "\"f1\"");
  }
}

}  // namespace
