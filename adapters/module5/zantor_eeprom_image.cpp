// Whole shadow-RAM images written to a 40-gigabit adapter keeping what
// belongs to the board: its MAC addresses, its module pointer words, the
// protected blocks (iSCSI boot configuration, pre-boot data, PXE VLAN)
// merged from its current contents, and for the full-flash update its
// feature configuration and its MFP fields. The shared write sends the
// image in 2048-word NVM updates (word by word where the firmware refuses
// one) and reads the range back before it refreshes the checksum.
#include <algorithm>
#include <vector>

#include "core/huxbounds.h"
#include "module5.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kImageMask = 0x40000;
constexpr UINT32 kChunkWords = 2048;
constexpr UINT32 kReadBackWords = 256;
constexpr HUX_STATUS kMergeFailed = 0xC86A2037u;
constexpr const char* kNoAccessLevel =
    "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n";

// The pointer words the adapter keeps in an image, and its shadow RAM's
// pointer words; on the chipset-integrated MAC without word 3.
constexpr UINT16 kKeptPointers[] = {3, 4, 5, 9, 11, 12, 14, 15, 64, 70};
constexpr UINT16 kPointerWords[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 22, 23, 39, 40,
                                    47, 48, 49, 55, 56, 58, 59, 60, 64, 70, 68, 66, 72, 73, 77, 78};

bool ChipsetMac(HUX_ADAPTER_HANDLE Handle) { return Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET; }

// Protected-block records with their buffers, freed together.
class BlockList {
  public:
    BlockList() = default;
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;
    ~BlockList() {
        if (owns_buffers_)
            for (zantor_eeprom_protected_block& block : blocks_)
                HUX_FREE(block.buffer);
    }
    bool allocate(UINT16 count) {
        blocks_.assign(count, zantor_eeprom_protected_block{});
        return true;
    }
    // Gives every block a buffer of its size; false when one fails.
    bool give_buffers() {
        owns_buffers_ = true;
        return GiveBuffers(blocks_.data(), size());
    }
    // Gives each block without a buffer one of its size (a caller's blocks
    // keep theirs); false when one fails.
    static bool GiveBuffers(zantor_eeprom_protected_block* Blocks, UINT16 Count) {
        for (UINT16 i = 0; i < Count; ++i) {
            if (Blocks[i].buffer != nullptr)
                continue;
            Blocks[i].buffer =
                static_cast<UINT16*>(HUX_ALLOC(std::max<UINT32>(Blocks[i].block_size, 1) * sizeof(UINT16)));
            if (Blocks[i].buffer == nullptr)
                return false;
        }
        return true;
    }
    zantor_eeprom_protected_block* data() { return blocks_.data(); }
    UINT16 size() const { return static_cast<UINT16>(blocks_.size()); }
    zantor_eeprom_protected_block& operator[](size_t i) { return blocks_[i]; }

  private:
    std::vector<zantor_eeprom_protected_block> blocks_;
    bool owns_buffers_ = false;
};

// Reads back the words an image write sent and answers the EEPROM write
// failure at the first that differs (words the firmware refused as
// read-only aside): an NVM that did not take a word is no success.
HUX_STATUS ReadBack(HUX_ADAPTER_HANDLE Handle, const UINT16* Image, UINT32 Words, const std::vector<bool>& Skipped) {
    std::vector<UINT16> run(kReadBackWords);
    for (UINT32 first = 0; first < Words; first += kReadBackWords) {
        const UINT32 count = std::min(kReadBackWords, Words - first);
        const HUX_STATUS status = HuxReadEepromBuffer16(Handle, first, count, run.data());
        if (status != 0)
            return status;
        for (UINT32 i = 0; i < count; ++i)
            if (run[i] != Image[first + i] && !Skipped[first + i]) {
                HuxMaskedDebugPrint(kImageMask, "Shadow RAM word 0x%X did not take the image's value.\n", first + i);
                return kEepromWriteFailure;
            }
    }
    return HUX_SUCCESS;
}

// A blank NVM's words went straight into the shadow RAM, and the checksum
// refresh of a blank NVM is the flash's: the shadow RAM's own checksum word
// is set to the sum of the words written, and read back.
HUX_STATUS KeepBlankShadowRamChecksum(HUX_ADAPTER_HANDLE Handle) {
    UINT16 checksum = 0;
    HUX_STATUS status = _HuxZantorCalculateShadowRamSwChecksum(Handle, &checksum);
    if (status == 0)
        status = _HuxZantorWriteShadowRam16(Handle, kSrChecksum, checksum);
    UINT16 stored = 0;
    if (status == 0)
        status = _HuxZantorReadShadowRam16(Handle, kSrChecksum, &stored);
    if (status == 0 && stored != checksum) {
        HuxMaskedDebugPrint(kImageMask, "Shadow RAM checksum word did not take its value.\n");
        status = kEepromWriteFailure;
    }
    return status;
}

} // namespace

void _HuxZantorWritePointersToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords) {
    for (UINT16 word : kKeptPointers) {
        if ((word == 3 && ChipsetMac(Handle)) || word >= ImageWords)
            continue;
        UINT16 value = 0;
        if (HuxReadEeprom16(Handle, word, &value) == 0)
            Image[word] = value;
    }
}

BOOLEAN _HuxZantorIsShadowRamWordAPointer(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex) {
    if (WordIndex == 3 && ChipsetMac(Handle))
        return FALSE;
    return std::find(std::begin(kPointerWords), std::end(kPointerWords), WordIndex) != std::end(kPointerWords) ? TRUE
                                                                                                               : FALSE;
}

// A refused ownership, a failed completion wait or a failed word write is
// the answer (after the checksum refresh the others reach); the words sent
// are read back first, and a word that did not take is reported, with the
// checksum left as it was so that the damage stays visible.
HUX_STATUS _HuxZantorWriteSharedShadowRamImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                               BOOLEAN WriteMacAddress, BOOLEAN WriteFirmwarePointers,
                                               UINT16* CurrentHardwareShadowRamData) {
    static constexpr const char* kName = "_HuxZantorWriteSharedShadowRamImage";
    if (ImageToWrite == nullptr)
        return kEepromImageBad;
    std::vector<UINT16> staging(kChunkWords);
    if ((Handle->InitFlags & kInitNvm) == 0) {
        HuxMaskedDebugPrint(kImageMask, kNoAccessLevel, kName);
        return kResourceUnavailable;
    }
    if (!WriteMacAddress) {
        const HUX_STATUS status = _HuxZantorWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);
        if (status != 0) {
            HuxMaskedDebugPrint(kImageMask, "%s: Can not update image to write", kName);
            return status;
        }
    }
    if (!WriteFirmwarePointers)
        _HuxZantorWritePointersToImage(Handle, ImageToWrite, ImageToWriteSize);
    UINT32 eeprom = 0;
    HUX_STATUS status = HuxGetEepromSize(Handle, &eeprom);
    if (status != 0)
        return status;
    const UINT32 words = std::min(ImageToWriteSize, eeprom);
    zantor_hw* hw = _HuxZantorHw(Handle);
    std::vector<bool> skipped(words, false);
    HUX_STATUS failure = HUX_SUCCESS;
    for (UINT32 first = 0; first < words && failure == 0; first += kChunkWords) {
        const UINT32 count = std::min(kChunkWords, words - first);
        std::copy(ImageToWrite + first, ImageToWrite + first + count, staging.begin());
        ZantorFlashOwnership ownership(Handle, TRUE);
        if (ownership.status() != 0) {
            failure = ownership.status();
            break;
        }
        const UINT32 offset = 2 * first;
        const auto length = static_cast<UINT16>(2 * count);
        if (zantor_aq_update_nvm(hw, 0, offset, length, staging.data(), FALSE, nullptr) == ZANTOR_SUCCESS) {
            failure = _HuxZantorWaitForNvmUpdateCompletion(Handle, 0, offset, length);
            (void)ownership.release();
            continue;
        }
        // The firmware refused the run: word by word, a read-only word
        // passed over.
        (void)ownership.release();
        for (UINT32 i = 0; i < count; ++i) {
            const UINT32 word = first + i;
            if (CurrentHardwareShadowRamData != nullptr && CurrentHardwareShadowRamData[word] == ImageToWrite[word])
                continue;
            const HUX_STATUS written = _HuxZantorWriteShadowRam16(Handle, word, ImageToWrite[word]);
            if (written == kReadOnlyWord) {
                skipped[word] = true;
            } else if (written != 0) {
                failure = written;
                break;
            }
        }
    }
    if (failure == 0)
        failure = ReadBack(Handle, ImageToWrite, words, skipped);
    if (failure == 0 && _HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE)
        failure = KeepBlankShadowRamChecksum(Handle);
    if (failure != 0)
        return failure;
    return HuxUpdateEepromChecksum(Handle);
}

HUX_STATUS _HuxZantorWriteShadowRamImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                         BOOLEAN WriteMacAddress, UINT16* CurrentHardwareShadowRamData) {
    return HuxWriteSharedEepromImage(Handle, ImageToWrite, ImageToWriteSize, WriteMacAddress, FALSE,
                                     CurrentHardwareShadowRamData);
}

HUX_STATUS _HuxZantorWriteShadowRamImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite,
                                                 UINT32 ImageToWriteSize, BOOLEAN WriteMacAddress,
                                                 UINT16* ShadowRamImageData, UINT32 ShadowRamImageDataSize) {
    if (ImageToWrite == nullptr || ShadowRamImageData == nullptr)
        return kEepromImageBad;
    if (!WriteMacAddress)
        (void)_HuxZantorWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);
    std::copy_n(ImageToWrite, std::min(ImageToWriteSize, ShadowRamImageDataSize), ShadowRamImageData);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteShadowRamImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite,
                                                   UINT32 ImageToWriteSize, BOOLEAN WriteToEeprom,
                                                   UINT16* CurrentHardwareEepromData, UINT32 BlockTypeMask,
                                                   void* ProtectedBlocks, UINT16 ProtectedBlocksCount) {
    ZantorFlashOwnership ownership(Handle, TRUE);
    if (ownership.status() != 0)
        return ownership.status();
    zantor_hw* hw = _HuxZantorHw(Handle);
    auto* caller = static_cast<zantor_eeprom_protected_block*>(ProtectedBlocks);
    UINT16 count = ProtectedBlocksCount;
    if (caller == nullptr && zantor_get_protected_blocks(hw, nullptr, &count, BlockTypeMask, ImageToWrite,
                                                         ImageToWriteSize) != ZANTOR_SUCCESS)
        return kNotImplemented;
    BlockList fresh;
    BlockList current;
    zantor_eeprom_protected_block* current_blocks = caller;
    UINT16 current_count = count;
    fresh.allocate(count);
    if (caller != nullptr) {
        std::copy_n(caller, count, fresh.data());
    } else {
        UINT16 filled = count;
        if (zantor_get_protected_blocks(hw, fresh.data(), &filled, BlockTypeMask, ImageToWrite, ImageToWriteSize) !=
            ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kImageMask, "Error: Cannot read new EEPROM blocks!\n");
            return kEepromReadFailure;
        }
        current_count = 0;
        if (zantor_get_protected_blocks(hw, nullptr, &current_count, BlockTypeMask, CurrentHardwareEepromData,
                                        ImageToWriteSize) != ZANTOR_SUCCESS ||
            current_count == 0)
            return kNotImplemented;
        current.allocate(current_count);
        UINT16 room = current_count;
        if (zantor_get_protected_blocks(hw, current.data(), &room, BlockTypeMask, CurrentHardwareEepromData,
                                        ImageToWriteSize) != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kImageMask, "Error: Cannot read current EEPROM blocks!\n");
            return kEepromReadFailure;
        }
        current_blocks = current.data();
    }
    if (current_count != count) {
        HuxMaskedDebugPrint(kImageMask, "Cannot merge config data with new EEPROM image!\n");
        return kMergeFailed;
    }
    for (UINT16 i = 0; i < count; ++i)
        if (fresh[i].block_size != current_blocks[i].block_size) {
            HuxMaskedDebugPrint(kImageMask, "Block size mismatch at block %d!\n", static_cast<int>(i));
            return kMergeFailed;
        }
    // The current contents: into buffers of their own; a caller's block
    // without one is given one, which stays with the caller.
    if (caller == nullptr ? !current.give_buffers() : !BlockList::GiveBuffers(caller, count))
        return kNotEnoughSpace;
    if (zantor_read_protected_blocks(hw, current_blocks, count, CurrentHardwareEepromData, ImageToWriteSize) !=
        ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kImageMask, "Error: Cannot read current EEPROM blocks content!\n");
        return kEepromReadFailure;
    }
    for (UINT16 i = 0; i < count; ++i)
        fresh[i].buffer = current_blocks[i].buffer;
    if (zantor_write_protected_blocks(hw, fresh.data(), count, ImageToWrite, ImageToWriteSize) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kImageMask, "Error: Cannot write current EEPROM blocks content!\n");
        return kEepromReadFailure;
    }
    (void)ownership.release();
    if (!WriteToEeprom)
        return HUX_SUCCESS;
    return HuxWriteSharedEepromImage(Handle, ImageToWrite, ImageToWriteSize, FALSE, TRUE, CurrentHardwareEepromData);
}

HUX_STATUS _HuxZantorPreserveFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize) {
    UINT32 count = 0;
    HUX_STATUS status = _HuxZantorReadNvmConfig(Handle, nullptr, &count);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "No preservation of Feature Configuration on device.\n");
        return status;
    }
    std::vector<HUX_ZANTOR_FCID> device(count);
    status = _HuxZantorReadNvmConfig(Handle, device.data(), &count);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "Error: Cannot read HULVANE Feature Configuration from device.\n");
        return status;
    }
    UINT32 image_count = 0;
    status = _HuxZantorReadNvmConfigFromBuffer(Handle, Image, ImageSize, nullptr, &image_count);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "No preservation of Feature Configuration in image.\n");
        return status;
    }
    std::vector<HUX_ZANTOR_FCID> image(image_count);
    status = _HuxZantorReadNvmConfigFromBuffer(Handle, Image, ImageSize, image.data(), &image_count);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "Error: Cannot read HULVANE Feature Configuration from image.\n");
        return status;
    }
    for (const HUX_ZANTOR_FCID& feature : device)
        for (HUX_ZANTOR_FCID& target : image)
            if (target.FeatureMajor == feature.FeatureMajor && target.FeatureMinor == feature.FeatureMinor) {
                target.ConfigurationMajor = feature.ConfigurationMajor;
                target.ConfigurationMinor = feature.ConfigurationMinor;
                break;
            }
    status = _HuxZantorWriteNvmConfigToBuffer(Handle, Image, ImageSize, image.data(), image_count);
    if (status != 0)
        HuxMaskedDebugPrint(kImageMask, "Error: Feature Configuration preservation failed.\n");
    return status;
}

// The MFP section's positions come from the image's and the adapter's
// pointer words (word 0x48) and the relative offsets behind them: each is
// computed wide and checked against the image, or the adapter's shadow RAM,
// before a word is read or written there. An empty pointer (0xFFFF) or one
// near the end points past them; summed in 16 bits it would wrap onto the
// image's first words (0xFFFF + 4 is word 3).
HUX_STATUS _HuxZantorPreserveMfpConfig(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize) {
    if (_HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE) {
        HuxMaskedDebugPrint(kImageMask, "Error: MFP configuration preservation not supported in Flash Blank mode.\n");
        return kFeatureNotEnabled;
    }
    HuxMaskedDebugPrint(kImageMask, "Preserving PF Allocation and OEM Technology fields.\n");
    UINT32 device_size = 0;
    if (HuxGetEepromSize(Handle, &device_size) != 0)
        device_size = 0;
    auto device_word = [&](uint64_t index) -> UINT16 {
        UINT16 value = 0xFFFF;
        if (_HuxIndexInside(index, device_size))
            (void)HuxReadEeprom16(Handle, static_cast<UINT32>(index), &value);
        return value;
    };
    if (!_HuxIndexInside(kSrPfAddresses, ImageSize) || !_HuxIndexInside(kSrPfAddresses, device_size))
        return HUX_SUCCESS;
    const uint64_t a = Image[kSrPfAddresses];
    const uint64_t d = device_word(kSrPfAddresses);
    if (_HuxIndexInside(a + 4, ImageSize) && _HuxIndexInside(d + 4, device_size))
        Image[a + 4] = device_word(d + 4);
    if (!_HuxIndexInside(a + 5, ImageSize) || !_HuxIndexInside(d + 5, device_size))
        return HUX_SUCCESS;
    const uint64_t image_block = a + 5 + Image[a + 5];
    const uint64_t device_block = d + 5 + device_word(d + 5);
    if (!_HuxIndexInside(image_block, ImageSize) || !_HuxIndexInside(device_block, device_size))
        return HUX_SUCCESS;
    const UINT16 length = Image[image_block];
    if (length != device_word(device_block)) {
        HuxMaskedDebugPrint(kImageMask, "Error: Can not preserve PF allocations, size mismatch.\n");
        return HUX_SUCCESS;
    }
    if (length == 0 || !_HuxRangeInside(image_block + 1, length, ImageSize) ||
        !_HuxRangeInside(device_block + 1, length, device_size))
        return HUX_SUCCESS;
    (void)HuxReadEepromBuffer16(Handle, static_cast<UINT32>(device_block + 1), length, Image + image_block + 1);
    return HUX_SUCCESS;
}
