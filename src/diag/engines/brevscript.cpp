// Register scripts: a text file of read, compare, write and delay steps
// over an adapter's address spaces, parsed into the node's step list, and
// the runner that executes a step list (parsed or built by a family test)
// and stops at the first failed compare. Script files are read through the
// host interface.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>

#include "brevengines.h"
#include "core/device_i.h"
#include "linux/library/hux_host.h"

namespace {

constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kProgressMask = 0x100000;

// Reads a descriptor line by line as the C library's line reader does: at
// most a buffer less one characters, through the line end when it comes
// first; at the end of the file it says so.
class LineReader {
  public:
    // The descriptor is borrowed: the reader neither opens nor closes it, and whoever opened it
    // must keep it open while lines are read.
    explicit LineReader(int fd) : fd_(fd) {}

    // The end is known only once a read has come back empty. After a last line that ends in a
    // newline this can still be false, and the next read_line then returns false. After a last
    // line without a newline it is already true.
    bool at_end() const { return end_ && position_ == filled_; }

    // False when nothing could be read.
    bool read_line(char* line, size_t size) {
        size_t n = 0;
        // One byte stays free for the terminator, so size must be at least 1. A line longer than
        // the buffer comes back in pieces over several calls, and the parser counts each piece as
        // a line.
        while (n + 1 < size) {
            if (position_ == filled_ && !fill())
                break;
            const char c = chunk_[position_++];
            line[n++] = c;
            if (c == '\n')
                break;
        }
        line[n] = '\0';
        return n != 0;
    }

  private:
    // Replaces the chunk, so it may run only when every byte of the old one has been handed out.
    // Once the end is seen it does not touch the descriptor again.
    bool fill() {
        if (end_)
            return false;
        ssize_t got;
        // A read interrupted by a signal is tried again; any other failure ends the input just as
        // a read of zero bytes does.
        do {
            got = hux::host().read(fd_, chunk_, sizeof(chunk_));
        } while (got < 0 && errno == EINTR);
        position_ = 0;
        filled_ = got > 0 ? static_cast<size_t>(got) : 0;
        if (got <= 0)
            end_ = true;
        return filled_ != 0;
    }

    int fd_;
    char chunk_[512];
    size_t position_ = 0;
    size_t filled_ = 0;
    bool end_ = false;
};

// A script word and the constant it stands for. No entry may have the value 0, because Lookup
// answers 0 for a word it does not know.
struct Word {
    std::string_view text;
    UINT32 value;
};

constexpr Word kCommands[] = {
    {"read", BREV_SCRIPT_READ}, {"write", BREV_SCRIPT_WRITE}, {"compare", BREV_SCRIPT_COMPARE}};
constexpr Word kMemoryTypes[] = {
    {"csr", BREV_SCRIPT_CSR},     {"phy", BREV_SCRIPT_PHY}, {"fifo", BREV_SCRIPT_FIFO}, {"eeprom", BREV_SCRIPT_EEPROM},
    {"flash", BREV_SCRIPT_FLASH}, {"pci", BREV_SCRIPT_PCI}, {"msix", BREV_SCRIPT_MSIX}};

template <size_t N> UINT32 Lookup(const Word (&words)[N], const char* text) {
    // The match is exact and case-sensitive: "csr" is found, "CSR" is not.
    for (const Word& word : words)
        if (word.text == text)
            return word.value;
    return 0;
}

const char* MemoryName(UINT32 type) {
    static constexpr const char* kNames[] = {"CSR", "PHY", "FIFO", "EEPROM", "FLASH", "PCI", "MSIX"};
    // The table relies on the memory type constants running from 1 to 7 in the order of the names;
    // a new type needs its name here and a wider range check.
    return type >= 1 && type <= 7 ? kNames[type - 1] : "Unknown";
}

// The access width a memory type sets; 0 for one that leaves it.
UINT32 WidthOf(UINT32 type) {
    // The width bounds the bits that masked compares and masked writes look at. Unmasked steps do
    // not use it.
    switch (type) {
    case BREV_SCRIPT_CSR:
    case BREV_SCRIPT_FIFO:
    case BREV_SCRIPT_PCI:
        return 32;
    case BREV_SCRIPT_PHY:
    case BREV_SCRIPT_EEPROM:
        return 16;
    case BREV_SCRIPT_FLASH:
        return 8;
    default:
        return 0;
    }
}

// Reads a location into the value word (MSI-X and unknown types read
// nothing and leave it) and answers the access call's status. A read the
// access refused leaves 0 in the value word, whatever the word held
// before (a step's written value among them).
HUX_STATUS ReadLocation(BREV_ADAPTER_NODE* node, const BREV_SCRIPT_STEP& step, UINT32* value) {
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    HUX_STATUS status = HUX_SUCCESS;
    // Each case reads into a local of the access call's own width and then widens it, so a 16-bit
    // or 8-bit read leaves the upper bits of the value word at zero.
    switch (step.MemoryType) {
    case BREV_SCRIPT_CSR: {
        UINT32 dword = 0;
        status = HuxReadMacRegister32(handle, step.Offset, &dword);
        *value = status == HUX_SUCCESS ? dword : 0;
        break;
    }
    case BREV_SCRIPT_PHY: {
        UINT16 word = 0;
        // A PHY offset packs two numbers, the upper 16 bits and the lower 16 bits: 0x00010004 is
        // passed on as 1 and 4.
        status = HuxReadPhyRegister16Ex(handle, step.Offset >> 16, step.Offset & 0xFFFF, &word);
        *value = status == HUX_SUCCESS ? word : 0;
        break;
    }
    case BREV_SCRIPT_FIFO: {
        UINT32 dword = 0;
        status = HuxReadFifo32(handle, step.Offset, &dword);
        *value = status == HUX_SUCCESS ? dword : 0;
        break;
    }
    case BREV_SCRIPT_EEPROM: {
        UINT16 word = 0;
        status = HuxReadEeprom16(handle, step.Offset, &word);
        *value = status == HUX_SUCCESS ? word : 0;
        break;
    }
    case BREV_SCRIPT_FLASH: {
        UINT8 byte = 0;
        status = HuxReadFlash8(handle, step.Offset, &byte);
        *value = status == HUX_SUCCESS ? byte : 0;
        break;
    }
    case BREV_SCRIPT_PCI: {
        UINT32 dword = 0;
        // Configuration space is reached through the node's device location, not through the
        // adapter handle the other spaces use.
        status = HuxReadPciConfig32(node->DeviceLocation, step.Offset, &dword);
        *value = status == HUX_SUCCESS ? dword : 0;
        break;
    }
    default:
        break;
    }
    return status;
}

void WriteLocation(BREV_ADAPTER_NODE* node, const BREV_SCRIPT_STEP& step, UINT32 value) {
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Narrow spaces take only the low bits of the value: 0x12345 goes to the PHY or EEPROM as
    // 0x2345 and to flash as 0x45. The status of the access is dropped, so a script that needs to
    // know whether a write took effect must follow it with a compare.
    switch (step.MemoryType) {
    case BREV_SCRIPT_CSR:
        (void)HuxWriteMacRegister32(handle, step.Offset, value);
        break;
    case BREV_SCRIPT_PHY:
        (void)HuxWritePhyRegister16Ex(handle, step.Offset >> 16, step.Offset & 0xFFFF, static_cast<UINT16>(value));
        break;
    case BREV_SCRIPT_FIFO:
        (void)HuxWriteFifo32(handle, step.Offset, value);
        break;
    case BREV_SCRIPT_EEPROM:
        (void)HuxWriteEeprom16(handle, step.Offset, static_cast<UINT16>(value));
        break;
    case BREV_SCRIPT_FLASH:
        (void)HuxWriteFlash8(handle, step.Offset, static_cast<UINT8>(value));
        break;
    case BREV_SCRIPT_PCI:
        (void)HuxWritePciConfig32(node->DeviceLocation, step.Offset, value);
        break;
    default:
        break;
    }
}

} // namespace

// Steps run in the order they are added, so each new one goes to the end of the node's list, which
// owns it from then on. RegisterScript must be null or a valid list before the first call.
HUX_STATUS _BrevAddRegisterScriptNode(BREV_ADAPTER_NODE* Node, UINT32 Operation, UINT32 MemoryType, UINT32 Offset,
                                      UINT32 Value, UINT32 Mask, UINT32 Line) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* step = static_cast<BREV_SCRIPT_STEP*>(HUX_ALLOC(sizeof(BREV_SCRIPT_STEP)));
    if (step == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    *step = BREV_SCRIPT_STEP{Operation, MemoryType, Offset, Value, Mask, Line, nullptr};
    // Walking the links themselves rather than the steps lets an empty list need no case of its
    // own: tail then points at the head pointer, and the new step becomes the head.
    BREV_SCRIPT_STEP** tail = &Node->RegisterScript;
    while (*tail != nullptr)
        tail = &(*tail)->Next;
    *tail = step;
    HuxMaskedDebugPrint(kProgressMask, "Adding Line %3d) %d, %d, 0x%x, 0x%x, Mask 0x%x\n", Line, Operation, MemoryType,
                        Offset, Value, Mask);
    return HUX_SUCCESS;
}

// Appends to whatever list the node already has and leaves the file open; clearing the old list
// and closing the file are the caller's part. Line is written only on failure, and steps added
// before the failing line stay in the list.
HUX_STATUS _BrevParseOpenScriptFile(BREV_ADAPTER_NODE* Node, int File, UINT32* Line) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    LineReader reader(File);
    HUX_STATUS result = HUX_SUCCESS;
    UINT32 line_number = 0;
    UINT32 last_command = 0;
    UINT32 last_memory = 0;
    // Stores the number of the line that failed. line_number has not moved on since, because the
    // loop tests the result before it reads another line.
    auto finish = [&]() {
        if (result != HUX_SUCCESS && Line != nullptr)
            *Line = line_number;
        return result;
    };
    for (;;) {
        // Every failure below simply continues the loop and is caught here, ahead of the next
        // read.
        if (reader.at_end() || result != HUX_SUCCESS)
            return finish();
        char line[BREV_SCRIPT_LINE_BYTES];
        if (!reader.read_line(line, sizeof(line)))
            return HUX_SUCCESS;
        ++line_number;
        // A leading space makes a line a comment, so a step must start in the first column. A tab
        // is not in this list, and a line starting with one is parsed.
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r' || line[0] == ' ')
            continue;
        // The line counts as bad until a step has been added for it, so each early continue below
        // reports a syntax error without setting one itself.
        result = _BrevMakeCode(BREV_SCRIPT_SYNTAX_ERROR);
        // Every word buffer is as long as a line, so no word can overrun it
        // and a long word stays one field.
        char command[BREV_SCRIPT_LINE_BYTES] = {};
        char memory[BREV_SCRIPT_LINE_BYTES] = {};
        char ignored[BREV_SCRIPT_LINE_BYTES] = {};
        unsigned offset = 0, value = 0, mask = 0;
        // The widths of 255 need word buffers of at least 256 bytes, so change them together with
        // BREV_SCRIPT_LINE_BYTES. Offset, value and mask are hexadecimal with or without 0x.
        // "compare csr 8 3 mask F" fills six fields, and its fifth word is read only to get past
        // it.
        const int fields =
            std::sscanf(line, "%255s %255s %x %x %255s %x", command, memory, &offset, &value, ignored, &mask);
        if (fields < 2)
            continue;
        if (fields == 2) {
            if (std::strcmp(command, "delay") == 0) {
                // The delay is decimal, unlike the other numbers of a script: "delay 100" waits
                // 100 microseconds, while an offset of 100 means 0x100. A word that does not start
                // with a number gives a delay of 0.
                const UINT32 microseconds = static_cast<UINT32>(std::strtoul(memory, nullptr, 10));
                result = _BrevAddRegisterScriptNode(Node, BREV_SCRIPT_DELAY, BREV_SCRIPT_CSR, 0, microseconds,
                                                    BREV_SCRIPT_NO_MASK, line_number);
            } else {
                HuxMaskedDebugPrint(kErrorMask, "Unknown command '%s' at line %d\n", command, line_number);
            }
            continue;
        }
        // Four fields are a step without a mask, six a step with one. A read needs a value field
        // too, although the runner does not use it: "read csr 8" has three fields and is refused.
        if (fields != 4 && fields != 6) {
            HuxMaskedDebugPrint(kErrorMask, "General syntax error at line %d: '%s'\n", line_number, line);
            continue;
        }
        // A word that is not a command repeats the last command recognised, and the memory type
        // below works the same way. After "write csr 0 1", the line "- - 4 2" writes 2 to CSR
        // offset 4. Only a script whose first such line has an unknown word fails here. Delay
        // lines do not change what is repeated.
        if (const UINT32 recognised = Lookup(kCommands, command); recognised != 0) {
            last_command = recognised;
        } else if (last_command == 0) {
            HuxMaskedDebugPrint(kErrorMask, "Unknown command '%s' at line %d\n", command, line_number);
            continue;
        }
        if (const UINT32 recognised = Lookup(kMemoryTypes, memory); recognised != 0) {
            last_memory = recognised;
        } else if (last_memory == 0) {
            HuxMaskedDebugPrint(kErrorMask, "Unknown memory type '%s' at line %d\n", memory, line_number);
            continue;
        }
        const UINT32 step_mask = fields == 4 ? BREV_SCRIPT_NO_MASK : mask;
        // This overwrites the syntax error set above; a failed allocation takes its place and ends
        // the parse at this line.
        result = _BrevAddRegisterScriptNode(Node, last_command, last_memory, offset, value, step_mask, line_number);
    }
}

HUX_STATUS BrevParseScriptFile(BREV_ADAPTER_NODE* Node, const CHAR* Path, UINT32* Line) {
    // No path means nothing to parse, which counts as success and leaves the step list as it was.
    if (Node == nullptr || Path == nullptr)
        return HUX_SUCCESS;
    const int fd = hux::host().open(Path, O_RDONLY, 0);
    // The file is opened before the old list is freed, so a path that cannot be opened costs the
    // node nothing: its steps stay, and Line is not written.
    if (fd < 0) {
        HuxMaskedDebugPrint(kErrorMask, "Cannot open script file '%s'\n", Path);
        return _BrevMakeCode(BREV_SCRIPT_SYNTAX_ERROR);
    }
    (void)_BrevFreeRegisterScriptStructure(Node);
    const HUX_STATUS status = _BrevParseOpenScriptFile(Node, fd, Line);
    (void)hux::host().close(fd);
    return status;
}

// Takes the bits set in Mask from New and the others from Old. Old 0xF0, New 0x0A, Mask 0x0F and 8
// bits give 0xFA. Bits at or above the width come out as 0, and the limit of 32 keeps the shift
// defined.
UINT32 _BrevSetBitsWithMask(UINT32 Old, UINT32 New, UINT32 Mask, UINT32 Bits) {
    UINT32 result = 0;
    for (UINT32 i = 0; i < Bits && i < 32; ++i) {
        const UINT32 bit = 1u << i;
        result |= ((Mask & bit) != 0 ? New : Old) & bit;
    }
    return result;
}

// Looks only at bits inside both the mask and the width, from the lowest up, and stops at the
// first that differs. 0x15 and 0x05 agree under mask 0x0F, but under 0x1F bit 4 is a mismatch.
// With a width of 0 nothing is compared and the answer is TRUE.
BOOLEAN _BrevCompareBitsWithMask(UINT32 First, UINT32 Second, UINT32 Mask, UINT32 Bits) {
    for (UINT32 i = 0; i < Bits && i < 32; ++i) {
        const UINT32 bit = 1u << i;
        if ((Mask & bit) != 0 && (First & bit) != (Second & bit)) {
            HuxMaskedDebugPrint(kErrorMask, "Bit %d mismatch error", i);
            return FALSE;
        }
    }
    return TRUE;
}

HUX_STATUS _BrevTestRegistersFromScriptStructure(BREV_ADAPTER_NODE* Node, UINT32* Offset, UINT32* Value, UINT32* Line) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The value word and the width outlive a step, because a step on MSI-X sets neither of them
    // when it reads.
    UINT32 word = 0;
    UINT32 width = 0;
    for (const BREV_SCRIPT_STEP* step = Node->RegisterScript; step != nullptr; step = step->Next) {
        if (const UINT32 type_width = WidthOf(step->MemoryType); type_width != 0)
            width = type_width;
        const char* name = MemoryName(step->MemoryType);
        switch (step->Operation) {
        case BREV_SCRIPT_READ:
            (void)ReadLocation(Node, *step, &word);
            HuxMaskedDebugPrint(kProgressMask, "Line %d: Read 0x%x from %s register 0x%x", step->LineNumber, word, name,
                                step->Offset);
            break;
        case BREV_SCRIPT_COMPARE: {
            // A location that could not be read fails its compare: the
            // value word would otherwise still hold what an earlier step
            // wrote there and pass for the register's contents.
            const HUX_STATUS read = ReadLocation(Node, *step, &word);
            HuxMaskedDebugPrint(kProgressMask, "Line %d: Comparing value 0x%x against 0x%x from %s register 0x%x...\n",
                                step->LineNumber, word, step->Value & step->Mask, name, step->Offset);
            if (read != HUX_SUCCESS)
                HuxMaskedDebugPrint(kErrorMask, "Line %d: Reading %s register 0x%x failed with 0x%x\n",
                                    step->LineNumber, name, step->Offset, read);
            // Without a mask the whole word must be equal; with one, only masked bits within the
            // width count. A flash byte of 0xFF therefore fails against 0x1FF when unmasked but
            // passes under a mask of 0x1FF, as bit 8 lies beyond its width of 8.
            const bool passed =
                read == HUX_SUCCESS && (step->Mask == BREV_SCRIPT_NO_MASK
                                            ? word == step->Value
                                            : _BrevCompareBitsWithMask(word, step->Value, step->Mask, width) == TRUE);
            if (passed) {
                HuxMaskedDebugPrint(kProgressMask, "PASS\n");
                break;
            }
            // Each of the three results is optional, and they are written only here, so after a
            // run that passes they still hold what the caller put in them.
            if (Offset != nullptr)
                *Offset = step->Offset;
            if (Value != nullptr)
                *Value = word;
            if (Line != nullptr)
                *Line = step->LineNumber;
            HuxMaskedDebugPrint(kErrorMask, "Line %d: Compare failed! Read 0x%x. Expected 0x%x\n", step->LineNumber,
                                word, step->Value);
            return _BrevMakeCode(BREV_REGISTER_TEST_FAILED);
        }
        case BREV_SCRIPT_WRITE:
            word = step->Value;
            // A masked write reads the location first so that the bits outside the mask keep their
            // value: 0xFF00 with value 0x3 and mask 0xF is written back as 0xFF03. Such a step
            // therefore also does a read, which matters for locations where reading has an effect.
            if (step->Mask != BREV_SCRIPT_NO_MASK) {
                UINT32 current = 0;
                (void)ReadLocation(Node, *step, &current);
                word = _BrevSetBitsWithMask(current, step->Value, step->Mask, width);
            }
            WriteLocation(Node, *step, word);
            HuxMaskedDebugPrint(kProgressMask, "Line %d: Wrote %s offset 0x%x = 0x%x\n", step->LineNumber, name,
                                step->Offset, word);
            break;
        case BREV_SCRIPT_DELAY:
            HuxMaskedDebugPrint(kProgressMask, "Line %d: Delay %d microseconds\n", step->LineNumber, step->Value);
            HuxDelayMicroseconds(step->Value);
            break;
        // An operation the runner does not know is logged and passed over; the steps after it
        // still run.
        default:
            HuxMaskedDebugPrint(kProgressMask, "Line %d: Unknown operation %d\n", step->LineNumber, step->Operation);
            break;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS BrevTestRegistersFromScriptStructure(BREV_ADAPTER_NODE* Node, UINT32* Offset, UINT32* Value, UINT32* Line) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return _BrevTestRegistersFromScriptStructure(Node, Offset, Value, Line);
}

HUX_STATUS BrevTestRegistersFromScriptFile(BREV_ADAPTER_NODE* Node, const CHAR* Path, UINT32* Offset, UINT32* Value,
                                           UINT32* Line) {
    // A null path parses as success, so the steps already on the node are run. A null node also
    // gets past the parse and is refused by the runner below.
    const HUX_STATUS parsed = BrevParseScriptFile(Node, Path, Line);
    if (parsed != HUX_SUCCESS) {
        if (Line != nullptr)
            HuxMaskedDebugPrint(kProgressMask, "Parsing register script file failed line %d\n", *Line);
        return parsed;
    }
    return BrevTestRegistersFromScriptStructure(Node, Offset, Value, Line);
}
