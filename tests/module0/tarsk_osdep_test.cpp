// The chip layer's OS glue: PCI configuration words, the memory-write-
// invalidate switch, I/O ports, the chipset flash-controller window and the
// chipset-LAN software flag.
#include <array>
#include <cstring>

#include "os/huxioctllib.h"
#include "tarsk_fixture.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_osdep.h"

namespace {

using tarsk_test::TarskTest;

// Configuration space of the one device the tests use, answered for the
// driver's configuration requests.
class ConfigSpace : public sim::DriverPciBackend {
  public:
    // One entry per four bytes, so byte offset 0x0E is in entry 3 and the 64 entries cover 256
    // bytes.
    std::array<uint32_t, 64> dwords{};
    std::vector<std::pair<uint32_t, uint32_t>> writes; // (dword, value) with enables applied

    // Answers one configuration request by filling in the record. False means that the request was
    // not handled, either because the read index is past the array or because the function code is
    // another one.
    bool handle(unsigned long, uint32_t function, uint8_t* record) override {
        const uint32_t index = sim::get32(record, 32);
        if (function == HUX_PCI_FN_READ_CONFIG32) {
            if (index >= dwords.size())
                return false;
            sim::put32(record, 12, 0);
            sim::put32(record, 36, dwords[index]);
            return true;
        }
        if (function == HUX_PCI_FN_WRITE_CONFIG_VARIABLE) {
            // The enabled bytes take the value's bytes from its low end, as
            // the bus model's driver does.
            const uint8_t enables = sim::get8(record, 36);
            const uint32_t value = sim::get32(record, 40);
            uint32_t mask = 0;
            uint32_t placed = 0;
            // Counts the value bytes used so far. With enables 0x0C and value 0x1234, byte 2 gets
            // 0x34 and byte 3 gets 0x12, so 0x12340000 is placed and the lower half is kept.
            unsigned next = 0;
            for (int b = 0; b < 4; ++b) {
                if ((enables & (1u << b)) == 0)
                    continue;
                mask |= 0xFFu << (8 * b);
                placed |= ((value >> (8 * next++)) & 0xFFu) << (8 * b);
            }
            dwords[index] = (dwords[index] & ~mask) | placed;
            writes.emplace_back(index, placed);
            sim::put32(record, 12, 0);
            return true;
        }
        return false;
    }
};

class TarskOsdepTest : public TarskTest {
  protected:
    void SetUp() override {
        TarskTest::SetUp();
        registers = AttachRegisters();
        config.dwords[0] = 0x15218086;
        config.dwords[1] = 0x00100117;
        config.dwords[2] = 0x02000001;
        config.dwords[3] = 0x00800010;
        driver->set_pci_backend(&config);
    }
    void TearDown() override {
        // The driver holds a plain pointer to this fixture's member, so it is detached before the
        // base class tears down.
        driver->set_pci_backend(nullptr);
        TarskTest::TearDown();
    }
    ConfigSpace config;
    std::shared_ptr<sim::RegisterFile> registers;
};

TEST_F(TarskOsdepTest, ConfigurationWords) {
    struct Case {
        UINT32 offset;
        UINT16 expected;
    };
    // Offsets that are not a multiple of four pick the upper half of the dword: 0x02 gives 0x1521
    // out of 0x15218086.
    for (const Case c :
         {Case{0x00, 0x8086}, Case{0x02, 0x1521}, Case{0x08, 0x0001}, Case{0x0E, 0x0080}, Case{0x04, 0x0117}}) {
        UINT16 value = 0xEEEE;
        tarsk_read_pci_cfg(&hw, c.offset, &value);
        EXPECT_EQ(value, c.expected) << c.offset;
    }
    UINT16 untouched = 0xEEEE;
    // 0x102 falls in dword 64, one past the last, and the failed read leaves the caller's value
    // alone.
    tarsk_read_pci_cfg(&hw, 0x102, &untouched);
    EXPECT_EQ(untouched, 0xEEEE);
    UINT16 word = 0x1234;
    tarsk_write_pci_cfg(&hw, 0x0E, &word);
    EXPECT_EQ(config.dwords[3], 0x12340010u);
    UINT16 capability = 7;
    // The capability read returns 1 and leaves the output as it was, so callers must check the
    // result before using the value.
    EXPECT_EQ(tarsk_read_pcie_cap_reg(&hw, 0x12, &capability), 1);
    EXPECT_EQ(capability, 7);
}

TEST_F(TarskOsdepTest, MemoryWriteInvalidateOnlyWithTheCommandFlag) {
    hw.bus.pci_cmd_word = 0x0117;
    tarsk_pci_clear_mwi(&hw);
    tarsk_pci_set_mwi(&hw);
    // Without the init flag, both calls must leave the configuration space alone.
    EXPECT_TRUE(config.writes.empty());
    handle()->InitFlags = HUX_INIT_PCI_COMMAND;
    tarsk_pci_clear_mwi(&hw);
    // The switch is bit 4 of the command word: 0x0117 without 0x10 is 0x0107.
    EXPECT_EQ(config.dwords[1] & 0xFFFF, 0x0107u);
    hw.bus.pci_cmd_word = 0x0107;
    tarsk_pci_set_mwi(&hw);
    EXPECT_EQ(config.dwords[1] & 0xFFFF, 0x0117u);
    EXPECT_EQ(config.dwords[1] >> 16, 0x0010u); // the status half untouched
    EXPECT_EQ(config.writes.size(), 2u);
}

TEST_F(TarskOsdepTest, HeaderTypeDecidesTheLanIdOfOlderParts) {
    registers->set(TARSK_STATUS, 0x4);
    hw.mac.type = tarsk_hallobrin;
    tarsk_set_lan_id_multi_port_pci(&hw);
    // The function number comes from the status register only if the header type byte, bits 16 to
    // 23 of dword 3, has 0x80 set. With it cleared the result is 0 although the status is
    // unchanged.
    EXPECT_EQ(hw.bus.func, 1);
    config.dwords[3] = 0x00000010; // single-function header
    tarsk_set_lan_id_multi_port_pci(&hw);
    EXPECT_EQ(hw.bus.func, 0);
}

TEST_F(TarskOsdepTest, Ports) {
    driver->ports()[0xE020] = 0x12345678;
    EXPECT_EQ(tarsk_io_read(&hw, 0x1E020), 0x12345678u); // a 16-bit port address
    tarsk_io_write(&hw, 0xE024, 0xCAFEF00D);
    EXPECT_EQ(driver->ports()[0xE024], 0xCAFEF00Du);
}

TEST_F(TarskOsdepTest, FlashControllerWindow) {
    UINT8* base = handle()->RegisterSet;
    _HuxTarskWriteDornel8Reg(nullptr, base, 0x100, 0x11223344);
    // The accesses are little-endian: of 0x11223344, the word at 0x102 is 0x1122 and the byte at
    // 0x101 is 0x33.
    EXPECT_EQ(registers->get(0x100), 0x11223344u);
    EXPECT_EQ(_HuxTarskReadDornel8Reg16(nullptr, base, 0x102), 0x1122);
    EXPECT_EQ(_HuxTarskReadDornel8Reg8(nullptr, base, 0x101), 0x33);
    _HuxTarskWriteDornel8Reg8(nullptr, base, 0x100, 0xAA);
    _HuxTarskWriteDornel8Reg16(nullptr, base, 0x102, 0xBBCC);
    // The narrow writes must change only their own bytes, so 0x33 in byte 1 survives between the
    // new 0xAA and 0xBBCC.
    EXPECT_EQ(_HuxTarskReadDornel8Reg(nullptr, base, 0x100), 0xBBCC33AAu);
}

TEST_F(TarskOsdepTest, SoftwareFlagIsTakenOrIgnored) {
    hw.mac.type = tarsk_dornel8lan;
    EXPECT_EQ(tarsk_acquire_swflag_dornel8lan_vorl(&hw), 0);
    // Bit 0x20 is the ownership flag; the release clears it again.
    EXPECT_EQ(registers->get(TARSK_EXTCNF_CTRL), 0x20u);
    tarsk_release_swflag_dornel8lan_vorl(&hw);
    EXPECT_EQ(registers->get(TARSK_EXTCNF_CTRL), 0u);
    // Held by firmware for longer than 100 ms: success, nothing written.
    registers->set(TARSK_EXTCNF_CTRL, 0x20);
    const uint64_t writes = registers->writes();
    const uint64_t reads = registers->reads();
    EXPECT_EQ(tarsk_acquire_swflag_dornel8lan_vorl(&hw), 0);
    EXPECT_EQ(registers->writes(), writes);
    // The wait ends after 101 reads and returns 0 without the flag, so a zero result from this
    // function does not prove ownership.
    EXPECT_EQ(registers->reads() - reads, 101u);
    // A flag that never sticks: 200 tries, still success.
    registers->set(TARSK_EXTCNF_CTRL, 0);
    // The hook drops the flag bit from each stored value, so the read after a write never finds it
    // set.
    registers->on_write(TARSK_EXTCNF_CTRL, [](uint32_t, uint32_t value, uint32_t& stored) { stored = value & ~0x20u; });
    EXPECT_EQ(tarsk_acquire_swflag_dornel8lan_vorl(&hw), 0);
}

TEST_F(TarskOsdepTest, OldestTypeTranslatesEveryRegister) {
    hw.mac.type = tarsk_gorvinth;
    // On this type the register address is mapped to an older layout, 0x2168 to 0x0160. For an
    // array the base is mapped, 0x5600 to 0x0600, and index 2 adds eight bytes.
    tarsk_write_reg(&hw, 0x2168, 0x77);
    EXPECT_EQ(registers->get(0x0160), 0x77u);
    tarsk_write_reg_array(&hw, 0x5600, 2, 0x99);
    EXPECT_EQ(registers->get(0x0608), 0x99u);
    // Any type-dependent mapping must follow hw.mac.type at the time of the call; after the change
    // the same address goes through as it is.
    hw.mac.type = tarsk_hallobrin;
    tarsk_write_reg(&hw, 0x2168, 0x55);
    EXPECT_EQ(registers->get(0x2168), 0x55u);
}

} // namespace
