/*
 * Checks that IcmpHelperProtocol's Encode and Decode carry an EchoOutcome across as a Reply
 * without loss, and that Decode rejects any Reply that Encode would not produce. Answer and
 * Failure build the two shapes an outcome takes, a judged datagram and a failed step, and Same
 * compares every field the Reply carries. Each rejection case changes one field of a valid encoded
 * echo reply, so each isolates a single rule of Decode.
 */
#include "IcmpHelperProtocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace Protocol = IcmpHelperProtocol;
using Verdict = IcmpPacket::Verdict;

// A judged datagram with TTL 61 and send and receive times 60000 ns apart; identifier defaults to
// -1, the value a verdict without identifier carries.
EchoOutcome Answer(Verdict verdict, int type, int identifier = -1) {
    EchoOutcome outcome;
    outcome.verdict = verdict;
    outcome.type = type;
    outcome.ttl = 61;
    outcome.identifier = identifier;
    outcome.sender = 0x0204C90A;
    outcome.sentNs = 1000;
    outcome.receivedNs = 61000;
    return outcome;
}

// A failed step with its error; only sentNs is set besides, so every datagram field keeps its
// default.
EchoOutcome Failure(EchoOutcome::Step step, int error) {
    EchoOutcome outcome;
    outcome.failedStep = step;
    outcome.error = error;
    outcome.sentNs = 5;
    return outcome;
}

// Compares, field by field, every value the protocol carries.
bool Same(const EchoOutcome& a, const EchoOutcome& b) {
    return a.failedStep == b.failedStep && a.error == b.error && a.verdict == b.verdict &&
           a.type == b.type && a.ttl == b.ttl && a.identifier == b.identifier &&
           a.sender == b.sender && a.sentNs == b.sentNs && a.receivedNs == b.receivedNs;
}

TEST(IcmpHelperProtocol, EveryOutcomeTheHelperSendsComesBackWhole) {
    const EchoOutcome outcomes[] = {
        Answer(Verdict::EchoReply, 0, 0x1234), Answer(Verdict::ForeignEchoReply, 0, 0xFFFF),
        Answer(Verdict::TimeExceeded, 11),     Answer(Verdict::DestinationUnreachable, 3),
        Answer(Verdict::UnknownType, 5),       Failure(EchoOutcome::kRefused, 13),
        Failure(EchoOutcome::kOpen, 1),        Failure(EchoOutcome::kSend, 101),
        Failure(EchoOutcome::kReceive, 10060),
    };
    for (const EchoOutcome& sent : outcomes) {
        // Verdict times 100 plus step tells the rows apart in a failure message.
        SCOPED_TRACE(static_cast<int>(sent.verdict) * 100 + static_cast<int>(sent.failedStep));
        const Protocol::Reply reply = Protocol::Encode(sent);
        EchoOutcome received;
        ASSERT_TRUE(Protocol::Decode(reply, &received));
        EXPECT_TRUE(Same(received, sent));
    }
}

// A failure carries nothing of a datagram, whatever the outcome held.
TEST(IcmpHelperProtocol, FailureCarriesNoDatagramField) {
    EchoOutcome outcome = Answer(Verdict::EchoReply, 0, 0x1234);
    outcome.failedStep = EchoOutcome::kReceive;
    outcome.error = 10060;
    const Protocol::Reply reply = Protocol::Encode(outcome);
    EXPECT_EQ(reply.sender, 0u);
    EXPECT_EQ(reply.type, -1);
    EXPECT_EQ(reply.ttl, -1);
    EXPECT_EQ(reply.identifier, -1);
}

TEST(IcmpHelperProtocol, RepliesNoHelperWritesAreRejected) {
    struct Case {
        const char* name;
        void (*change)(Protocol::Reply&);
    };
    // Every change starts from a valid encoded echo reply with identifier 0x1234, so only the
    // named change can make Decode fail.
    const Case cases[] = {
        {"another magic", [](Protocol::Reply& r) { r.magic ^= 1; }},
        {"unknown step", [](Protocol::Reply& r) { r.failedStep = 6; }},
        {"an error without a failure", [](Protocol::Reply& r) { r.error = 1; }},
        {"a failure without an error",
         [](Protocol::Reply& r) {
             // A failure must carry a nonzero error; with error zero the reply is rejected.
             r.failedStep = EchoOutcome::kReceive;
             r.error = 0;
         }},
        {"a datagram passed over",
         [](Protocol::Reply& r) { r.verdict = static_cast<uint32_t>(Verdict::PassOver); }},
        {"an unknown verdict", [](Protocol::Reply& r) { r.verdict = 99; }},
        {"type 256", [](Protocol::Reply& r) { r.type = 256; }},
        {"no TTL", [](Protocol::Reply& r) { r.ttl = -1; }},
        {"an echo reply without identifier", [](Protocol::Reply& r) { r.identifier = -1; }},
        {"an identifier of 17 bits", [](Protocol::Reply& r) { r.identifier = 0x10000; }},
        {"an identifier on a time-exceeded",
         [](Protocol::Reply& r) { r.verdict = static_cast<uint32_t>(Verdict::TimeExceeded); }},
        {"received before sent", [](Protocol::Reply& r) { r.receivedNs = r.sentNs - 1; }},
    };
    // The time-exceeded row keeps identifier 0x1234, showing only an echo reply may carry one; the
    // received-before-sent row sets receivedNs to 999 against sentNs 1000.
    for (const Case& c : cases) {
        Protocol::Reply reply = Protocol::Encode(Answer(Verdict::EchoReply, 0, 0x1234));
        c.change(reply);
        EchoOutcome outcome;
        EXPECT_FALSE(Protocol::Decode(reply, &outcome)) << c.name;
    }
}

}  // namespace
