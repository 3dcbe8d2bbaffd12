// The token gate: who may send a token-bearing request now, and how the
// service's answers move the verdict on the token.
#include <gtest/gtest.h>

#include <mutex>

#include "../state/state_fixture.h"
#include "service/token_auth.h"
#include "state/airport_key_tables.h"
#include "state/airport_store.h"
#include "state/keys.h"
#include "util/log.h"

namespace {

// This has to equal the generation of a fresh TokenAuthState, or the first request of each test
// would be refused. StartTokenVerdictOver moves on by one, which is why later requests use
// kGeneration + 1.
constexpr std::uint32_t kGeneration = 1;
const std::string kRevoked = R"({"code":"AUTH_INVALID"})";

class TokenGate : public ::testing::Test {
 protected:
  TokenAuthState auth_;

  // Asking changes the record: it counts the request as issued or refused, and may mark a probe as
  // out.
  AuthTicket Ask(double now) { return BeginAuthorizedRequest(auth_, now, kGeneration); }
  // The result tells whether the answer changed anything. A 200 for a token that is already
  // accepted gives false.
  bool Answer(const AuthTicket& ticket, int status, double now, bool invalid = false) {
    return RecordAuthorizedResult(auth_, ticket, status, now, invalid);
  }
  // A token the service accepted at time 0.
  void Accept() {
    // The first request is a probe, and its 200 settles the verdict. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_TRUE(Answer(Ask(0.0), 200, 0.0));
    ASSERT_EQ(auth_.authState, 1);
  }
};

TEST_F(TokenGate, AnUnjudgedTokenSendsOneProbeAtATime) {
  const AuthTicket probe = Ask(100.0);
  EXPECT_TRUE(TicketIssued(probe));
  EXPECT_TRUE(probe.probe);
  EXPECT_FALSE(TicketIssued(Ask(100.0)));
  EXPECT_FALSE(TicketIssued(Ask(159.9)));
  // An unanswered probe stops blocking after 60 s.
  const AuthTicket next = Ask(160.0);
  EXPECT_TRUE(next.probe);
  EXPECT_GT(next.attempt, probe.attempt);
  EXPECT_EQ(auth_.probesIssued, 2u);
  // Each of the four calls is counted once: two probes issued, two requests refused.
  EXPECT_EQ(auth_.ticketsIssued + auth_.ticketsRefused, 4u);
}

TEST_F(TokenGate, AnAcceptedTokenLetsEveryRequestThrough) {
  const AuthTicket probe = Ask(0.0);
  EXPECT_TRUE(Answer(probe, 200, 1.0));
  EXPECT_EQ(auth_.authState, 1);
  // -1 means that no waiting step is in use.
  EXPECT_EQ(auth_.probeLevel, -1);
  EXPECT_EQ(auth_.nextTry, 0.0);
  EXPECT_FALSE(auth_.probeOut);
  // Once the token is accepted, requests at the same moment no longer wait for one another.
  for (int i = 0; i < 5; ++i) {
    const AuthTicket ticket = Ask(2.0);
    EXPECT_TRUE(TicketIssued(ticket));
    EXPECT_FALSE(ticket.probe);
  }
}

TEST_F(TokenGate, ARefusedProbeWaitsFiveSecondsThenProbesOnce) {
  EXPECT_TRUE(Answer(Ask(10.0), 401, 10.0));
  EXPECT_EQ(auth_.authState, 2);
  EXPECT_EQ(auth_.nextTry, 15.0);
  EXPECT_FALSE(TicketIssued(Ask(14.9)));
  EXPECT_TRUE(Ask(15.0).probe);
  // The wait is over, but the probe of the line before is out and blocks this one.
  EXPECT_FALSE(TicketIssued(Ask(15.0)));
}

TEST_F(TokenGate, ACallerOfAnOlderTokenIsRefusedAndItsAnswersChangeNothing) {
  const AuthTicket old = Ask(0.0);
  StartTokenVerdictOver(auth_);
  EXPECT_FALSE(TicketIssued(BeginAuthorizedRequest(auth_, 0.0, kGeneration)));
  // The copy is taken after the refusal above, because a refusal is itself counted in the record.
  const TokenAuthState before = auth_;
  for (int status : {200, 401, 0, 500}) {
    EXPECT_FALSE(Answer(old, status, 1.0, status == 401));
    EXPECT_EQ(auth_, before) << status;
  }
  // The new token starts with a probe.
  EXPECT_TRUE(BeginAuthorizedRequest(auth_, 1.0, kGeneration + 1).probe);
}

TEST_F(TokenGate, AskingWithoutSendingChangesNothing) {
  const TokenAuthState before = auth_;
  EXPECT_TRUE(IsRequestAdmitted(auth_, 0.0, kGeneration));
  EXPECT_FALSE(IsRequestAdmitted(auth_, 0.0, kGeneration + 1));
  // An open gate answers with the time asked about, not with zero or a time in the past.
  EXPECT_EQ(GateOpensAt(auth_, 3.0), 3.0);
  EXPECT_EQ(auth_, before);

  Ask(10.0);
  EXPECT_FALSE(IsRequestAdmitted(auth_, 20.0, kGeneration));
  // The unanswered probe was sent at 10 and blocks for 60 s, so the gate opens at 70.
  EXPECT_EQ(GateOpensAt(auth_, 20.0), 70.0);
  const AuthTicket probe = Ask(10.0 + 60.0);
  Answer(probe, 401, 70.0);
  // The refusal at 70 starts a wait of 5 s.
  EXPECT_EQ(GateOpensAt(auth_, 71.0), 75.0);
  EXPECT_FALSE(IsRequestAdmitted(auth_, 74.0, kGeneration));
  EXPECT_TRUE(IsRequestAdmitted(auth_, 75.0, kGeneration));
}

TEST_F(TokenGate, AProbeThatCouldNotBeSentIsFreedAtOnce) {
  const AuthTicket probe = Ask(0.0);
  // Without this call the probe would block further requests for its full 60 s.
  ReleaseUnansweredProbe(auth_, probe, 0.5);
  EXPECT_FALSE(auth_.probeOut);
  EXPECT_TRUE(TicketIssued(Ask(1.0)));
}

TEST_F(TokenGate, A401ToAnOrdinaryRequestRejectsButAnnouncesNothingYet) {
  Accept();
  // Both tickets are issued before the 401 arrives, so the 200 for this one says nothing about the
  // token after the refusal.
  const AuthTicket earlier = Ask(1.0);
  const AuthTicket refused = Ask(1.0);
  EXPECT_TRUE(Answer(refused, 401, 2.0));
  EXPECT_EQ(auth_.authState, 2);
  EXPECT_EQ(auth_.nextTry, 7.0);
  // A single 401 to an ordinary request is not announced; the notice becomes due when a probe is
  // refused too.
  EXPECT_FALSE(auth_.rejectNoticeDue);
  // An answer to a request issued before that decision cannot undo it.
  EXPECT_FALSE(Answer(earlier, 200, 3.0));
  EXPECT_EQ(auth_.authState, 2);
}

// The worker ends the back-offs a 401 caused when the same token is good
// again: only a rejected token that turns accepted counts, not the first
// verdict nor an answer that cannot undo the rejection.
TEST_F(TokenGate, ATokenAcceptedAgainAfterARefusalIsCounted) {
  Accept();
  EXPECT_EQ(auth_.acceptedAgain, 0u) << "the first verdict";
  const AuthTicket earlier = Ask(1.0);
  ASSERT_TRUE(Answer(Ask(1.0), 401, 2.0));
  EXPECT_FALSE(Answer(earlier, 200, 3.0));
  EXPECT_EQ(auth_.acceptedAgain, 0u) << "an older request cannot undo the refusal";
  // The refusal at 2 opens the gate at 7, and the request then let through is a probe whose 200
  // may undo the rejection.
  const AuthTicket probe = Ask(7.0);
  ASSERT_TRUE(probe.probe);
  EXPECT_TRUE(Answer(probe, 200, 8.0));
  EXPECT_EQ(auth_.authState, 1);
  EXPECT_EQ(auth_.acceptedAgain, 1u);
  EXPECT_FALSE(Answer(Ask(9.0), 200, 9.0));
  EXPECT_EQ(auth_.acceptedAgain, 1u) << "accepted already";
}

TEST_F(TokenGate, RefusedProbesWaitLongerUpToThirtySeconds) {
  Accept();
  Answer(Ask(0.0), 401, 0.0);
  double now = auth_.nextTry;
  // After the first wait of 5 s each refused probe doubles it; the step after 20 would be 40 and
  // is cut to 30.
  const double expectedWaits[] = {10.0, 20.0, 30.0, 30.0};
  for (double wait : expectedWaits) {
    const AuthTicket probe = Ask(now);
    ASSERT_TRUE(probe.probe);
    EXPECT_TRUE(Answer(probe, 401, now));
    EXPECT_TRUE(auth_.rejectNoticeDue);
    EXPECT_EQ(auth_.rejectGeneration, kGeneration);
    EXPECT_EQ(auth_.nextTry - now, wait);
    now = auth_.nextTry;
  }
  // No answer, or a server error, only frees the probe: the wait stays.
  const std::int32_t level = auth_.probeLevel;
  EXPECT_TRUE(Answer(Ask(now), 0, now));
  EXPECT_EQ(auth_.nextTry - now, 30.0);
  EXPECT_EQ(auth_.probeLevel, level);
  // However many plain 401s arrive, the claims stand; they end with the AUTH_INVALID code.
  EXPECT_FALSE(auth_.claimsRevoked);
}

TEST_F(TokenGate, AProbeWithoutAnswerWaitsItsCurrentStepAgain) {
  Answer(Ask(0.0), 401, 0.0);
  const AuthTicket first = Ask(5.0);
  Answer(first, 401, 5.0);
  ASSERT_EQ(auth_.probeLevel, 1);
  EXPECT_TRUE(Answer(Ask(15.0), 0, 15.0));
  // The probe refused at 5 moved the wait to its 10 s step. The one at 15 got no answer, so the
  // same step is used again, 15 + 10 = 25, and the level does not rise.
  EXPECT_EQ(auth_.nextTry, 25.0);
  EXPECT_EQ(auth_.probeLevel, 1);
}

TEST_F(TokenGate, AuthInvalidRevokesTheClaimsOfAnAcceptedToken) {
  Accept();
  EXPECT_TRUE(Answer(Ask(1.0), 401, 1.0, true));
  EXPECT_EQ(auth_.authState, 2);
  EXPECT_EQ(auth_.nextTry, 6.0);
  // With this code the notice is due at once, without a probe to confirm the refusal.
  EXPECT_TRUE(auth_.rejectNoticeDue);
  EXPECT_TRUE(auth_.claimsRevoked);
  // A new token starts over with a probe.
  StartTokenVerdictOver(auth_);
  EXPECT_EQ(auth_.authState, 0);
  EXPECT_FALSE(auth_.claimsRevoked);
  EXPECT_TRUE(BeginAuthorizedRequest(auth_, 2.0, kGeneration + 1).probe);
}

TEST_F(TokenGate, ARefusedTicketChangesNothing) {
  const TokenAuthState before = auth_;
  // A default ticket was not issued, so even a 401 that carries the revocation is ignored.
  for (int status : {200, 401, 0}) EXPECT_FALSE(Answer(AuthTicket{}, status, 1.0, status == 401));
  EXPECT_EQ(auth_, before);
}

TEST(IsAuthInvalidReply, OnlyA401WithTheExactCode) {
  struct Case {
    int status;
    const char* body;
    bool invalid;
  } cases[] = {
      {401, R"({"code":"AUTH_INVALID"})", true},
      {403, R"({"code":"AUTH_INVALID"})", false},
      {401, "", false},
      {401, R"(["AUTH_INVALID"])", false},
      {401, R"({"code":"auth_invalid"})", false},
      {401, R"({"code":1})", false},
      {401, R"({"error":"token refused"})", false},
      {401, "{not json", false},
  };
  // Code and status must both fit: the comparison is case-sensitive, and a body that is not JSON
  // or not an object counts as an ordinary refusal without an exception.
  for (const Case& c : cases) EXPECT_EQ(IsAuthInvalidReply(c.status, c.body), c.invalid) << c.status << " " << c.body;
}

// The shared record: write tickets and the revocation's effect on the
// ownership maps.
class SharedTokenGate : public ::testing::Test {
 protected:
  SharedTokenGate() { ResetSharedState(); }
  ~SharedTokenGate() override { ResetSharedState(); }
};

TEST_F(SharedTokenGate, WriteTicketsAreNeverRefusedAndTheirAnswersCount) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // With this probe out an ordinary request would be refused, which is what makes the write
    // ticket below a real test.
    BeginAuthorizedRequest(tokenAuth, NowSeconds(), tokenAuth.tokenGeneration);  // the probe is out
  }
  const AuthTicket write = MakeWriteTicket(tokenAuth.tokenGeneration);
  EXPECT_TRUE(TicketIssued(write));
  EXPECT_FALSE(write.probe);
  NoteAuthorizedResult(write, 200, "{}");
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_EQ(tokenAuth.writeTickets, 1u);
  // The write was no probe, yet its 200 settles the verdict on a token not judged before.
  EXPECT_EQ(tokenAuth.authState, 1);
}

TEST_F(SharedTokenGate, ARevocationShowsEveryClaimAsEnded) {
  AuthTicket ticket;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "EDDF_TWR";
    SetClaimState("EDDF", "25C", "bar", true, "EDDF_TWR");
    SetClaimState("EDDF", "25C", "thl", true, "EDDF_TWR");
    barClaims[MakeCompositeKey("EDDF", "25C")] = true;
    thlClaims[MakeCompositeKey("EDDF", "25C")] = true;
    ticket = BeginAuthorizedRequest(tokenAuth, NowSeconds(), tokenAuth.tokenGeneration);
  }
  // Lowered after the claims are set up, so that the check at the end sees only what the
  // revocation raised.
  ownershipChanged.store(false);
  NoteAuthorizedResult(ticket, 401, kRevoked);
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_TRUE(tokenAuth.claimsRevoked);
  // The two kinds of claim end differently: the bar claim stays in its table as false with an
  // empty owner, while the THL entry is removed.
  EXPECT_EQ(barClaims, (FlagTable{{MakeCompositeKey("EDDF", "25C"), false}}));
  EXPECT_EQ(barClaimOwners.at(MakeCompositeKey("EDDF", "25C")), "");
  EXPECT_TRUE(thlClaims.empty());
  EXPECT_TRUE(ownershipChanged.load());
}

}  // namespace
