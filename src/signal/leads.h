#pragma once
// One numbering for every signal of the program. Indices 0..6 are also the stored channels of the
// record buffer and of .cardio files.

#include <array>
#include <cstdint>
#include <string_view>

enum LeadIndex : int {
    LeadII = 0,
    LeadIII = 1,
    LeadAI1 = 2,
    LeadAI2 = 3,
    LeadDI1 = 4,
    LeadDI2 = 5,
    LeadV = 6,
    LeadI = 7,
    LeadAVR = 8,
    LeadAVL = 9,
    LeadAVF = 10,
    LeadI0 = 11, // limb leads projected onto the electrical axis
    LeadQrsDet1 = 12,
    LeadQrsDet2 = 13,
};

constexpr int kLeadCount = 14;
constexpr int kStoredChannelCount = 7;

// Default selection once settings are read (I, II, III, aVR, aVL, aVF) and before (I, II, III).
constexpr uint32_t kDefaultLeadsMask = 0x783;
constexpr uint32_t kInitialLeadsMask = 0x83;

// Order of the cardiogram view's panes.
constexpr std::array<int, 11> kLeadDisplayOrder = {LeadI,   LeadII,  LeadIII, LeadAVR, LeadAVL, LeadAVF,
                                                   LeadV,   LeadAI1, LeadAI2, LeadDI1, LeadDI2};

class SignalHost;
class MString;

// Untranslated names; empty outside 0..13.
std::u16string_view LeadShortNameText(int index);
std::u16string_view LeadLongNameText(int index);
// The same through the host's translator (as they are without a host).
MString LeadShortName(int index, const SignalHost *host);
MString LeadLongName(int index, const SignalHost *host);

inline bool IsUserInputLead(int index) { return index >= LeadAI1 && index <= LeadDI2; }
inline bool IsDetectorChannel(int index) { return index >= LeadQrsDet1; }

// The index wraps modulo 32 so a stray value never shifts out of the word.
inline uint32_t LeadMaskBit(int index) { return uint32_t{1} << (static_cast<unsigned>(index) & 31u); }
inline bool LeadMaskHas(uint32_t mask, int index) { return (mask & LeadMaskBit(index)) != 0; }

// Leads that follow from the two measured limb leads.
struct LimbLeads {
    double I;
    double aVR;
    double aVL;
    double aVF;
};

inline LimbLeads DeriveLimbLeads(double ii, double iii)
{
    const double i = ii - iii;
    return {i, -(i + ii) / 2, i - ii / 2, ii - i / 2};
}

// The chest electrode is stored as F minus C; V is C against the mean of the limb electrodes.
inline double DeriveChestLead(double ii, double iii, double chestRaw) { return (ii + iii) / 3 - chestRaw; }
