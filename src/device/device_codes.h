#pragma once
// Command and report codes of the attachment, shared by the links, the decoders and the controller.

#include <cstdint>

namespace DeviceCode {
inline constexpr std::uint8_t StartAdc = 2;
inline constexpr std::uint8_t FirstUserCommand = 3;
inline constexpr std::uint8_t LastUserCommand = 10;
inline constexpr std::uint8_t SampleII = 4;
inline constexpr std::uint8_t SampleIII = 5;
inline constexpr std::uint8_t SampleAI1 = 6;
inline constexpr std::uint8_t SampleAI2 = 7;
inline constexpr std::uint8_t SampleDI1 = 8;
inline constexpr std::uint8_t SampleDI2 = 9;
inline constexpr std::uint8_t SampleV = 10;
inline constexpr std::uint8_t Stop = 99;
inline constexpr std::uint8_t Processed = 100;
inline constexpr std::uint8_t Ping = 101;
inline constexpr std::uint8_t Version = 102;
inline constexpr std::uint8_t Keepalive = 103;
inline constexpr std::uint8_t EepromWrite = 104;
inline constexpr std::uint8_t EepromRead = 105;
inline constexpr std::uint8_t FirstLongReport = 200;

// The older firmware's own codes.
inline constexpr std::uint8_t LegacyStartAdc = 107;
inline constexpr std::uint8_t LegacyRightChannel = 5;
inline constexpr std::uint8_t LegacyLeftChannel = 6;
} // namespace DeviceCode

// Channels of the input resamplers the decoders feed, indexed like the stored record channels.
namespace InputChannel {
inline constexpr int II = 0;
inline constexpr int III = 1;
inline constexpr int AI1 = 2;
inline constexpr int AI2 = 3;
inline constexpr int DI1 = 4;
inline constexpr int DI2 = 5;
inline constexpr int V = 6;
inline constexpr int Count = 7;
} // namespace InputChannel

inline std::uint16_t ReadLe16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline void WriteLe16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
