// Module routines on hand-made adapter records of MAC types no board here
// models: the descriptor layouts the offload builders write, the receive
// checks, the offload-mode switch, the packet-buffer split by type, the
// Jornak access beyond its regions, a loopback clear without the saved
// extended control, and the mPHY script over a failing NVM.
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "module0/ombrel_i.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace {

class RecordTest : public hux_test::StartedLibraryTest {
  protected:
    // Builds an adapter with no board behind it: registers live in a plain register file, and the
    // module record is allocated and zeroed by hand. The back pointer leads from the shared part
    // of that record to the adapter handle.
    void SetUp() override {
        StartedLibraryTest::SetUp();
        registers = std::make_shared<sim::RegisterFile>();
        adapter = std::make_unique<hux_test::TestAdapter>(host, registers);
        module = static_cast<HUX_TARSK_INTERFACE*>(HUX_ALLOC(sizeof(HUX_TARSK_INTERFACE)));
        std::memset(module, 0, sizeof(*module));
        (*adapter)->AdapterInterface = module;
        module->Shared.back = handle();
    }
    // The module record is freed and its pointer cleared while the adapter still exists, so
    // nothing run by adapter.reset() can reach freed memory.
    void TearDown() override {
        HUX_FREE(module);
        (*adapter)->AdapterInterface = nullptr;
        adapter.reset();
        StartedLibraryTest::TearDown();
    }
    HUX_ADAPTER_HANDLE handle() { return adapter->handle(); }
    // The routines choose their behaviour by this type. It can change in the middle of a test, and
    // the rest of the record stays as it was.
    void Type(UINT32 mac_type) { (*adapter)->HuxMacType = mac_type; }

    std::shared_ptr<sim::RegisterFile> registers;
    std::unique_ptr<hux_test::TestAdapter> adapter;
    HUX_TARSK_INTERFACE* module = nullptr;
};

UINT32 D(const HUX_GENERIC_DESCRIPTOR& d, UINT32 i) { return _HuxOmbrelDescDword(&d, i); }

// ---- descriptor layouts --------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    UINT32 mac_type;
    HUX_OFFLOAD_CAPABILITIES enabled;
    HUX_STATUS status;
    UINT32 data[4];
    UINT32 context[4];
    BOOLEAN context_used;
};

class LayoutTest : public RecordTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, TheBuildersWriteTheLayout) {
    const LayoutCase& c = GetParam();
    Type(c.mac_type);
    (*adapter)->OffloadInfo.EnabledOffload = c.enabled;
    HUX_PACKET_CONTEXT_INFO& packet = (*adapter)->PacketContextInfo;
    // One TCP packet described twice over. As lengths it is 14 + 20 + 20 = 54 bytes of headers. As
    // offsets, the TCP part starts at 14 + 20 = 34 and its checksum is at 34 + 16 = 50. The
    // advanced layouts show the lengths, the extended ones the offsets, so the two sets must
    // agree.
    packet.PacketType = 0x11;
    packet.MacLength = 14;
    packet.IpHeaderLength = 20;
    packet.IpPacketType = 1;
    packet.L4PacketType = 1;
    packet.L4HeaderLength = 20;
    packet.Mss = 1460;
    packet.PayLength = 4000;
    packet.Ipv4ChecksumOffset = 10;
    packet.TcpChecksumStart = 34;
    packet.TcpChecksumOffset = 50;
    HUX_GENERIC_DESCRIPTOR data{};
    HUX_GENERIC_DESCRIPTOR context{};
    // Neither TRUE nor FALSE, so a builder that succeeds without setting the output is caught. On
    // failure the value is not checked.
    BOOLEAN used = 2;
    EXPECT_EQ(_HuxOmbrelSetupTxOffloadInDesc(handle(), 0, &data, &context, &used), c.status);
    for (UINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(D(data, i), c.data[i]) << "data D" << i;
        EXPECT_EQ(D(context, i), c.context[i]) << "context D" << i;
    }
    if (c.status == 0) {
        EXPECT_EQ(used, c.context_used);
    }
}

constexpr HUX_OFFLOAD_CAPABILITIES kChecksums = HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_TCP_CHECKSUM;

// Extended context D0 holds the IP part's start, checksum place and last byte: 14, 14 + 10 = 24
// and 14 + 20 - 1 = 33. Its segmentation D3 holds the MSS and the 54 header bytes. Advanced
// context D0 is the MAC length shifted by 9 with the IP length below it. Segmentation adds bit 31
// to the advanced data D2, and bit 26 to D2 of both extended descriptors. The extended TSO row
// enables no checksum, yet data D3 is still 0x300. Type 13 is refused and leaves both descriptors
// zero.
INSTANTIATE_TEST_SUITE_P(
    Types, LayoutTest,
    ::testing::Values(
        // Advanced segmentation: context type 2 with the MSS, data with its
        // segmentation bit and the payload length.
        LayoutCase{"advanced TSO",
                   62,
                   kChecksums | HUX_OFFLOAD_TSO,
                   0,
                   {0, 0, 0x82000000u, 0x300u | 4000u << 14},
                   {14u << 9 | 20u, 0, 0x20200C00u, 1460u << 16 | 20u << 8},
                   TRUE},
        LayoutCase{"advanced checksums",
                   65,
                   kChecksums,
                   0,
                   {0, 0, 0x02000000u, 0x300u},
                   {14u << 9 | 20u, 0, 0x20200C00u, 0},
                   TRUE},
        LayoutCase{"extended checksums",
                   31,
                   kChecksums,
                   0,
                   {0, 0, 0x2B100000u, 0x300u},
                   {14u | 24u << 8 | 33u << 16, 34u | 50u << 8, 0x23000000u, 0},
                   TRUE},
        LayoutCase{"extended TSO",
                   52,
                   HUX_OFFLOAD_TSO,
                   0,
                   {0, 0, 0x2F100000u, 0x300u},
                   {14u | 24u << 8 | 33u << 16, 34u | 50u << 8, 0x27000000u | 4000u, 1460u << 16 | 54u << 8},
                   TRUE},
        LayoutCase{"no such family", 13, kChecksums, 0xC86A0003u, {0, 0, 0, 0}, {0, 0, 0, 0}, FALSE}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        // GoogleTest allows letters, digits and underscores in these names, so blanks are
        // replaced: "advanced TSO" on type 62 becomes advanced_TSO_type62. The type also keeps
        // names unique.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name + "_type" + std::to_string(info.param.mac_type);
    });

UINT32 OneSecurityAssociation(HUX_ADAPTER_HANDLE) { return 1; }

TEST_F(RecordTest, SecurityTimeStampAndTagBitsByType) {
    HUX_IPSEC_SA_INFO sa{};
    (*adapter)->IpSecInfo.SaInfo = &sa;
    (*adapter)->NdiFunctions.HuxFuncGetIpSecMaxSaCount = OneSecurityAssociation;
    (*adapter)->PacketContextInfo.EspTrailerLength = 12;
    struct Case {
        UINT32 protocol;
        UINT32 bits; // context D2 bits 14:13
    };
    Type(62);
    // Protocol 1 sets bit 13 alone and protocol 2 sets bits 13 and 14; 0 sets neither. The low
    // byte carries the ESP trailer length, 12, in all three.
    for (const Case& c : {Case{1, 0x2000}, Case{2, 0x6000}, Case{0, 0}}) {
        sa.ProtocolType = c.protocol;
        HUX_GENERIC_DESCRIPTOR data{};
        HUX_GENERIC_DESCRIPTOR context{};
        EXPECT_EQ(_HuxOmbrelSetupIpSecInDesc(handle(), 0, &data, &context), 0u);
        EXPECT_EQ(D(data, 3), 0x400u);
        EXPECT_EQ(D(context, 2) & 0x6000u, c.bits) << c.protocol;
        EXPECT_EQ(D(context, 2) & 0xFFu, 12u);
    }
    (*adapter)->IpSecInfo.SaInfo = nullptr;
    HUX_GENERIC_DESCRIPTOR data{};
    HUX_GENERIC_DESCRIPTOR context{};
    // With no association record and no data descriptor the answer is 1, not one of the 0xC86A
    // codes.
    EXPECT_EQ(_HuxOmbrelSetupIpSecInDesc(handle(), 0, nullptr, &context), 1u);
    // The place of an offload bit depends on the type. MACsec is D2 bit 18 on type 62 and D2 bit
    // 28 on type 52, and type 65 refuses it. The time stamp is D3 bit 4 on type 52 and D2 bit 19
    // on type 65, and type 60 refuses it.
    EXPECT_EQ(_HuxOmbrelSetupMacSecInDesc(handle(), 0, &data), 0u);
    EXPECT_EQ(D(data, 2), 1u << 18);
    EXPECT_EQ(_HuxOmbrelSetupCmTagOffloadInDesc(handle(), 0, &data, &context), 0u);
    EXPECT_EQ(D(data, 3), 1u << 7);
    EXPECT_EQ(D(context, 2), 0x20200000u);
    Type(52);
    // Zeroed at each change of type, so that the exact comparisons see no bits from the type
    // before.
    data = {};
    EXPECT_EQ(_HuxOmbrelSetupMacSecInDesc(handle(), 0, &data), 0u);
    EXPECT_EQ(D(data, 2), 1u << 28);
    EXPECT_EQ(_HuxOmbrelSetupTimeSyncInDesc(handle(), 0, &data), 0u);
    EXPECT_EQ(D(data, 3), 1u << 4);
    Type(65);
    data = {};
    EXPECT_EQ(_HuxOmbrelSetupMacSecInDesc(handle(), 0, &data), 0xC86A0003u);
    EXPECT_EQ(_HuxOmbrelSetupIpSecInDesc(handle(), 0, &data, &context), 0xC86A0003u);
    EXPECT_EQ(_HuxOmbrelSetupTimeSyncInDesc(handle(), 0, &data), 0u);
    EXPECT_EQ(D(data, 2), 1u << 19);
    Type(60);
    EXPECT_EQ(_HuxOmbrelSetupTimeSyncInDesc(handle(), 0, &data), 0xC86A0003u);
}

TEST_F(RecordTest, ALegacyQueueGetsNoOffloadBits) {
    Type(65);
    (*adapter)->OffloadInfo.EnabledOffload = 0xFFFFFFFFu;
    (*adapter)->PacketContextInfo.PacketType = 0x13;
    // These arrays and tx live on the stack, and the module record points at tx, so TxControl is
    // cleared at the end of the test. tx starts with a zero descriptor type; the second half sets
    // the advanced one.
    HUX_GENERIC_DESCRIPTOR ring[8] = {};
    UINT32 buffers[8] = {};
    TARSK_TX_CONTROL_STRUCT tx{};
    tx.TxDescVirtual = ring;
    tx.TxDescCount = 8;
    tx.BufferIndex = buffers;
    module->TxControl = &tx;
    module->NumberOfTxQueues = 1;
    HUX_GENERIC_DESCRIPTOR data{};
    HUX_GENERIC_DESCRIPTOR context{};
    BOOLEAN used = FALSE;
    EXPECT_EQ(_HuxOmbrelSetupHwOffloadInDesc(handle(), 0, &data, &context, &used), 0u);
    // The parts are ORed together, so a single bit set in either descriptor fails the check,
    // although every offload is enabled.
    EXPECT_EQ(data.LowPart | data.HighPart | context.LowPart | context.HighPart, 0u);
    // The advanced family of the same queue gets them.
    tx.DescriptorType = HUX_DESC_ADVANCED;
    (*adapter)->OffloadInfo.EnabledOffload = kChecksums;
    EXPECT_EQ(_HuxOmbrelSetupHwOffloadInDesc(handle(), 0, &data, &context, &used), 0u);
    EXPECT_EQ(D(data, 3), 0x300u);
    EXPECT_TRUE(used);
    module->TxControl = nullptr;
}

TEST_F(RecordTest, ReceiveWriteBacksAsStatusFlags) {
    auto descriptor = [](UINT32 d0, UINT32 d1, UINT32 d2) {
        HUX_GENERIC_DESCRIPTOR d{};
        _HuxOmbrelSetDescDword(&d, 0, d0);
        _HuxOmbrelSetDescDword(&d, 1, d1);
        _HuxOmbrelSetDescDword(&d, 2, d2);
        return d;
    };
    UINT32 flags = 0;
    Type(62);
    // Bits 27 and 28 of D2 form a two-bit value next to status bit 17: 3 is reported as flag
    // 0x8000, 2 as the IPsec flag 0x40000. The plain descriptor further down has neither, and the
    // check answers 0xC86A0005.
    HUX_GENERIC_DESCRIPTOR security = descriptor(0x1000, 0, 1u << 17 | 3u << 27);
    EXPECT_EQ(_HuxOmbrelCheckGerrasolInRxDesc(handle(), 0, &security, &flags), 0u);
    EXPECT_EQ(flags, 0x8000u);
    flags = 0;
    HUX_GENERIC_DESCRIPTOR ipsec = descriptor(0x1000, 0, 1u << 17 | 2u << 27);
    EXPECT_EQ(_HuxOmbrelCheckIpSecInRxDesc(handle(), 0, &ipsec, &flags), 0u);
    EXPECT_EQ(flags, 0x40000u);
    HUX_GENERIC_DESCRIPTOR plain = descriptor(0, 0, 0x3);
    EXPECT_EQ(_HuxOmbrelCheckGerrasolInRxDesc(handle(), 0, &plain, &flags), 0xC86A0005u);
    EXPECT_EQ(_HuxOmbrelCheckRssInRxDesc(handle(), 0, &plain, &flags), 0xC86A0005u);
    Type(64);
    flags = 0;
    // The 2 in D0 comes back in the flags shifted by 23, and D1 is the hash, which goes to the
    // adapter record and not to the caller.
    HUX_GENERIC_DESCRIPTOR rss = descriptor(2, 0xFEEDBEEF, 0x3);
    EXPECT_EQ(_HuxOmbrelCheckRssInRxDesc(handle(), 0, &rss, &flags), 0u);
    EXPECT_EQ(flags, 2u << 23);
    EXPECT_EQ((*adapter)->RssInfo.CurrentRssHash, 0xFEEDBEEFu);
    // Error bits 0-2 and 4-7 of the error byte; bit 3 has no flag.
    EXPECT_EQ(_HuxOmbrelRxErrorFlags(0xFF), 0xFEu);
    EXPECT_EQ(_HuxOmbrelRxErrorFlags(0x08), 0u);
    EXPECT_EQ(_HuxOmbrelRxErrorFlags(0x01), 0x2u);
}

TEST_F(RecordTest, TheOffloadModeSwitch) {
    Type(65);
    EXPECT_EQ(_HuxOmbrelSetOffloadMode(handle(), HUX_OFFLOAD_RX_SCTP_CHECKSUM | HUX_OFFLOAD_RX_IPV4_CHECKSUM |
                                                     HUX_OFFLOAD_RX_TCP_CHECKSUM | HUX_OFFLOAD_TSO),
              0u);
    // 0xB00 is bit 8 for IPv4, bit 9 for TCP and bit 11 for SCTP. Segmentation goes to another
    // register, bit 3 of 0x400.
    EXPECT_EQ(registers->get(0x5000) & 0xF00u, 0xB00u);
    EXPECT_EQ(registers->get(0x400) & 0x8u, 0x8u);
    (*adapter)->OffloadInfo.EnabledOffload =
        HUX_OFFLOAD_RX_SCTP_CHECKSUM | HUX_OFFLOAD_RX_IPV4_CHECKSUM | HUX_OFFLOAD_RX_TCP_CHECKSUM | HUX_OFFLOAD_TSO;
    // Off again: SCTP's bit 11 goes; TSO stays.
    EXPECT_EQ(_HuxOmbrelSetOffloadMode(handle(), HUX_OFFLOAD_RX_IPV4_CHECKSUM), 0u);
    // The test has recorded the four offloads as enabled, and the last call asked for IPv4 alone:
    // bits 9 and 11 go and 0x100 is left.
    EXPECT_EQ(registers->get(0x5000) & 0xF00u, 0x100u);
    EXPECT_EQ(registers->get(0x400) & 0x8u, 0x8u);
    (*adapter)->OffloadInfo.EnabledOffload = 0;
    EXPECT_EQ(_HuxOmbrelSetOffloadMode(handle(), HUX_OFFLOAD_IPSEC | HUX_OFFLOAD_MACSEC), 0xC86A2026u);
    Type(13);
    EXPECT_EQ(_HuxOmbrelSetOffloadMode(handle(), HUX_OFFLOAD_TSO), 0xC86A2026u);
}

// ---- the packet buffer by type ----------------------------------------------------------------------

TEST_F(RecordTest, ThePartitionTable) {
    struct Case {
        UINT32 mac_type;
        bool io_bar;
        bool fpga;
        int pba; // -1: left alone
        bool early_threshold;
    };
    // Types 8 and 31 appear twice because the type does not settle their result: type 8 is written
    // just with an I/O address, type 31 just when it is not an FPGA. Types 51 and 52 also get the
    // early threshold.
    const Case cases[] = {
        {3, false, false, 40, false},  {6, false, false, 40, false},  {7, false, false, 40, false},
        {11, false, false, 40, false}, {8, true, false, 40, false},   {8, false, false, -1, false},
        {13, false, false, 24, false}, {20, false, false, 32, false}, {40, false, false, 32, false},
        {60, false, false, 32, false}, {30, false, false, 16, false}, {31, false, false, 20, false},
        {31, false, true, -1, false},  {50, false, false, 10, false}, {51, false, false, 6, true},
        {52, false, false, 6, true},   {54, false, false, 18, false}, {55, false, false, 18, false},
        {57, false, false, 19, false}, {1, false, false, -1, false},  {53, false, false, -1, false},
        {61, false, false, -1, false}, {62, false, false, -1, false}, {65, false, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.mac_type << (c.io_bar ? " with I/O" : "")
                                        << (c.fpga ? " FPGA" : ""));
        Type(c.mac_type);
        (*adapter)->HardwareIoAddress = c.io_bar ? 0xC000 : 0;
        module->Shared.mac.is_fpga = c.fpga;
        // 0xABCD is in no row, so a register left alone can be told from a written one. The
        // threshold is zeroed on each pass, or the 0x100 of types 51 and 52 would carry over. The
        // routine answers 0 even when it writes nothing.
        registers->set(0x1000, 0xABCD);
        registers->set(0x2008, 0);
        EXPECT_EQ(_HuxOmbrelPartitionFifo(handle(), 0), 0u);
        EXPECT_EQ(registers->get(0x1000), c.pba < 0 ? 0xABCDu : static_cast<uint32_t>(c.pba));
        EXPECT_EQ(registers->get(0x2008), c.early_threshold ? 0x100u : 0u);
    }
}

TEST_F(RecordTest, JornakAccessBeyondTheLastRegionIsRefused) {
    Type(68);
    registers->set(0x2404, 1); // 1 KB received
    registers->set(0x3404, 1); // 1 KB transmitted
    // Two regions of 1 KB make 2048 bytes, which is 512 dwords, so valid indexes run from 0 to
    // 511.
    EXPECT_EQ(_HuxJornakGetFifoSize(handle()), 2048u);
    UINT32 value = 0;
    // Index 511 is the last dword of the transmit region. The data window at 0x3110 holds four
    // dwords, and 511 mod 4 = 3 puts this one at offset 0xC.
    EXPECT_EQ(_HuxJornakWriteFifo32(handle(), 511, 0x1234), 0u);
    EXPECT_EQ(registers->get(0x3110 + 0xC), 0x1234u);
    EXPECT_EQ(_HuxJornakReadFifo32(handle(), 512, &value), 1u);
    EXPECT_EQ(_HuxJornakWriteFifo32(handle(), 512, 0), 1u);
    UINT32 start = 0;
    UINT32 end = 0;
    // The switch region has no size set, so it starts and ends at 512, right behind the transmit
    // region.
    EXPECT_EQ(_HuxJornakGetFifoRange(handle(), HUX_FIFO_TYPE_SWITCH, &start, &end), 0u);
    EXPECT_EQ(start, 512u);
    EXPECT_EQ(end, 512u);
}

// ---- loopback and mPHY on records ------------------------------------------------------------------

TEST_F(RecordTest, ClearingLoopbackWithoutTheSavedExtendedControl) {
    Type(40);
    module->Shared.phy.media_type = tarsk_media_type_fiber;
    (*adapter)->NdiFunctions.HuxFuncGetMediaType = _HuxOmbrelGetMediaType;
    HUX_LINK_SETTINGS settings{};
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    registers->set(0x18, 0x77);
    // Opened without transmit and receive: no saved value, nothing written.
    EXPECT_EQ(_HuxOmbrelSetLoopbackMode(handle(), &settings), TRUE);
    EXPECT_EQ(registers->get(0x18), 0x77u);
    // The first dword is the saved extended control, which the second call puts back into register
    // 0x18. The pointer is cleared before the memory is freed, so the record does not keep a
    // dangling one.
    auto* saved = static_cast<UINT32*>(HUX_ALLOC(8));
    saved[0] = 0x1234;
    saved[1] = 0;
    (*adapter)->DeviceSpecific = saved;
    EXPECT_EQ(_HuxOmbrelSetLoopbackMode(handle(), &settings), TRUE);
    EXPECT_EQ(registers->get(0x18), 0x1234u);
    (*adapter)->DeviceSpecific = nullptr;
    HUX_FREE(saved);
}

// ---- PHY loopback sequences on records ------------------------------------------------------------

// A PHY behind the record's PHY slots: registers by page and number, and
// every write in order.
struct FakePhy {
    // Reading a register that was not written adds it with the value 0, so status bits a sequence
    // waits for do not appear by themselves.
    std::map<UINT32, UINT16> regs;
    std::vector<std::pair<UINT32, UINT16>> writes; // (page << 16 | register, value)
};
// The PHY slots are plain function pointers and can't carry a fixture, so the current PHY is
// reached through this global. PhyLoopbackTest sets it in SetUp and clears it in TearDown.
FakePhy* g_phy = nullptr;

HUX_STATUS PhyRead(HUX_ADAPTER_HANDLE, HUX_REGISTER reg, UINT16* value) {
    *value = g_phy->regs[reg];
    return 0;
}
HUX_STATUS PhyWrite(HUX_ADAPTER_HANDLE, HUX_REGISTER reg, UINT16 value) {
    g_phy->regs[reg] = value;
    g_phy->writes.emplace_back(reg, value);
    return 0;
}
// The page goes above the register number, so page 2 register 21 is key 0x20015, and page 0 shares
// its keys with the calls that take no page.
HUX_STATUS PhyReadPage(HUX_ADAPTER_HANDLE, UINT32 page, HUX_REGISTER reg, UINT16* value) {
    *value = g_phy->regs[page << 16 | reg];
    return 0;
}
HUX_STATUS PhyWritePage(HUX_ADAPTER_HANDLE, UINT32 page, HUX_REGISTER reg, UINT16 value) {
    g_phy->regs[page << 16 | reg] = value;
    g_phy->writes.emplace_back(page << 16 | reg, value);
    return 0;
}

class PhyLoopbackTest : public RecordTest {
  protected:
    void SetUp() override {
        RecordTest::SetUp();
        g_phy = &phy;
        auto& t = (*adapter)->NdiFunctions;
        t.HuxFuncReadPhyRegister16 = PhyRead;
        t.HuxFuncWritePhyRegister16 = PhyWrite;
        t.HuxFuncReadPhyRegister16Ex = PhyReadPage;
        t.HuxFuncWritePhyRegister16Ex = PhyWritePage;
        t.HuxFuncGetMediaType = _HuxOmbrelGetMediaType;
        module->Shared.phy.media_type = tarsk_media_type_copper;
    }
    void TearDown() override {
        g_phy = nullptr;
        RecordTest::TearDown();
    }
    // Keeps the order of the writes to one register but not their order against other registers.
    // The argument is the full key, page included.
    std::vector<UINT16> WritesTo(UINT32 reg) const {
        std::vector<UINT16> values;
        for (const auto& [at, value] : phy.writes)
            if (at == reg)
                values.push_back(value);
        return values;
    }
    FakePhy phy;
};

TEST_F(PhyLoopbackTest, HestrelAtOneGigabit) {
    Type(20);
    // Starts with both speed bits set. The result 0x1A01 has bit 9 alone, so the old speed is
    // replaced and not ORed with the new one.
    registers->set(0x0, 0x0300);
    (*adapter)->AdapterStopped = TRUE;
    EXPECT_TRUE(_HuxOmbrelSetPhyLoopback(handle(), 1000));
    EXPECT_EQ(WritesTo(0), std::vector<UINT16>{0x4140});
    // Bit 6 is added only on the chipset types.
    EXPECT_EQ(registers->get(0x0), 0x1A01u);
    EXPECT_EQ(module->LoopbackMode, HUX_LOOPBACK_MODE_PHY);
    EXPECT_FALSE(module->Shared.mac.autoneg);
    EXPECT_TRUE((*adapter)->AdapterStopped); // cleared for the sequence, then restored
}

TEST_F(PhyLoopbackTest, IntegratedM88AtEachSpeed) {
    Type(7);
    EXPECT_TRUE(_HuxOmbrelSetPhyLoopback(handle(), 100));
    // Bit 15 of the control register is the PHY reset. The first four writes have it and the last
    // does not, which leaves 0x6100: loopback, 100, full duplex.
    EXPECT_EQ(WritesTo(0), (std::vector<UINT16>{0x9140, 0x8140, 0x8100, 0xE100, 0x6100}));
    EXPECT_EQ(WritesTo(20), std::vector<UINT16>{0x0C14});
    EXPECT_EQ(registers->get(0x0) & 0x1BC1u, 0x19C1u);
    // An unknown speed still disables the receiver, and fails.
    phy.writes.clear();
    module->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    EXPECT_FALSE(_HuxOmbrelSetPhyLoopback(handle(), 50));
    // These writes are made although the call fails, and LoopbackMode stays at none, so a failed
    // call does not mean an untouched PHY.
    EXPECT_EQ(WritesTo(29), (std::vector<UINT16>{0x001F, 0x001A}));
    EXPECT_EQ(WritesTo(30), (std::vector<UINT16>{0x8FFC, 0x8FF0}));
    EXPECT_EQ(module->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
}

TEST_F(PhyLoopbackTest, TheNonIntegratedSequenceTriesTenTimes) {
    Type(3);
    // Nothing in the fake PHY makes an attempt succeed, so the sequence runs to its limit. 0x8100
    // is written once in each attempt and serves to count them.
    EXPECT_FALSE(_HuxOmbrelSetPhyLoopback(handle(), 1000));
    size_t attempts = 0;
    for (UINT16 value : WritesTo(0))
        attempts += value == 0x8100;
    EXPECT_EQ(attempts, 10u);
    // Not on copper: no attempt at all.
    phy.writes.clear();
    module->Shared.phy.media_type = tarsk_media_type_fiber;
    EXPECT_FALSE(_HuxOmbrelSetPhyLoopback(handle(), 1000));
    EXPECT_TRUE(phy.writes.empty());
}

TEST_F(PhyLoopbackTest, JornakAndCalmoria) {
    Type(68);
    registers->set(0x18, 0x00C00000);
    EXPECT_TRUE(_HuxOmbrelSetPhyLoopback(handle(), 10));
    // The two bits set beforehand, 22 and 23, are cleared by the Jornak sequence.
    EXPECT_EQ(registers->get(0x18), 0u);
    EXPECT_EQ(registers->get(0x0) & 0x1B01u, 0x1801u);
    EXPECT_EQ(phy.regs[2u << 16 | 21], 0x4004u);
    // 0xC100 is 0x4100 with the reset bit: loopback at 10 full duplex is first written together
    // with a reset, then alone.
    EXPECT_EQ(WritesTo(0), (std::vector<UINT16>{0xC100, 0x4100}));
    // Calmoria: the link never comes, the loopback is set all the same.
    Type(60);
    phy.writes.clear();
    EXPECT_TRUE(_HuxOmbrelSetPhyLoopback(handle(), 100));
    EXPECT_EQ(WritesTo(0), (std::vector<UINT16>{0x6100, 0x6100}));
}

// A small NVM for the mPHY script, with a word that cannot be read.
struct ScriptNvm {
    // An index of 0x300 or more makes at() throw, so a script that runs off the end fails the
    // test. The default of failing lies outside the table and so matches no word.
    std::vector<UINT16> words = std::vector<UINT16>(0x300, 0);
    UINT32 failing = 0xFFFFFFFFu;
    struct Write {
        UINT32 address, value;
        BOOLEAN line_override;
    };
    std::vector<Write> writes;
};
ScriptNvm* g_nvm = nullptr;

HUX_STATUS ReadScriptWord(HUX_ADAPTER_HANDLE, UINT32 index, UINT16* value) {
    if (index == g_nvm->failing)
        return 0xC86A2029u;
    *value = g_nvm->words.at(index);
    return 0;
}
HUX_STATUS RecordMphyWrite(HUX_ADAPTER_HANDLE, HUX_REGISTER address, UINT32 value, BOOLEAN line_override) {
    g_nvm->writes.push_back({address, value, line_override});
    return 0;
}

TEST_F(RecordTest, TheMphyScriptStopsAtAnUnreadableWord) {
    Type(67);
    ScriptNvm nvm;
    g_nvm = &nvm;
    (*adapter)->NdiFunctions.HuxFuncReadEeprom16 = ReadScriptWord;
    (*adapter)->NdiFunctions.HuxFuncWriteMphyRegister32 = RecordMphyWrite;
    // Word 0x27 points to the script, whose first word is its length in words: 12, or four entries
    // of three. The entries start two words in, at 0x202.
    nvm.words[0x27] = 0x200;
    nvm.words[0x200] = 12; // four entries
    // An entry is a number and two data words, low word first. The 9 gives the address, 0x0040 <<
    // 16 | 0x1234 = 0x00401234, and the 900 after it the value, 0x9ABC5678. The second pair, 9 and
    // 901, brings no write.
    const UINT16 entries[] = {9, 0x1234, 0x0040, 900, 0x5678, 0x9ABC, 9, 0xC001, 0x0050, 901, 1, 2};
    std::copy(std::begin(entries), std::end(entries), nvm.words.begin() + 0x202);
    EXPECT_EQ(_HuxOmbrelSetMphyGbeMode(handle()), 0u);
    ASSERT_EQ(nvm.writes.size(), 1u);
    EXPECT_EQ(nvm.writes[0].address, 0x00401234u);
    EXPECT_EQ(nvm.writes[0].value, 0x9ABC5678u);
    EXPECT_TRUE(nvm.writes[0].line_override);
    // An unreadable data word ends the script with its status.
    nvm.writes.clear();
    // 0x206 is four words past 0x202, the low data word of the 900 entry. The address is known by
    // then, but without a full value nothing is written.
    nvm.failing = 0x206;
    EXPECT_EQ(_HuxOmbrelSetMphyGbeMode(handle()), 0xC86A2029u);
    EXPECT_TRUE(nvm.writes.empty());
    // The same status comes back when the pointer itself can't be read.
    nvm.failing = 0x27;
    EXPECT_EQ(_HuxOmbrelSetMphyGbeMode(handle()), 0xC86A2029u);
    // No script at pointer 0xFFFF.
    nvm.failing = 0xFFFFFFFFu;
    nvm.words[0x27] = 0xFFFF;
    EXPECT_EQ(_HuxOmbrelSetMphyGbeMode(handle()), 0u);
    EXPECT_TRUE(nvm.writes.empty());
    // nvm is local to this test, so the global must not outlive it.
    g_nvm = nullptr;
}

} // namespace
