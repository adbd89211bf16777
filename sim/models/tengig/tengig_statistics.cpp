/*
 * Holds the constant table that ties counters of the MAC statistics enumeration to register
 * offsets, and hands it out as a read-only view.
 */
#include "tengig_statistics.h"

namespace sim {

namespace {

// The octet counters name two registers four bytes apart, such as 0x4088 and 0x408C; the other
// rows give one offset and leave the second at its default.
constexpr MacStatRegister kStatisticsMap[] = {
    {MacStat::CrcErrors, 0x4000},
    {MacStat::Missed, 0x3FA0},
    {MacStat::NoBuffers, 0x3FC0},
    {MacStat::Received64, 0x405C},
    {MacStat::Received127, 0x4060},
    {MacStat::Received255, 0x4064},
    {MacStat::Received511, 0x4068},
    {MacStat::Received1023, 0x406C},
    {MacStat::Received1522, 0x4070},
    {MacStat::GoodReceived, 0x4074},
    {MacStat::BroadcastReceived, 0x4078},
    {MacStat::MulticastReceived, 0x407C},
    {MacStat::GoodTransmitted, 0x4080},
    {MacStat::GoodOctetsReceived, 0x4088, 0x408C},
    {MacStat::GoodOctetsTransmitted, 0x4090, 0x4094},
    {MacStat::Undersize, 0x40A4},
    {MacStat::Oversize, 0x40AC},
    {MacStat::TotalOctetsReceived, 0x40C0, 0x40C4},
    {MacStat::TotalReceived, 0x40D0},
    {MacStat::TotalTransmitted, 0x40D4},
    {MacStat::Transmitted64, 0x40D8},
    {MacStat::Transmitted127, 0x40DC},
    {MacStat::Transmitted255, 0x40E0},
    {MacStat::Transmitted511, 0x40E4},
    {MacStat::Transmitted1023, 0x40E8},
    {MacStat::Transmitted1522, 0x40EC},
    {MacStat::MulticastTransmitted, 0x40F0},
    {MacStat::BroadcastTransmitted, 0x40F4},
};

} // namespace

// The span points into static storage, so it stays valid for the life of the program.
std::span<const MacStatRegister> TengigStatisticsMap() { return kStatisticsMap; }

} // namespace sim
