/*
 * Checks the lead helpers against fixed expectations: the short and long name texts for valid and
 * out-of-range indices, translation of a long name through a SignalHost, the mask bits and lead
 * kinds, and the limb and chest leads derived from raw potentials. Each test builds its own inputs
 * and shares no state with the others.
 */
#include "signal/leads.h"
#include "signal/signalhost.h"

#include <gtest/gtest.h>

#include <random>

TEST(Leads, NamesCoverExactlyTheFourteenIndices)
{
    EXPECT_EQ(LeadShortNameText(LeadII), u"II");
    EXPECT_EQ(LeadLongNameText(LeadV), u"V (доп. электрод)");
    EXPECT_EQ(LeadShortNameText(LeadI0), u"I @ 0°");
    EXPECT_EQ(LeadLongNameText(LeadQrsDet2), u"QRSDET2");
    // This host translates only the long name of lead II and passes every other text through
    // unchanged, so a translated name can be told apart from an untranslated one.
    struct English : SignalHost {
        void AddLogLine(const MString &) override {}
        MString Translate(const MString &text) const override
        {
            return text == MString(u"II отведение (F-R)") ? MString(u"Lead II (F-R)") : text;
        }
    } english;
    EXPECT_EQ(LeadLongName(LeadII, &english), MString(u"Lead II (F-R)"));
    EXPECT_EQ(LeadLongName(LeadII, nullptr), MString(u"II отведение (F-R)"));
    // Index 14 is past the last lead, so there is no text to translate and the result is empty
    // even with a host.
    EXPECT_TRUE(LeadLongName(14, &english).IsEmpty());
    for (int outside : {-1, 14, 32})
        EXPECT_TRUE(LeadLongNameText(outside).empty() && LeadShortNameText(outside).empty()) << outside;
}

TEST(Leads, MasksAndKinds)
{
    for (int i = 0; i < kLeadCount; ++i) {
        EXPECT_FALSE(LeadMaskHas(LeadMaskBit(14), i)) << "bit 14 carries no lead";
        // For every index below kLeadCount, indices 2 to 5 are user input leads and indices 12 and
        // up are detector channels.
        EXPECT_EQ(IsUserInputLead(i), i >= 2 && i <= 5) << i;
        EXPECT_EQ(IsDetectorChannel(i), i >= 12) << i;
    }
    EXPECT_EQ(LeadMaskBit(LeadI) | LeadMaskBit(LeadII) | LeadMaskBit(LeadIII), kInitialLeadsMask);
    EXPECT_TRUE(LeadMaskHas(kDefaultLeadsMask, LeadAVF));
    EXPECT_FALSE(LeadMaskHas(kDefaultLeadsMask, LeadV));
    // Bit indices wrap modulo 32: 33 gives the same bit as 1, and -1 the same bit as 31.
    EXPECT_EQ(LeadMaskBit(33), LeadMaskBit(1));
    EXPECT_EQ(LeadMaskBit(-1), LeadMaskBit(31));
}

TEST(Leads, DerivedLeadsObeyEinthovenAndGoldberger)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> mv(-5, 5);
    for (int k = 0; k < 100; ++k) {
        const double ii = mv(rng), iii = mv(rng);
        const LimbLeads l = DeriveLimbLeads(ii, iii);
        // Einthoven's relation I = II − III; for example, II 2.0 and III 0.5 give I 1.5.
        EXPECT_NEAR(l.I + iii, ii, 1e-12);
        // Goldberger's augmented leads sum to zero for any pair of inputs.
        EXPECT_NEAR(l.aVR + l.aVL + l.aVF, 0, 1e-12);
    }
    // Chest electrode at the mean limb potential reads 0.
    EXPECT_NEAR(DeriveChestLead(0.9, 0.3, 0.4), 0.0, 1e-15);
}
