/*
 * Judges lists of made-up bind attempts as one verdict on a port, so no socket is opened. Three
 * helpers build an attempt that bound, one whose address the machine lacks and one that was
 * refused, and JudgePortBinds folds them into a PortCheck. The last test pins the addresses to be
 * tried and their order.
 */
#include "platform/PortCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::platform {
namespace {

PortBindAttempt Bound(const char* address) { return {address, true, false, PortBlock::None, 0, ""}; }
// It carries an error code and a text like a refusal, so the verdict has to rest on the absent
// flag and not on a non-zero code.
PortBindAttempt Absent(const char* address) { return {address, false, true, PortBlock::None, 97, "no IPv6"}; }
PortBindAttempt Refused(const char* address, PortBlock block, int code) { return {address, false, false, block, code, "why"}; }

TEST(JudgePortBinds, TheFirstFailureTakesThePortAnAbsentAddressDoesNot) {
    struct Case {
        const char* name;
        std::vector<PortBindAttempt> attempts;
        PortCheck expected;
    } cases[] = {
        {"all bound", {Bound("0.0.0.0"), Bound("127.0.0.1"), Bound("[::]"), Bound("[::1]")}, {}},
        {"no IPv6 on this machine", {Bound("0.0.0.0"), Bound("127.0.0.1"), Absent("[::]"), Absent("[::1]")}, {}},
        {"in use on the wildcard address",
         {Refused("0.0.0.0", PortBlock::InUse, 10048), Refused("127.0.0.1", PortBlock::InUse, 10048), Bound("[::]"),
          Bound("[::1]")},
         {true, PortBlock::InUse, "0.0.0.0", 10048, "why"}},
        {"an excluded range on IPv6 only",
         {Bound("0.0.0.0"), Bound("127.0.0.1"), Refused("[::]", PortBlock::Reserved, 10013), Absent("[::1]")},
         {true, PortBlock::Reserved, "[::]", 10013, "why"}},
        {"a failure without a reason still takes the port",
         {Bound("0.0.0.0"), Refused("127.0.0.1", PortBlock::None, 10049)},
         {true, PortBlock::Failed, "127.0.0.1", 10049, "why"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortCheck check = JudgePortBinds(c.attempts);
        EXPECT_EQ(check.taken, c.expected.taken);
        EXPECT_EQ(check.block, c.expected.block);
        EXPECT_EQ(check.address, c.expected.address);
        EXPECT_EQ(check.systemError, c.expected.systemError);
        EXPECT_EQ(check.systemText, c.expected.systemText);
    }
}

// The order matters because the first refusal supplies the address in the verdict.
TEST(PortBindAddresses, BothWildcardsAndBothLoopbacksIpv4First) {
    std::vector<std::string> texts;
    for (const PortBindAddress& where : kPortBindAddresses) texts.push_back(where.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.0.0.0", "127.0.0.1", "[::]", "[::1]"}));
}

}  // namespace
}  // namespace tv::platform
