// vitrel-sim's command line: what each option sets and what is refused.
#include "sim/engine/sim_options.h"

#include <gtest/gtest.h>

using namespace vitrelsim;

namespace {

// Parses args into fresh options and reports any result other than Ok as a test failure, while
// still returning the options.
SimOptions parsed(const std::vector<std::string> &args)
{
    SimOptions o;
    std::string error;
    EXPECT_EQ(parseSimArguments(args, o, error), ParseResult::Ok) << error;
    return o;
}

TEST(SimOptions, ValuesLandWhereTheyBelong)
{
    // Mixes the --name=value and --name value forms; the seed is the largest unsigned 64-bit value
    // and the counter start the largest 16-bit one.
    const SimOptions o = parsed({"--variant=stream", "--firmware", "12", "--hardware", "2", "--rate", "500",
                                 "--hr", "72.5", "--hrv=0.04", "--lfhf", "2", "--axis", "-30", "--noise", "0.02",
                                 "--mains", "60:0.15", "--wander", "0.3", "--electrodes-off", "--seed",
                                 "18446744073709551615", "--speed", "20", "--counter-start", "65535", "--link",
                                 "/tmp/x", "--beats-out", "b.txt", "--ectopy", "V:0.15,A:0.05"});
    EXPECT_EQ(o.variant, WireVariant::Stream);
    EXPECT_EQ(o.firmware, 12);
    EXPECT_EQ(o.hardware, 2);
    EXPECT_EQ(o.rate, 500);
    EXPECT_DOUBLE_EQ(o.ecg.heartRate, 72.5);
    EXPECT_DOUBLE_EQ(o.ecg.hrvSd, 0.04);
    EXPECT_DOUBLE_EQ(o.ecg.lfHfRatio, 2.0);
    EXPECT_DOUBLE_EQ(o.ecg.axisDegrees, -30.0);
    EXPECT_DOUBLE_EQ(o.ecg.noiseMv, 0.02);
    // --mains takes hertz:millivolts, so 60:0.15 sets both values.
    EXPECT_DOUBLE_EQ(o.ecg.mainsHz, 60.0);
    EXPECT_DOUBLE_EQ(o.ecg.mainsMv, 0.15);
    EXPECT_DOUBLE_EQ(o.ecg.wanderMv, 0.3);
    EXPECT_TRUE(o.ecg.electrodesOff);
    EXPECT_EQ(o.ecg.seed, 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(o.speed, 20.0);
    EXPECT_EQ(o.counterStart, 65535);
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_EQ(o.beatsOutPath, "b.txt");
    EXPECT_DOUBLE_EQ(o.ecg.ventricularEctopy, 0.15);
    EXPECT_DOUBLE_EQ(o.ecg.atrialEctopy, 0.05);
    // A kind left out of --ectopy stays at zero.
    EXPECT_DOUBLE_EQ(parsed({"--ectopy", "A:0.1"}).ecg.atrialEctopy, 0.1);
    EXPECT_DOUBLE_EQ(parsed({"--ectopy", "A:0.1"}).ecg.ventricularEctopy, 0.0);
}

TEST(SimOptions, FaultsCombine)
{
    // drop and corrupt each set one probability, while each stall:at:duration adds an entry, so
    // two stalls give two entries.
    const SimOptions o = parsed({"--fault", "drop:0.1", "--fault", "corrupt:0.001", "--fault", "stall:2:0.5",
                                 "--fault", "stall:5:1", "--fault", "silence-after:8", "--fault", "close-after:9"});
    EXPECT_DOUBLE_EQ(o.faults.dropProbability, 0.1);
    EXPECT_DOUBLE_EQ(o.faults.corruptProbability, 0.001);
    ASSERT_EQ(o.faults.stalls.size(), 2u);
    EXPECT_DOUBLE_EQ(o.faults.stalls[1].at, 5.0);
    EXPECT_DOUBLE_EQ(o.faults.stalls[1].duration, 1.0);
    EXPECT_DOUBLE_EQ(o.faults.silenceAfter, 8.0);
    EXPECT_DOUBLE_EQ(o.faults.closeAfter, 9.0);
}

TEST(SimOptions, BadValuesAreRefusedWithTheirName)
{
    // Each case holds one faulty option: rate 3000.5 is not whole, firmware 65536 and counter
    // start 70000 lie beyond 16 bits, and the ectopy cases include a repeated kind, an unknown
    // kind and a trailing comma.
    const std::vector<std::vector<std::string>> bad = {
        {"--hr", "0"},          {"--hr", "72bpm"},        {"--hr", "nan"},        {"--rate", "49"},
        {"--rate", "3000.5"},   {"--firmware", "65536"},  {"--hardware", "-1"},   {"--seed", "-1"},
        {"--mains", "50"},      {"--mains", "50:1:2"},    {"--speed", "0"},       {"--fault", "stall:1"},
        {"--fault", "drop:-0.1"}, {"--fault", "close-after"}, {"--fault", "unplug:1"}, {"--counter-start", "70000"},
        {"--link", ""},         {"--hr"},                 {"--ectopy", "V:1.5"},  {"--ectopy", "V:0.6,A:0.6"},
        {"--ectopy", "X:0.1"},  {"--ectopy", "V:0.1,V:0.2"}, {"--ectopy", "V0.1"}, {"--ectopy", "V:0.1,"},
    };
    for (const auto &args : bad) {
        SimOptions o;
        std::string error;
        EXPECT_EQ(parseSimArguments(args, o, error), ParseResult::Error) << args[0];
        // The message must name the option, which here is always args[0].
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}

} // namespace
