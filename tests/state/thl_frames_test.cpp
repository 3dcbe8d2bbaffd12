// The THL frames hand-over keeps at most 32 documents waiting.
#include "state/thl_frames.h"

#include "state_fixture.h"

namespace {

class ThlFramesOutbox : public LockedStateTest {};

TEST_F(ThlFramesOutbox, TheThirtyThirdWaitingDocumentIsDropped) {
  for (std::size_t i = 0; i < kMaxWaitingThlFrames; ++i) {
    EXPECT_TRUE(AppendThlFramesDocument("EDDF", "{\"n\":" + std::to_string(i) + "}"));
  }
  EXPECT_FALSE(AppendThlFramesDocument("EDDM", "{}"));
  ASSERT_EQ(thlFramesOutbox.size(), kMaxWaitingThlFrames);
  EXPECT_EQ(thlFramesOutbox.front().body, "{\"n\":0}");
  EXPECT_EQ(thlFramesOutbox.back().icao, "EDDF");
  // Once the worker took them, documents are taken again.
  thlFramesOutbox.clear();
  EXPECT_TRUE(AppendThlFramesDocument("EDDM", "{}"));
}

}  // namespace
