// Chip-layer tests on a board of any 10-gigabit generation: the board model
// posing as the generation of a device id (with that generation's factory
// NVM image), behind a test adapter's register window, and a fresh
// chip-layer record carrying its PCI identity.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/tengig/tengig_variants.h"
#include "quorin_fixture.h"

namespace quorin_test {

// A register window in front of a board that keeps every 32-bit write in
// order, for tests of write sequences.
class WriteLogWindow : public sim::MmioDevice {
  public:
    explicit WriteLogWindow(std::shared_ptr<sim::MmioDevice> inner) : inner_(std::move(inner)) {}
    uint64_t read(uint64_t offset, unsigned width) override { return inner_->read(offset, width); }
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        if (width == 4)
            writes.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(value)});
        inner_->write(offset, width, value);
    }
    // The values written to one register, in order.
    std::vector<uint32_t> writes_to(uint32_t offset) const {
        std::vector<uint32_t> values;
        for (const auto& [at, value] : writes)
            if (at == offset)
                values.push_back(value);
        return values;
    }
    std::vector<std::pair<uint32_t, uint32_t>> writes;

  private:
    std::shared_ptr<sim::MmioDevice> inner_;
};

class QuorinGenerationTest : public QuorinBoardTest {
  protected:
    // A board of `device_id`'s generation; `adjust` may change its
    // configuration first.
    void MakeGeneration(UINT16 device_id, const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        sim::TengigBoardConfig config = sim::TengigConfigFor(device_id);
        if (adjust)
            adjust(config);
        adapter.reset();
        board = sim::MakeTengigBoard(config);
        CurrentBoard() = board.get();
        window = std::make_shared<WriteLogWindow>(board);
        adapter = std::make_unique<hux_test::TestAdapter>(host, window);
        ResetRecord();
    }

    // The board and the record set up as the adapter module's open does:
    // the shared-code set-up, the PHY set-up, the PF mailbox parameters.
    INT32 OpenGeneration(UINT16 device_id, const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        MakeGeneration(device_id, adjust);
        const INT32 status = quorin_init_shared_code(&hw);
        if (hw.phy.ops.init != nullptr)
            (void)hw.phy.ops.init(&hw);
        return status;
    }

    // The chip layer's messages (debug mask 0x40) from now on, and what they
    // printed so far.
    void WatchMessages(UINT32 mask = 0x40) { (void)HuxEnableDebugPrint(mask); }
    std::string Messages() const {
        std::string all = host.file_content("/var/log/kelvadrv.log");
        for (const auto& line : host.syslog_lines())
            all += line;
        return all;
    }
    bool Printed(const std::string& text) const { return Messages().find(text) != std::string::npos; }

    std::shared_ptr<WriteLogWindow> window;
};

} // namespace quorin_test
