// The 40-gigabit NVM image writes that keep the board's fields, over
// images with any words: an image of another board (its own version,
// address and feature configuration) with the input's word edits is
// handed, as the flat flash update hands its shadow RAM, to the MFP
// keeper (the OEM technology word and the PF allocation block), the
// feature-configuration keeper and then the shadow-RAM image write, which
// keeps the immediate fields, the pointer words and the addresses, into a
// buffer or into the board's shadow RAM. On the standard board and on the
// chipset-integrated MAC (which keeps no pointer word 3 of its own).
//
// What every image must hold: no sanitizer report, an answer of success or
// an error, and on success no word of the NVM's control header (words 0 to
// 0x47 but the checksum) that the image and the board agree on changed,
// unless one of the image's pointers names a place inside that header
// (then a kept field may rightly land there).
//
// Input: flags (board, shadow RAM or buffer, the addresses written, a
// keeper passed over), then edits of four bytes (word, value).
#include <algorithm>
#include <vector>

#include "core/device_i_calls.h"
#include "module5/zantor_nvm_i.h"
#include "sim_process.h"

namespace fortygig_keep_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;
namespace layout = sim::fortygig_nvm;

constexpr const char* kName = "fortygig_keep";
constexpr size_t kMaxEdits = 64;
constexpr uint16_t kHeaderEnd = 0x48; // the first word past the control header
constexpr uint16_t kMfpPointer = 0x48;

struct Board {
    std::shared_ptr<sim::FortygigBoard> board;
    HUX_ADAPTER_HANDLE handle = nullptr;
    std::vector<uint16_t> sound;
};

struct Boards {
    Board boards[2];
    std::vector<uint16_t> image; // the other board's shadow RAM
};

Boards& Get() {
    static Boards* const made = [] {
        auto* b = new Boards();
        device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
        const uint16_t devices[2] = {0x1583, 0x37D0};
        for (unsigned i = 0; i < 2; ++i) {
            // A shadow RAM of 8192 words (size code 4) holds every block the
            // keepers move, at a quarter of the default's cost per write.
            sim::FortygigBoardConfig config{};
            config.device_id = devices[i];
            config.nvm_size_code = 4;
            const sim::PciAddress address = sim::PciAddress::at(static_cast<uint8_t>(0x4C + i), 0);
            b->boards[i].board = std::make_shared<sim::FortygigBoard>(
                config, sim::BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)}));
            sim::FortygigPlacement placement;
            placement.address = address;
            placement.registers = 0xD8000000ull + i * 0x1000000ull;
            placement.msix = 0xD8800000ull + i * 0x1000000ull;
            sim::AddFortygigFunction(*process.bus, placement, b->boards[i].board);
            if (HuxInitializeAdapter(device_fuzz_sim::LibraryLocation(address), nullptr, &b->boards[i].handle,
                                     0x60000000u) != 0 ||
                b->boards[i].handle == nullptr)
                device_fuzz::Fail(kName, "a board did not open");
            b->boards[i].sound = b->boards[i].board->nvm();
        }
        b->image = sim::BuildFortygigNvm({.words = b->boards[0].sound.size(),
                                          .nvm_version = 0x7002,
                                          .mac = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x00},
                                          .feature_config = 0x40});
        return b;
    }();
    return *made;
}

// Whether a pointer of the image (a word the family takes as a pointer,
// the MFP, feature-configuration and immediate-field pointers, the MFP
// block's relative offset) names a place inside the control header.
bool PointsIntoHeader(HUX_ADAPTER_HANDLE handle, const std::vector<uint16_t>& image) {
    for (uint16_t w = 0; w < 0x50 && w < image.size(); ++w) {
        const bool pointer = _HuxZantorIsShadowRamWordAPointer(handle, w) || w == kMfpPointer ||
                             w == layout::kFeatures || w == layout::kImmediateFields;
        if (pointer && image[w] < kHeaderEnd + 8)
            return true;
    }
    const uint32_t section = image[kMfpPointer];
    if (section + 5 < image.size() && section + 5 + uint32_t{image[section + 5]} < kHeaderEnd + 8)
        return true;
    return false;
}

int RunOneInput(const uint8_t* data, size_t size) {
    Boards& boards = Get();
    Input in(data, size);
    const uint8_t flags = in.u8();
    Board& b = boards.boards[flags & 1];
    const bool to_shadow_ram = (flags & 0x02) != 0;
    const BOOLEAN write_mac = (flags & 0x04) != 0 ? TRUE : FALSE;
    std::vector<uint16_t> image = boards.image;
    for (size_t e = 0; e < kMaxEdits && in.left() >= 4; ++e) {
        const uint16_t word = in.u16();
        const uint16_t value = in.u16();
        if (word < image.size())
            image[word] = value;
    }
    const std::vector<uint16_t> handed = image;
    std::vector<uint16_t>& nvm = b.board->nvm();
    nvm = b.sound;
    const std::vector<uint16_t> before = nvm;
    const auto words = static_cast<UINT32>(image.size());

    HUX_STATUS status = 0;
    if ((flags & 0x08) == 0)
        status = _HuxZantorPreserveMfpConfig(b.handle, image.data(), words);
    if (status == 0 && (flags & 0x10) == 0) {
        status = _HuxZantorPreserveFeatureConfig(b.handle, image.data(), words);
        if (status == 0xC86A0005u) // the feature is not enabled: nothing kept
            status = 0;
    }
    std::vector<uint16_t> after;
    if (status == 0) {
        std::vector<uint16_t> current(words);
        status = HuxReadEepromBuffer16(b.handle, 0, words, current.data());
        if (status == 0 && to_shadow_ram) {
            status = HuxWriteEepromImage(b.handle, image.data(), words, write_mac, current.data());
            after = nvm;
        } else if (status == 0) {
            after.assign(words, 0);
            status = HuxWriteEepromImageToBuffer(b.handle, image.data(), words, write_mac, after.data(), words);
        }
    }
    if (status == 0 && !PointsIntoHeader(b.handle, handed)) {
        for (uint16_t w = 0; w < kHeaderEnd; ++w)
            if (w != layout::kChecksum && handed[w] == before[w] && after[w] != before[w])
                device_fuzz::Fail(kName, "a header word the image and the board agree on was changed");
    }
    nvm = b.sound;
    b.board->admin_queue(sim::AdminSet::Tools).clear_sent();
    b.board->admin_queue(sim::AdminSet::Tools).clear_posted();
    b.board->admin_queue(sim::AdminSet::Pf).clear_sent();
    b.board->admin_queue(sim::AdminSet::Pf).clear_posted();
    return 0;
}

std::vector<uint8_t> Make(uint8_t flags, const std::vector<std::pair<uint16_t, uint16_t>>& edits) {
    Seed seed;
    seed.u8(flags);
    for (const auto& [word, value] : edits)
        seed.u16(word).u16(value);
    return seed.done();
}

std::vector<std::vector<uint8_t>> Seeds() {
    constexpr uint16_t kSection = layout::kPfSectionAt;
    std::vector<std::vector<uint8_t>> seeds;
    // The other board's image as it stands, on both boards, into a buffer
    // and into the shadow RAM, with and without its addresses.
    for (uint8_t flags : {0x00, 0x01, 0x02, 0x03, 0x04, 0x07})
        seeds.push_back(Make(flags, {}));
    // MFP pointers empty, near the top of the 16-bit range and near the
    // image's end; a block offset that wraps or runs past the end; the
    // feature pointer empty; immediate fields and pointer words at their
    // limits.
    for (uint8_t board : {0, 1}) {
        seeds.push_back(Make(board, {{kMfpPointer, 0xFFFF}}));
        seeds.push_back(Make(board, {{kMfpPointer, 0xFFFE}}));
        seeds.push_back(Make(board | 0x02, {{kMfpPointer, 0xFFFC}}));
        seeds.push_back(Make(board, {{kMfpPointer, 0x7FFB}}));
        seeds.push_back(Make(board, {{kSection + 5, 0xFFF0}, {0x09F5, 4}}));
        seeds.push_back(Make(board, {{kSection + 5, 0x7FFC - (kSection + 5)}, {0x7FFC, 4}}));
        seeds.push_back(Make(board, {{layout::kFeatures, 0xFFFF}}));
        seeds.push_back(Make(board | 0x02, {{layout::kImmediateFields, 0x7FFF}}));
        seeds.push_back(Make(board, {{layout::kImmediateFields, 0x8000}, {0x8000 & 0x7FFF, 0xFFFF}}));
        seeds.push_back(Make(board | 0x04, {{layout::kAutoGenerated, 0xFFFF}, {layout::kPbaPointer, 0x7FFF}}));
    }
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(fortygig_keep, RunOneInput, Seeds, "images")

} // namespace fortygig_keep_fuzz
