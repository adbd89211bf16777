// The gigabit server-family boards of the simulated machines ("quarrin" and
// "gigabit" entries, see machine_gigabit.cpp): the models behind each
// function, for tests that inspect or break them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "models/gigabit/gigabit_board.h"
#include "models/gigabit/gigabit_sriov.h"
#include "models/parts/spi_eeprom.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"

namespace sim {

class GigabitServerBoard : public Board {
  public:
    GigabitServerBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}
    // Takes the virtual functions away while the bus they sit on is there.
    ~GigabitServerBoard() override;

    std::string identity() const override;
    std::vector<uint16_t>* nvm() override { return &eeprom->words(); }
    nlohmann::json describe() const override;
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    const std::vector<uint8_t>* flash_bytes() override { return flash != nullptr ? &flash->bytes() : nullptr; }
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    uint16_t device_id = 0x1521;
    uint16_t subvendor = 0;
    uint16_t subdevice = 0;
    uint8_t revision = 1;
    std::shared_ptr<SpiEeprom> eeprom;
    std::shared_ptr<SpiFlash> flash; // null: no flash fitted
    // Per function, function 0 first: the register model, and the window
    // around it that carries the flash lines (empty without a flash).
    std::vector<std::shared_ptr<GigabitBoard>> registers;
    std::vector<std::shared_ptr<GigabitFlashWindow>> windows;
    // The entry's "wire" field as given (written back by describe()).
    nlohmann::json wire;
    // Function 0's virtual functions (an entry with "sriov"; null otherwise).
    std::shared_ptr<GigabitSriov> sriov;
    // A circuit breaker on every function's frame path ("circuit_breaker").
    bool circuit_breaker = false;
};

std::unique_ptr<Board> build_quarrin_board(Machine& machine, const nlohmann::json& entry, std::string& error);
std::unique_ptr<Board> build_gigabit_board(Machine& machine, const nlohmann::json& entry, std::string& error);

// The keyword values of a Quarrin board's VPD.
struct QuarrinVpdFields {
    std::string name = "ZQ Ethernet 1Gb 4-port 528TSV Adapter";
    std::string pn = "748219-001";
    std::string ec = "B-5338";
    std::string sn; // the MAC text from its third digit
    std::string v0 = "5W/4W PCIeG2x4 4p 1Gb Corva Pavu";
    std::string v2 = "5505";
    std::string v4; // the whole MAC text
    std::string v5 = "0B";
    std::string v1 = "6.1.02";
    std::string v3 = "2.8.20";
    std::string v6 = "1.5.35";
    std::string ya = "N/A";
    std::string yb = "xxxxxxxxxxxxxxxx";
    std::string yc = "xxxxxxxxxxxxxxxx";
    // The values a board leaves the factory with.
    static QuarrinVpdFields factory(const std::array<uint8_t, 6>& mac);
};

// The VPD bytes of the fields in the board's layout (221 bytes for the
// factory values).
std::vector<uint8_t> quarrin_vpd_bytes(const QuarrinVpdFields& fields);
// The factory VPD; `serial` replaces the serial number when given.
std::vector<uint8_t> quarrin_vpd_bytes(const std::array<uint8_t, 6>& mac, std::string_view serial = {});
// Bytes as NVM words, low byte first; an odd last byte gets 0xFF above it.
std::vector<uint16_t> vpd_words(const std::vector<uint8_t>& bytes);

} // namespace sim
