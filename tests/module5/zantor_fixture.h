// Test fixture for the 40-gigabit chip layer: the board model behind a test
// adapter (tests/module5/fortygig_fixture.h) and a chip-layer record whose
// `back` is the adapter, filled as the adapter module fills it before the
// shared-code set-up. Helpers bring the admin queue up, read the commands
// the firmware stand-in recorded and collect the layer's messages.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fortygig_fixture.h"
#include "module5/chip/zantor_adminq.h"
#include "module5/chip/zantor_common.h"
#include "module5/chip/zantor_nvm.h"

namespace zantor_test {

using Descriptor = std::array<uint8_t, 32>;

class ZantorTest : public fortygig_test::FortygigBoardTest {
  protected:
    void SetUp() override {
        FortygigBoardTest::SetUp();
        ResetRecord();
    }

    void TearDown() override {
        if (hw.aq.asq.count != 0 || hw.aq.arq.count != 0)
            (void)zantor_shutdown_adminq(&hw);
        (void)HuxEnableDebugPrint(0);
        FortygigBoardTest::TearDown();
    }

    // A new board (and a fresh record for it).
    void Rebuild(const sim::FortygigBoardConfig& config = {}, std::vector<uint16_t> image = {}) {
        if (hw.aq.asq.count != 0 || hw.aq.arq.count != 0)
            (void)zantor_shutdown_adminq(&hw);
        MakeBoard(config, std::move(image));
        ResetRecord();
    }

    // The record as the adapter module hands it over: identity, handle and
    // the admin queue's sizes (32 slots of 4096 bytes on both rings).
    void ResetRecord() {
        hw = zantor_hw{};
        hw.back = handle();
        hw.hw_addr = static_cast<UINT8*>(handle()->RegisterSet);
        const sim::FortygigBoardConfig& config = board().config();
        hw.vendor_id = config.vendor_id;
        hw.device_id = config.device_id;
        hw.subsystem_vendor_id = config.subsystem_vendor_id;
        hw.subsystem_device_id = config.subsystem_id;
        hw.revision_id = config.revision_id;
        hw.aq.num_arq_entries = 32;
        hw.aq.num_asq_entries = 32;
        hw.aq.arq_buf_size = 4096;
        hw.aq.asq_buf_size = 4096;
    }

    // The shared-code set-up and the admin queue brought up on it.
    zantor_status_code Open() {
        const zantor_status_code status = zantor_init_shared_code(&hw);
        if (status != ZANTOR_SUCCESS)
            return status;
        return zantor_init_adminq(&hw);
    }

    // The commands the stand-in took in on the record's set.
    const std::vector<sim::AdminCommand>& Sent() {
        return board().sent(hw.aq_dbg_ena ? sim::AdminSet::Tools : sim::AdminSet::Pf);
    }
    void ClearSent() { board().admin_queue(hw.aq_dbg_ena ? sim::AdminSet::Tools : sim::AdminSet::Pf).clear_sent(); }
    std::vector<uint16_t> SentOpcodes() {
        std::vector<uint16_t> opcodes;
        for (const sim::AdminCommand& command : Sent())
            opcodes.push_back(command.opcode());
        return opcodes;
    }

    // The chip layer's messages from now on (0x40: its print; 0x10000 the
    // entry traces) and what they printed so far.
    void WatchMessages(UINT32 mask = 0x40) { (void)HuxEnableDebugPrint(mask); }
    std::string Messages() const {
        std::string all = host.file_content("/var/log/kelvadrv.log");
        for (const auto& line : host.syslog_lines())
            all += line;
        return all;
    }
    bool Printed(const std::string& text) const { return Messages().find(text) != std::string::npos; }

    UINT64 NowMs() const { return host.now_ns() / 1000000ull; }
    size_t LiveDma() const { return driver->live_allocations(); }

    zantor_hw hw{};
};

// A descriptor from its fields (the notation of the command tables: bytes
// of the 16 parameter bytes by offset).
struct DescriptorBuilder {
    Descriptor bytes{};
    DescriptorBuilder(uint16_t opcode, uint16_t flags) {
        Put16(0, flags);
        Put16(2, opcode);
    }
    DescriptorBuilder& Put16(unsigned at, uint16_t value) {
        memcpy(bytes.data() + at, &value, 2);
        return *this;
    }
    DescriptorBuilder& Put32(unsigned at, uint32_t value) {
        memcpy(bytes.data() + at, &value, 4);
        return *this;
    }
    DescriptorBuilder& Datalen(uint16_t value) { return Put16(4, value); }
    DescriptorBuilder& P8(unsigned at, uint8_t value) {
        bytes[16 + at] = value;
        return *this;
    }
    DescriptorBuilder& P16(unsigned at, uint16_t value) { return Put16(16 + at, value); }
    DescriptorBuilder& P32(unsigned at, uint32_t value) { return Put32(16 + at, value); }
};

// A sent descriptor with the buffer address (parameter bytes 8-15) blanked
// when it carries a buffer: the address is the ring's, not the wrapper's.
inline Descriptor Golden(const sim::AdminCommand& command) {
    Descriptor bytes = command.descriptor;
    if (command.has_buffer())
        std::fill(bytes.begin() + 24, bytes.end(), 0);
    return bytes;
}

} // namespace zantor_test
