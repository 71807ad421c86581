#pragma once
// The HRV indices in the order they are written: each entry's name (its key in the result array),
// its norm text ("Lim") and its description ("Des"). Texts are UTF-8.

#include <cstddef>

struct HrvIndexText {
    const char *name;
    const char *lim;
    const char *des;
};

namespace hrv {

inline constexpr const char *kHeartRate = "<ЧСС(HR)>, уд/мин";
inline constexpr const char *kVariance = "Дисперсия(D), мс^2";
inline constexpr const char *kSdnn = "СКО(SDNN), мс";
inline constexpr const char *kCv = "КВ(CV), %";
inline constexpr const char *kRmssd = "RMSSD, мс";
inline constexpr const char *kPnn50 = "PNN50, %";
inline constexpr const char *kAmo = "Amo";
inline constexpr const char *kMo = "Mo, мс";
inline constexpr const char *kMxDMn = "MxDMn, мс";
inline constexpr const char *kMxRMn = "MxRMn";
inline constexpr const char *kSi = "ИН(SI), о.е.";
inline constexpr const char *kLfHf = "ИВВ=LF/HF";
inline constexpr const char *kIc = "ИЦ(IC)=(VLF+LF)/HF";
inline constexpr const char *kTp = "TP, мс^2";
inline constexpr const char *kHf = "HF, мс^2";
inline constexpr const char *kLf = "LF, мс^2";
inline constexpr const char *kVlf = "VLF, мс^2";
inline constexpr const char *kUlf = "ULF, мс^2";
inline constexpr const char *kHfPercent = "HF, %";
inline constexpr const char *kLfPercent = "LF, %";
inline constexpr const char *kVlfPercent = "VLF, %";
inline constexpr const char *kUlfPercent = "ULF, %";

// All 22 indices in writing order.
const HrvIndexText *IndexTable(size_t &count);
// The entry of `name`, or null.
const HrvIndexText *FindIndex(const char *name);

} // namespace hrv
