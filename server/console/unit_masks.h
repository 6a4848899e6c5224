#pragma once
// The unit types each console command accepts: FindDevice masks made of the
// protocol bits of a slot. The values are the ones the console has always
// used; the asserts keep the named sets and the numbers together.

#include "server/device/slot_table.h"

inline constexpr int kMaskAll = kProtoAll;
inline constexpr int kMaskGen2 = kProtoGen2Tcp | kProtoGen2Udp;
inline constexpr int kMaskGen3 = kProtoGen3Tcp | kProtoGen3Udp;
inline constexpr int kMaskGen12 = kProtoGen1Tcp | kProtoGen1Udp | kMaskGen2;
inline constexpr int kMaskGen23 = kMaskGen2 | kMaskGen3;
inline constexpr int kMaskGen123 = kMaskGen12 | kMaskGen3;
inline constexpr int kMaskPico = kProtoPicoTcp | kProtoPicoUdp;
inline constexpr int kMaskTcpGen3 = kProtoGen3Tcp;
inline constexpr int kMaskTcpGen23 = kProtoGen2Tcp | kProtoGen3Tcp;
inline constexpr int kMaskTcpGen123 = kProtoGen1Tcp | kMaskTcpGen23;

static_assert(kMaskGen2 == 0x00C && kMaskGen3 == 0x300 && kMaskGen12 == 0x00F &&
              kMaskGen23 == 0x30C && kMaskGen123 == 0x30F && kMaskPico == 0x030 &&
              kMaskTcpGen3 == 0x100 && kMaskTcpGen23 == 0x104 && kMaskTcpGen123 == 0x105);
