#include "updater/app/meter_follow.h"

#include <gtest/gtest.h>

namespace {

TEST(MeterFollow, KeepsToTheMeterItFollowsAndLeavesOthersOut) {
    updater::MeterFollow f;
    // Nothing followed: the first meter that answers is the one.
    EXPECT_TRUE(f.Accept("/dev/ttyUSB0", "1111111"));
    EXPECT_EQ(f.Serial(), "1111111");
    EXPECT_FALSE(f.Chosen());

    struct Case {
        const char* device;
        const char* serial;
        bool accepted;
    };
    const Case cases[] = {
        {"/dev/ttyUSB1", "2222222", false},  // another meter
        {"/dev/ttyUSB2", "1111111", true},   // the meter, back under another name
        {"/dev/ttyUSB2", "1111111 ", true},  // blanks after the number are no other meter
        {"/dev/ttyUSB3", "", true},          // no serial number in the answer: nothing against it
        {"/dev/ttyUSB1", "2222222", false},  // the same other meter again: listed once
        {"/dev/ttyUSB4", "1111112", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Accept(c.device, c.serial), c.accepted) << c.device << " " << c.serial;
    comm::PortOptions o;
    f.Apply(o);
    EXPECT_EQ(o.usbSkip, (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB4"}));

    // Nothing else opened: the others are asked again next time.
    EXPECT_TRUE(f.ForgetOthers());
    EXPECT_FALSE(f.ForgetOthers());
    f.Apply(o);
    EXPECT_TRUE(o.usbSkip.empty());

    // CONNECT lets go of a meter the user did not choose.
    f.ConnectAnew();
    EXPECT_EQ(f.Serial(), "");
    EXPECT_TRUE(f.Accept("/dev/ttyUSB1", "2222222"));
}

TEST(MeterFollow, AMeterTheUserChoseIsKeptAcrossConnect) {
    updater::MeterFollow f;
    f.Follow(" 2222222 ", true);
    EXPECT_TRUE(f.Chosen());
    EXPECT_FALSE(f.Accept("/dev/ttyUSB0", "1111111"));
    f.ConnectAnew();
    EXPECT_EQ(f.Serial(), "2222222");
    comm::PortOptions o;
    f.Apply(o);
    EXPECT_TRUE(o.usbSkip.empty());  // a new Connect asks every bridge again
    EXPECT_TRUE(f.Accept("/dev/ttyUSB1", "2222222"));
}

}  // namespace
