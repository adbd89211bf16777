// The base driver's NVM answers as the library takes them: a gigabit board
// opened on the base-driver path (init flags 0x808) whose interface's
// ethtool EEPROM requests are answered from the input: for each request an
// outcome byte (success, or one of the errno values the library maps) and
// the data bytes it hands back, the block's length field as the driver
// leaves it. The input's head chooses the requests: word reads, a flash
// read of a given access type, module, offset and length into a buffer of
// exactly that length, the checksum and part-number walks over the words
// the driver answers, and the driver's version text into a buffer of a
// given size. The library must keep to its buffers and the transaction
// state must stay one the access table knows.
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "fuzz_boards.h"
#include "linux/library/linuxdevice_i_nvm.h"
#include "os/os_i.h"

namespace driver_nvm_fuzz {

constexpr const char* kName = "driver_nvm";
constexpr UINT32 kBaseDriverPath = 0x808;
constexpr int kErrnos[] = {0, EPERM, ESRCH, EBADF, ENOTTY, EAGAIN, EBUSY, ENOMEM, EACCES, EFAULT, EINVAL, EIO};

using Bytes = std::vector<uint8_t>;

// What the driver answers next: the rest of the input.
fuzz_boards::Reader* g_answers = nullptr;
uint64_t g_requests = 0;

int Answer(sim::NetInterface&, uint32_t, void* block) {
    ++g_requests;
    if (g_answers == nullptr || g_answers->empty()) {
        errno = EIO;
        return -1;
    }
    const int error = kErrnos[g_answers->byte() % (sizeof(kErrnos) / sizeof(kErrnos[0]))];
    if (error != 0) {
        errno = error;
        return -1;
    }
    auto* bytes = static_cast<uint8_t*>(block);
    UINT32 length = 0;
    std::memcpy(&length, bytes + 12, sizeof(length));
    for (UINT32 i = 0; i < length; ++i)
        bytes[16 + i] = g_answers->byte();
    // A driver may say it answered fewer bytes than were asked for.
    const uint8_t shorter = g_answers->byte();
    if (shorter < length) {
        const UINT32 said = shorter;
        std::memcpy(bytes + 12, &said, sizeof(said));
    }
    return 0;
}

HUX_ADAPTER_HANDLE Get() {
    static HUX_ADAPTER_HANDLE handle = [] {
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        machine.bus().on_ethtool(Answer);
        // The forced base-driver path makes the whole library driverless;
        // the process's other targets keep the driver stand-in, so the mode
        // is this target's only while it runs.
        const UINT8 mode = Global_VorlDriverLessMode;
        HUX_ADAPTER_HANDLE opened = machine.open(fuzz_boards::kBaseDriverBoard, 0, kBaseDriverPath);
        Global_VorlDriverLessMode = mode;
        if (opened->BaseDriverFileDescriptor < 0)
            device_fuzz::Fail(kName, "the base-driver path has no descriptor");
        return opened;
    }();
    return handle;
}

void CheckState() {
    for (BOOLEAN started : {Global_BaseDriverReadStarted, Global_BaseDriverWriteStarted})
        if (started != TRUE && started != FALSE)
            device_fuzz::Fail(kName, "a transaction flag neither started nor stopped");
}

int RunOneInput(const uint8_t* data, size_t size) {
    HUX_ADAPTER_HANDLE handle = Get();
    const UINT8 mode = Global_VorlDriverLessMode;
    Global_VorlDriverLessMode = 1;
    fuzz_boards::Reader in(data, size);
    const uint8_t words = in.byte() % 8;
    const auto access = static_cast<HUX_IOCTL_ACCESS_TYPE>(in.byte() % 9);
    const UINT32 module = in.byte();
    const UINT32 offset = in.half();
    const UINT32 length = in.half() % 4097;
    const UINT32 text_size = in.byte() % 48;
    const uint8_t walks = in.byte();
    Global_BaseDriverReadStarted = FALSE;
    Global_BaseDriverWriteStarted = FALSE;
    g_answers = &in;

    for (uint8_t i = 0; i < words; ++i) {
        UINT16 value = 0;
        (void)_HuxBaseDriverReadEeprom16(handle, in.byte(), &value);
    }
    std::vector<UINT8> buffer(length);
    (void)_HuxBaseDriverReadFlashEx(handle, access, module, offset, length != 0 ? buffer.data() : nullptr, length);
    CheckState();
    if ((walks & 1) != 0)
        (void)HuxValidateEepromChecksum(handle);
    if ((walks & 2) != 0) {
        CHAR part[32] = {};
        UINT32 part_size = sizeof(part) - 1;
        if (HuxReadPartNumberString(handle, part, &part_size) == 0 && part[sizeof(part) - 1] != 0)
            device_fuzz::Fail(kName, "a part number past its buffer");
    }
    std::vector<CHAR> text(text_size + 1, 'x');
    if (HuxGetBaseDriverVersion(handle, text_size != 0 ? text.data() : nullptr, text_size) == 0 &&
        (text_size == 0 || text[text_size] != 'x' || std::memchr(text.data(), 0, text_size) == nullptr))
        device_fuzz::Fail(kName, "a version text past its buffer or unterminated");
    g_answers = nullptr;
    CheckState();
    Global_VorlDriverLessMode = mode;
    return 0;
}

// ---- seeds -------------------------------------------------------------------------------------

class Input {
  public:
    Input(uint8_t words, uint8_t access, uint8_t module, uint16_t offset, uint16_t length, uint8_t text, uint8_t walks)
        : bytes_{words,
                 access,
                 module,
                 static_cast<uint8_t>(offset),
                 static_cast<uint8_t>(offset >> 8),
                 static_cast<uint8_t>(length),
                 static_cast<uint8_t>(length >> 8),
                 text,
                 walks} {}
    Input& word(uint8_t index) {
        bytes_.push_back(index);
        return *this;
    }
    // One answer: outcome (0 success), the data bytes, the length said.
    Input& answer(uint8_t outcome, const Bytes& data = {}, uint8_t said = 0xFF) {
        bytes_.push_back(outcome);
        if (outcome == 0) {
            bytes_.insert(bytes_.end(), data.begin(), data.end());
            bytes_.push_back(said);
        }
        return *this;
    }
    Bytes done() const { return bytes_; }

  private:
    Bytes bytes_;
};

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    // Word reads answered; a single flash read of 16 bytes; the version.
    seeds.push_back(Input(2, HUX_IOCTL_SINGLE_TRANSACTION, 0, 0, 16, 16, 0)
                        .word(0x2F)
                        .word(0)
                        .answer(0, {0x00, 0x06})
                        .answer(0, {0x86, 0x80})
                        .answer(0, Bytes(16, 0x5A))
                        .done());
    // Every errno the library maps, one per request.
    Input errors(7, HUX_IOCTL_START_TRANSACTION, 3, 0x100, 8, 4, 0);
    for (uint8_t i = 0; i < 7; ++i)
        errors.word(i);
    for (uint8_t outcome = 1; outcome <= 8; ++outcome)
        errors.answer(outcome);
    seeds.push_back(errors.done());
    // A transaction opened and left open, a refused single read, an erase;
    // an answer that says it is shorter than asked.
    seeds.push_back(Input(0, HUX_IOCTL_CONTINUE_TRANSACTION, 0, 0, 4, 1, 0).answer(0, {1, 2, 3, 4}, 2).done());
    seeds.push_back(Input(0, HUX_IOCTL_INVALID, 0, 0, 4, 0, 0).done());
    seeds.push_back(Input(0, HUX_IOCTL_EXECUTE_COMMAND, 15, 0, 1, 40, 0).answer(0, {0x01}).done());
    // The checksum and part-number walks over words the driver makes up.
    Input walk(0, HUX_IOCTL_SINGLE_TRANSACTION, 0, 0, 2, 8, 3);
    walk.answer(0, {0, 0});
    for (int i = 0; i < 80; ++i)
        walk.answer(0, {static_cast<uint8_t>(i), 0xFF});
    seeds.push_back(walk.done());
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(driver_nvm, RunOneInput, Seeds, "answers");

} // namespace driver_nvm_fuzz
