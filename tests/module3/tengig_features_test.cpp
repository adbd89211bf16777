// The 10-gigabit board model's feature registers on their own: the paged
// analog space, the link partner, the interrupt mask, the internal
// memories behind their access registers, the timer and its stamps, the
// IPsec tables, the steering by Ethertype and hash, and the PHY's
// external-loopback state.
#include <gtest/gtest.h>

#include <array>

#include "models/parts/toeplitz.h"
#include "models/tengig/tengig_board.h"

namespace {

using sim::TengigBoard;

// Packs one analog access into a single control write: register number in bits 8 to 15, value in
// bits 0 to 7, so (0x20, 0x11) goes out as 0x2011. Bit 16 stays clear, which sets it apart from
// the read command in CoreRead.
void CoreWrite(TengigBoard& board, uint8_t reg, uint8_t value) {
    board.write(TengigBoard::kCoreCtl, 4, static_cast<uint32_t>(reg) << 8 | value);
}
// Bit 16 marks a read. The command carries the register number and the answer comes back in the
// low byte of the same control register, so the write has to come first and the cast drops the
// command bits.
uint8_t CoreRead(TengigBoard& board, uint8_t reg) {
    board.write(TengigBoard::kCoreCtl, 4, 0x10000u | static_cast<uint32_t>(reg) << 8);
    return static_cast<uint8_t>(board.registers().read(TengigBoard::kCoreCtl));
}

TEST(TengigFeatures, PagedAnalogSpace) {
    TengigBoard board;
    CoreWrite(board, 0x20, 0x11); // page 0, unpaged
    EXPECT_EQ(board.counters().analog_unguarded_paged, 0u);
    // Register 1 chooses the page that later accesses to registers such as 0x20 go to. The select
    // and the paged write after it each count as unguarded, which gives the 2; the first write, on
    // page 0, counted nothing.
    CoreWrite(board, 1, 7); // select page 7 without the semaphore
    CoreWrite(board, 0x20, 0x77);
    EXPECT_EQ(board.counters().analog_unguarded_paged, 2u);
    EXPECT_EQ(board.analog().reg_of(7, 0x20), 0x77);
    EXPECT_EQ(board.analog().reg_of(0, 0x20), 0x11);
    // Puts the semaphore bit straight into the register store. The two reads that follow therefore
    // leave the unguarded count at 2.
    board.registers().set(TengigBoard::kSwFwSync, 0x8);
    EXPECT_EQ(CoreRead(board, 0x20), 0x77);
    EXPECT_EQ(CoreRead(board, 1), 7);
    EXPECT_EQ(board.counters().analog_unguarded_paged, 2u);
    // Each entry starts with the page in force when the write arrived. The page select itself is
    // logged under page 0, as page 7 holds only from the next write on, and the reads add no
    // entries.
    const std::vector<TengigBoard::AnalogWrite> log = {
        {0, 0x20, 0x11, false}, {0, 1, 7, false}, {7, 0x20, 0x77, false}};
    EXPECT_EQ(board.analog().writes(), log);
}

TEST(TengigFeatures, LinkPartnerAndTheChangeCause) {
    TengigBoard board;
    board.write(TengigBoard::kAutoc, 4, 0x1000);
    EXPECT_EQ(board.registers().read(TengigBoard::kLinks) & 0x40000000u, 0u); // nobody on the wire
    // A partner that appears is not noticed by itself; the link comes up only with the next AUTOC
    // write. Losing the partner, further down, drops the link at once without any write.
    board.link().set_partner(true, 2);
    EXPECT_EQ(board.registers().read(TengigBoard::kLinks), 0u); // until a restart
    board.write(TengigBoard::kAutoc, 4, 0xC0009000);
    EXPECT_EQ(board.registers().read(TengigBoard::kLinks), 0x60000000u);
    EXPECT_EQ(board.registers().read(TengigBoard::kEicr), 0x00100000u);
    EXPECT_EQ(board.registers().read(TengigBoard::kEicr), 0u); // clear on read
    board.write(TengigBoard::kAutoc, 4, 0xC0009000);           // no change, no cause
    EXPECT_EQ(board.registers().read(TengigBoard::kEicr), 0u);
    board.link().set_partner(false);
    EXPECT_EQ(board.registers().read(TengigBoard::kLinks) & 0x40000000u, 0u);
    EXPECT_EQ(board.registers().read(TengigBoard::kEicr), 0x00100000u);
    // One change up and one down. The repeated AUTOC write with the link already up is not
    // counted.
    EXPECT_EQ(board.counters().link_changes, 2u);
}

TEST(TengigFeatures, InterruptMaskAndWakeUpStatus) {
    TengigBoard board;
    // EIMS only adds bits and EIMC only removes them: 0x0F and then 0xF0 make 0xFF, and clearing
    // 0x81 leaves 0x7E.
    board.write(TengigBoard::kEims, 4, 0x0F);
    board.write(TengigBoard::kEims, 4, 0xF0);
    EXPECT_EQ(board.registers().read(TengigBoard::kEims), 0xFFu);
    board.write(TengigBoard::kEimc, 4, 0x81);
    EXPECT_EQ(board.registers().read(TengigBoard::kEims), 0x7Eu);
    // The status is planted with set() because a board write to this register clears the bits
    // written as one: 0x02 over 0x12 leaves 0x10.
    board.registers().set(TengigBoard::kWus, 0x12);
    board.write(TengigBoard::kWus, 4, 0x02);
    EXPECT_EQ(board.registers().read(TengigBoard::kWus), 0x10u);
}

TEST(TengigFeatures, FifoLinesByGeneration) {
    TengigBoard board; // second generation: 32-byte receive lines, transmit at twice the address
    // The data window is filled first, then the control write with bit 31 stores it. Address 0x10
    // falls in the 32-byte line that begins at 0, so window offset 0x14 lands at 0x14.
    board.write(TengigBoard::kRxFifoData + 0x14, 4, 0xAAAA0014);
    board.write(TengigBoard::kRxFifoCtl, 4, 0x80000010);
    EXPECT_EQ(board.memories().fifo_dword(false, 0x14), 0xAAAA0014u);
    EXPECT_EQ(board.registers().read(TengigBoard::kRxFifoCtl), 0x10u); // the command bit is done
    board.memories().set_fifo_dword(true, 0x18, 0xBBBB0018);
    // Bit 30 is the read command. The transmit address is given doubled here, so 0x20 names the
    // line at 0x10, and window offset 8 shows address 0x18.
    board.write(TengigBoard::kTxFifoCtl, 4, 0x40000020);
    EXPECT_EQ(board.registers().read(TengigBoard::kTxFifoData + 8), 0xBBBB0018u);
    sim::TengigBoardConfig config;
    config.generation = sim::TengigGeneration::First;
    TengigBoard first(config);
    first.memories().set_fifo_dword(true, 0x18, 0xCCCC0018);
    // The first generation takes the transmit address as it is: 0x10 plus window offset 8 is 0x18.
    first.write(TengigBoard::kTxFifoCtl, 4, 0x40000010);
    EXPECT_EQ(first.registers().read(TengigBoard::kTxFifoData + 8), 0xCCCC0018u);
    // With 16-byte lines, address 0x10 begins a line of its own, so offset 4 reaches the same cell
    // 0x14 that needed offset 0x14 on the second generation.
    first.write(TengigBoard::kRxFifoData + 4, 4, 0x1);
    first.write(TengigBoard::kRxFifoCtl, 4, 0x80000010);
    EXPECT_EQ(first.memories().fifo_dword(false, 0x14), 0x1u);
}

TEST(TengigFeatures, DescriptorCachesAndDmaMemories) {
    sim::TengigBoardConfig config;
    config.generation = sim::TengigGeneration::First;
    TengigBoard first(config);
    // An entry holds four dwords, so this is dword 2 of entry 3. It shows up at data offset 8 once
    // entry 3, given from bit 11 of the command, has been read.
    first.memories().set_descriptor_cache_dword(false, 4 * 3 + 2, 0x3002);
    first.faults().desc_cache_busy_reads = 2;
    first.write(TengigBoard::kDescCacheRxGen1, 4, 0x00800000 | 3u << 11);
    // Bit 23 starts the read and stays set while it runs. Each of these checks is a register read
    // that uses up one busy answer, so with the count at 2 the third one sees it finished.
    EXPECT_EQ(first.registers().read(TengigBoard::kDescCacheRxGen1) & 0x00800000u, 0x00800000u);
    EXPECT_EQ(first.registers().read(TengigBoard::kDescCacheRxGen1) & 0x00800000u, 0x00800000u);
    EXPECT_EQ(first.registers().read(TengigBoard::kDescCacheRxGen1) & 0x00800000u, 0u);
    EXPECT_EQ(first.registers().read(TengigBoard::kDescCacheRxDataGen1 + 8), 0x3002u);
    // The second generation leaves these registers plain.
    TengigBoard second;
    second.write(TengigBoard::kDescCacheRxGen1, 4, 0x00800000);
    EXPECT_EQ(second.registers().read(TengigBoard::kDescCacheRxGen1), 0x00800000u);
    second.memories().set_descriptor_cache_dword(true, 4 * 5 + 1, 0x5001);
    // The bare entry number is the whole command here. Bit 31 reports that the data is ready, and
    // dword 1 of the entry then appears at data offset 4.
    second.write(TengigBoard::kTxDescCacheCtl, 4, 5);
    EXPECT_EQ(second.registers().read(TengigBoard::kTxDescCacheCtl), 0x80000005u);
    EXPECT_EQ(second.registers().read(TengigBoard::kTxDescCacheData + 4), 0x5001u);
    second.faults().tx_desc_cache_never_ready = true;
    second.write(TengigBoard::kTxDescCacheCtl, 4, 5);
    EXPECT_EQ(second.registers().read(TengigBoard::kTxDescCacheCtl), 5u);
    // Memory 4 holds nine dwords a line: dword 20 is line 2, dword 2.
    second.memories().set_dma_memory_dword(4, 20, 0x4020);
    second.write(TengigBoard::kDmaMemoryAccess, 4, 2 | 4u << 9 | 2u << 13);
    EXPECT_EQ(second.registers().read(TengigBoard::kDmaMemoryData), 0x4020u);
}

TEST(TengigFeatures, TimerAdjustmentsAndStamps) {
    uint64_t now = 1000;
    TengigBoard board;
    // Time moves only when the test adds to `now`. The lambda holds a reference, so `now` is
    // declared before the board and outlives it.
    board.attach_clock([&now] { return now; });
    board.write(TengigBoard::kTimIncA, 4, 0x01000003);
    (void)board.time().system_time(); // the clock starts
    // A period lasts 16 ns and adds the increment from the low bits: 160 ns are ten periods of 3,
    // which makes 30.
    now += 160;
    EXPECT_EQ(board.time().system_time(), 30u);
    now += 8; // half a period counts nothing yet
    EXPECT_EQ(board.time().system_time(), 30u);
    // Whole periods run at the increment of their time; the period a new
    // increment is written in runs at the new one.
    now += 32;
    // 40 ns have passed since the last counted period. Two whole periods are settled at the old
    // increment of 3, and the 8 ns left over carry into a period that runs at 16.
    board.write(TengigBoard::kTimIncA, 4, 0x01000010);
    EXPECT_EQ(board.time().system_time(), 30u + 2 * 3);
    now += 24;
    EXPECT_EQ(board.time().system_time(), 30u + 2 * 3 + 2 * 16); // 8 ns were left of the earlier periods
    board.write(TengigBoard::kSystimL, 4, 0x100);
    board.write(TengigBoard::kSystimH, 4, 0x2);
    EXPECT_EQ(board.registers().read(TengigBoard::kSystimL), 0x100u);
    EXPECT_EQ(board.registers().read(TengigBoard::kSystimH), 0x2u);
    // Up to the third generation the high word applies the adjustment.
    board.write(TengigBoard::kTimAdjL, 4, 0x10);
    EXPECT_EQ(board.time().system_time(), 0x200000100ull);
    // Bit 31 of the high word is the sign and the low word the amount, so this takes 0x10 off
    // 0x200000100. The low word alone changed nothing.
    board.write(TengigBoard::kTimAdjH, 4, 0x80000000);
    EXPECT_EQ(board.time().system_time(), 0x2000000F0ull);
    sim::TengigBoardConfig config;
    config.generation = sim::TengigGeneration::Fourth;
    TengigBoard fourth(config);
    fourth.time().set_system_time(0x1000);
    // Here the low word acts at once and carries the sign in its own bit 31: 0x1000 - 0x10 =
    // 0xFF0.
    fourth.write(TengigBoard::kTimAdjL, 4, 0x80000010);
    EXPECT_EQ(fourth.time().system_time(), 0xFF0u);

    // Stamps: only with stamping on, one latch at a time, freed by the
    // high word.
    std::vector<uint8_t> ptp(14 + 34, 0);
    // The buffer is a 14-byte Ethernet header and a 34-byte PTP header. Bytes 30 and 31 of the
    // latter are the sequence number, which the stamp has to hand back as 0x1234.
    ptp[12] = 0x88;
    ptp[13] = 0xF7;
    ptp[14 + 30] = 0x12;
    ptp[14 + 31] = 0x34;
    board.write(TengigBoard::kEtqf + 8, 4, 0xC00088F7);
    EXPECT_FALSE(board.data_path().stamp_received_frame(ptp));
    // Bit 4 turns stamping on. The filter alone was not enough a moment ago, and further down
    // stamping without the filter is not enough either.
    board.write(TengigBoard::kTsyncRxCtl, 4, 0x10);
    ASSERT_TRUE(board.data_path().stamp_received_frame(ptp));
    EXPECT_FALSE(board.data_path().stamp_received_frame(ptp));
    EXPECT_EQ(board.registers().read(TengigBoard::kRxSatrH) >> 16, 0x1234u);
    EXPECT_EQ(board.registers().read(TengigBoard::kTsyncRxCtl), 0x11u);
    board.write(TengigBoard::kTsyncRxCtl, 4, 0x10); // the valid bit is the board's
    EXPECT_EQ(board.registers().read(TengigBoard::kTsyncRxCtl), 0x11u);
    // The low word is read first because reading the high word frees the latch, and the valid bit,
    // bit 0, goes with it. The stamp is the adjusted time 0x2000000F0.
    EXPECT_EQ(board.registers().read(TengigBoard::kRxStmpL), 0xF0u);
    EXPECT_EQ(board.registers().read(TengigBoard::kRxStmpH), 0x2u);
    EXPECT_EQ(board.registers().read(TengigBoard::kTsyncRxCtl), 0x10u);
    board.write(TengigBoard::kEtqf + 8, 4, 0);
    EXPECT_FALSE(board.data_path().stamp_received_frame(ptp));
    // Transmit stamping has its own enable and latch, so the second call is refused until the high
    // word has been read.
    board.write(TengigBoard::kTsyncTxCtl, 4, 0x10);
    EXPECT_TRUE(board.data_path().stamp_transmitted_frame());
    EXPECT_FALSE(board.data_path().stamp_transmitted_frame());
    (void)board.registers().read(TengigBoard::kTxStmpH);
    EXPECT_TRUE(board.data_path().stamp_transmitted_frame());
}

TEST(TengigFeatures, IpsecTablesBehindTheIndexRegisters) {
    TengigBoard board;
    for (uint32_t k = 0; k < 4; ++k)
        board.write(TengigBoard::kIpsTxKey + 4 * k, 4, 0x100 + k);
    board.write(TengigBoard::kIpsTxSalt, 4, 0x55);
    // Writing the index with bit 31 set copies the data registers into the entry, so key and salt
    // have to be in place before it. The entry number starts at bit 3, and the command bit reads
    // back clear when done.
    board.write(TengigBoard::kIpsTxIdx, 4, 0x80000000u | 1023u << 3 | 1);
    EXPECT_EQ(board.ipsec().tx_sa(1023).salt, 0x55u);
    EXPECT_EQ(board.ipsec().tx_sa(1023).key[3], 0x103u);
    EXPECT_EQ(board.registers().read(TengigBoard::kIpsTxIdx), 1023u << 3 | 1);
    // Receive: an IP entry, an SPI entry and a key entry.
    board.write(TengigBoard::kIpsRxIpAddr + 12, 4, 0x0100A8C0);
    // The receive index also picks a table in its low bits: 2 for addresses, 4 for SPIs and 6 for
    // keys. Window offset 12 is word 3 of the address entry.
    board.write(TengigBoard::kIpsRxIdx, 4, 0x80000000u | 5u << 3 | 2);
    EXPECT_EQ(board.ipsec().rx_ip(5)[3], 0x0100A8C0u);
    board.write(TengigBoard::kIpsRxSpi, 4, 0x00100000);
    // An SPI entry refers to its address by number, here the address entry 5 written above.
    board.write(TengigBoard::kIpsRxIpIdx, 4, 5);
    board.write(TengigBoard::kIpsRxIdx, 4, 0x80000000u | 900u << 3 | 4);
    EXPECT_EQ(board.ipsec().rx_spi(900), (std::pair<uint32_t, uint32_t>{0x00100000, 5}));
    board.write(TengigBoard::kIpsRxMod, 4, 0x15);
    board.write(TengigBoard::kIpsRxIdx, 4, 0x80000000u | 900u << 3 | 6);
    EXPECT_EQ(board.ipsec().rx_key(900).mode, 0x15u);
    // Loading brings an entry back into the data registers.
    board.write(TengigBoard::kIpsRxSpi, 4, 0);
    // Bit 30 loads. The SPI register was zeroed first, so the value found in it afterwards can
    // only have come from the table.
    board.write(TengigBoard::kIpsRxIdx, 4, 0x40000000u | 900u << 3 | 4);
    EXPECT_EQ(board.registers().read(TengigBoard::kIpsRxSpi), 0x00100000u);
    EXPECT_EQ(board.registers().read(TengigBoard::kIpsRxIdx) & 0xC0000000u, 0u);
    // An address entry beyond the 128, and no table at all, are errors.
    board.write(TengigBoard::kIpsRxIdx, 4, 0x40000000u | 128u << 3 | 2);
    board.write(TengigBoard::kIpsRxIdx, 4, 0x40000000u | 1u << 3);
    EXPECT_EQ(board.counters().ipsec_index_errors, 2u);
    // A stuck command leaves bit 30 set, where a finished one clears it.
    board.faults().ipsec_command_stuck = true;
    board.write(TengigBoard::kIpsRxIdx, 4, 0x40000000u | 1u << 3 | 4);
    EXPECT_EQ(board.registers().read(TengigBoard::kIpsRxIdx) & 0x40000000u, 0x40000000u);
}

TEST(TengigFeatures, ToeplitzHashOfTheFirstVerificationVector) {
    const std::array<uint8_t, 40> key = {0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67,
                                         0x25, 0x3D, 0x43, 0xA3, 0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB,
                                         0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3, 0x80, 0x30,
                                         0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA};
    // Two IPv4 addresses in 8 bytes, then the two ports in network order, 2794 and 1766. The first
    // hash covers the addresses alone, the second all 12 bytes.
    const std::array<uint8_t, 12> input = {66, 9, 149, 187, 161, 142, 100, 80, 0x0A, 0xEA, 0x06, 0xE6};
    EXPECT_EQ(sim::ToeplitzHash(key, std::span(input.data(), 8)), 0x323E8FC2u);
    EXPECT_EQ(sim::ToeplitzHash(key, input), 0x51CCC178u);
    // The hash XORs together one 32-bit window of the key for each input bit that is set, so empty
    // input gives 0.
    EXPECT_EQ(sim::ToeplitzHash(key, std::span<const uint8_t>()), 0u);
}

TEST(TengigFeatures, SteeringByEthertypeBeforeTheHash) {
    TengigBoard board;
    std::vector<uint8_t> frame(60, 0);
    frame[12] = 0x89;
    frame[13] = 0x06;
    EXPECT_EQ(board.data_path().steering().steer(frame).queue, 0u);
    // Filter 2 holds the Ethertype in its low half and its enable in bit 31. It matches by itself,
    // but the queue comes from the ETQS register with the same index, which needs its own bit 31.
    board.write(TengigBoard::kEtqf + 4 * 2, 4, 0x80008906);
    EXPECT_TRUE(board.data_path().steering().steer(frame).ethertype_match);
    EXPECT_EQ(board.data_path().steering().steer(frame).queue, 0u); // the queue select is off
    board.write(TengigBoard::kEtqs + 4 * 2, 4, 0x80000000u | 9u << 16);
    EXPECT_EQ(board.data_path().steering().steer(frame).queue, 9u);
    EXPECT_FALSE(board.data_path().steering().steer(frame).hashed);
    // Ten bytes end before the Ethertype at byte 12; such a frame goes to queue 0.
    EXPECT_EQ(board.data_path().steering().steer(std::vector<uint8_t>(10, 0)).queue, 0u);
}

TEST(TengigFeatures, ThePhysExternalLoopbackState) {
    TengigBoard board;
    board.add_phy(0);
    auto read_state = [&board] {
        // The first command sets register 0xC810 of device 7, the second reads it. MSRWD returns
        // the data in its upper half, and bits 9 to 13 of that are the state.
        board.write(TengigBoard::kMsca, 4, 0x40000000 | 7u << 16 | 0xC810);
        board.write(TengigBoard::kMsca, 4, 0x4C000000 | 7u << 16);
        return (board.registers().read(TengigBoard::kMsrwd) >> 16 >> 9) & 0x1F;
    };
    EXPECT_EQ(read_state(), 2u);
    sim::SetTengigPhyRegister(board, 0, 1, 0xE400, 0x8000);
    EXPECT_EQ(read_state(), 2u); // no plug
    // State 4 needs both the plug and bit 15 of register 0xE400. The bit without the plug gave 2,
    // and so does the plug without the bit at the end.
    board.link().set_loopback_plug(true);
    EXPECT_EQ(read_state(), 4u);
    sim::SetTengigPhyRegister(board, 0, 1, 0xE400, 0);
    EXPECT_EQ(read_state(), 2u);
}

} // namespace
