// The NVM's configurable items as firmware reads and writes them (immediate
// fields by field id, features by feature id) through the admin queue, and
// the feature-configuration section of an NVM image: the feature list read
// from it and written back into it in place; the same items through the
// kernel base driver, and whether the adapter has the alternate-NVM items.
#include "module5.h"
#include "zantor_i.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

// Word address of the pointer to the feature-configuration section, the same in the flash and in
// an image held in memory.
constexpr UINT32 kFeaturePointerWord = 0x49;
// Answer of the two image routines when the pointer or the feature list leads past the end of the
// image.
constexpr HUX_STATUS kImageBad = 0xC86A2010u;

// Read flags: all features 1, all immediate fields 3, one field 2, one
// feature 0.
UINT8 ReadFlags(UINT32 Id, BOOLEAN Field) {
    // Id 0 stands for everything of its kind, so it cannot be used to ask for one single item.
    if (Id == 0)
        return Field ? 3 : 1;
    return Field ? 2 : 0;
}

// The section's word offset from the pointer word; false when there is no
// section.
bool SectionOffset(UINT16 Pointer, UINT32* Offset) {
    // Bit 15 gives the unit of the lower 15 bits: clear means words, set means blocks of 2048
    // words. So 0x0123 is word 0x123 and 0x8003 is word 0x1800. Lower bits all ones mean no
    // section, which covers both 0x7FFF and 0xFFFF. The largest result is 0x3FFF000, so adding a
    // list length to it cannot overflow 32 bits.
    if ((Pointer & 0x7FFFu) == 0x7FFFu)
        return false;
    *Offset = (Pointer & 0x8000u) != 0 ? static_cast<UINT32>(Pointer & 0x7FFFu) << 11 : Pointer;
    return true;
}

} // namespace

// Common path of the immediate-field and feature reads. The tools queue hold is checked first, and
// if it failed its status is returned without sending a command. The hold lasts until the function
// returns, so it covers the command.
HUX_STATUS _HuxZantorReadNvmConfiguration(HUX_ADAPTER_HANDLE Handle, UINT32 Id, UINT8* Data, UINT16 Size, UINT16* Count,
                                          BOOLEAN Field) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    return zantor_aq_read_nvm_config(_HuxZantorHw(Handle), ReadFlags(Id, Field), Id, Data, Size, Count, nullptr) ==
                   ZANTOR_SUCCESS
               ? HUX_SUCCESS
               : kAqCommandFailed;
}

// Field becomes the command flag directly, 1 for immediate fields and 0 for features. Here Count
// is the caller's number of items in Data, while the read returns it through a pointer.
HUX_STATUS _HuxZantorWriteNvmConfiguration(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count,
                                           BOOLEAN Field) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    return zantor_aq_write_nvm_config(_HuxZantorHw(Handle), Field ? 1 : 0, Data, Size, Count, nullptr) == ZANTOR_SUCCESS
               ? HUX_SUCCESS
               : kAqCommandFailed;
}

// With FieldId 0 this reads all immediate fields, as the flags are derived from the id.
HUX_STATUS _HuxZantorReadNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT32 FieldId, UINT8* Data, UINT16 Size,
                                            UINT16* Count) {
    return _HuxZantorReadNvmConfiguration(Handle, FieldId, Data, Size, Count, TRUE);
}

HUX_STATUS _HuxZantorWriteNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count) {
    return _HuxZantorWriteNvmConfiguration(Handle, Data, Size, Count, TRUE);
}

HUX_STATUS _HuxZantorReadNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT32 FeatureId, UINT8* Data, UINT16 Size,
                                          UINT16* Count) {
    return _HuxZantorReadNvmConfiguration(Handle, FeatureId, Data, Size, Count, FALSE);
}

HUX_STATUS _HuxZantorWriteNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count) {
    return _HuxZantorWriteNvmConfiguration(Handle, Data, Size, Count, FALSE);
}

// Count carries the capacity in and the number of features in the NVM out. Called with Features
// null it only reports that number, so a caller can size its array and call again.
HUX_STATUS _HuxZantorReadNvmConfig(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_FCID* Features, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    // Taken before Count is zeroed, so early failures report no features and the capacity is still
    // known.
    const UINT32 capacity = *Count;
    *Count = 0;
    UINT16 pointer = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, kFeaturePointerWord, &pointer);
    if (status != 0)
        return status;
    UINT32 offset = 0;
    if (!SectionOffset(pointer, &offset))
        return kFeatureNotEnabled;
    UINT16 length = 0;
    status = HuxReadEeprom16(Handle, offset, &length);
    if (status != 0)
        return status;
    // The section starts with its length in words, not counting the length word, and each feature
    // takes two words: a length of 6 means 3 features.
    const UINT32 count = length / 2u;
    *Count = count;
    if (Features == nullptr || count == 0)
        return HUX_SUCCESS;
    // Count already holds the needed number here, so the caller can retry with a larger array.
    if (capacity < count)
        return kNotEnoughSpace;
    auto* words = static_cast<UINT16*>(HUX_ALLOC(static_cast<UINT32>(length) * sizeof(UINT16)));
    if (words == nullptr)
        return kNotEnoughSpace;
    // The list begins one word after the length. If this read fails, Features is left untouched
    // although Count is already set, so the status has to be checked first.
    status = HuxReadEepromBuffer16(Handle, offset + 1, length, words);
    if (status == 0)
        for (UINT32 i = 0; i < count; ++i) {
            // Each word packs the major number in the high byte and the minor in the low one:
            // 0x0102 is major 1, minor 2.
            Features[i].FeatureMajor = static_cast<UINT8>(words[2 * i] >> 8);
            Features[i].FeatureMinor = static_cast<UINT8>(words[2 * i]);
            Features[i].ConfigurationMajor = static_cast<UINT8>(words[2 * i + 1] >> 8);
            Features[i].ConfigurationMinor = static_cast<UINT8>(words[2 * i + 1]);
        }
    HUX_FREE(words);
    return status;
}

// Reads the same section as _HuxZantorReadNvmConfig, but from an image in memory, so every
// position is checked against ImageWords. The adapter handle is not used.
HUX_STATUS _HuxZantorReadNvmConfigFromBuffer(HUX_ADAPTER_HANDLE, const UINT16* Image, UINT32 ImageWords,
                                             HUX_ZANTOR_FCID* Features, UINT32* Count) {
    if (Image == nullptr || Count == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 capacity = *Count;
    *Count = 0;
    UINT32 offset = 0;
    // The size test has to stay first: it keeps the pointer word from being read out of an image
    // too short to contain it.
    if (ImageWords <= kFeaturePointerWord || !SectionOffset(Image[kFeaturePointerWord], &offset))
        return kFeatureNotEnabled;
    // At least one word has to follow the length word, even for an empty list.
    if (offset >= ImageWords || offset + 1 >= ImageWords)
        return kImageBad;
    const UINT32 count = Image[offset] / 2u;
    if (Features == nullptr) {
        *Count = count;
        return HUX_SUCCESS;
    }
    if (capacity < count) {
        *Count = count;
        return kNotEnoughSpace;
    }
    for (UINT32 i = 0; i < count; ++i) {
        const UINT32 at = offset + 1 + 2 * i;
        // Checks the second word of the pair, which covers the first as well. With the section at
        // 0x100, the third feature lies at 0x105 and 0x106, so the image needs at least 0x107
        // words. On failure Count holds the number of features already decoded.
        if (at + 1 >= ImageWords)
            return kImageBad;
        Features[i].FeatureMajor = static_cast<UINT8>(Image[at] >> 8);
        Features[i].FeatureMinor = static_cast<UINT8>(Image[at]);
        Features[i].ConfigurationMajor = static_cast<UINT8>(Image[at + 1] >> 8);
        Features[i].ConfigurationMinor = static_cast<UINT8>(Image[at + 1]);
        *Count = i + 1;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteNvmConfigToBuffer(HUX_ADAPTER_HANDLE, UINT16* Image, UINT32 ImageWords,
                                            const HUX_ZANTOR_FCID* Features, UINT32 Count) {
    // A null list is accepted with a Count of 0, which writes an empty list.
    if (Image == nullptr || (Features == nullptr && Count != 0))
        return HUX_INVALID_PARAMETER;
    UINT32 offset = 0;
    if (ImageWords <= kFeaturePointerWord || !SectionOffset(Image[kFeaturePointerWord], &offset))
        return kFeatureNotEnabled;
    if (offset >= ImageWords)
        return kImageBad;
    // The list is replaced in place, so it may shrink but not grow: a longer one would run over
    // whatever follows it in the image. The test also limits Count to 32767, so the doubling below
    // cannot overflow.
    if (Count > Image[offset] / 2u)
        return HUX_INVALID_PARAMETER;
    // Every word the write reaches lies inside the image before any is
    // written.
    if (offset + 2u * Count >= ImageWords)
        return kImageBad;
    // The length is stored in words, 6 for 3 features. After a shorter list the old entries beyond
    // it stay in the image, outside the new length.
    Image[offset] = static_cast<UINT16>(2 * Count);
    for (UINT32 i = 0; i < Count; ++i) {
        const UINT32 at = offset + 1 + 2 * i;
        // Inverse of the unpacking in the read routines: major 1 and minor 2 give 0x0102.
        Image[at] = static_cast<UINT16>(Features[i].FeatureMajor << 8 | Features[i].FeatureMinor);
        Image[at + 1] = static_cast<UINT16>(Features[i].ConfigurationMajor << 8 | Features[i].ConfigurationMinor);
    }
    return HUX_SUCCESS;
}

// ---- the same items through the kernel base driver ------------------------------------------------
// The commands reach firmware through the base driver; the flash ownership
// brackets them in place of the tools queue: read ownership for reads,
// write ownership for writes, given back after the command.

HUX_STATUS _HuxZantorBaseDriverReadNvmConfig(HUX_ADAPTER_HANDLE Handle, UINT32 Id, UINT8* Data, UINT16 Size,
                                             UINT16* Count, BOOLEAN Field) {
    // Without ownership no command is sent and the reason is returned. Once it is held, the
    // command's status is kept in a variable so that the release runs on success and failure
    // alike.
    const HUX_STATUS owned = _HuxZantorAcquireFlashOwnership(Handle, FALSE);
    if (owned != 0)
        return owned;
    const zantor_status_code chip =
        zantor_aq_read_nvm_config(_HuxZantorHw(Handle), ReadFlags(Id, Field), Id, Data, Size, Count, nullptr);
    (void)_HuxZantorReleaseFlashOwnership(Handle);
    return chip == ZANTOR_SUCCESS ? HUX_SUCCESS : kAqCommandFailed;
}

// Same bracket as the read, with TRUE asking for write ownership. A failed release does not change
// the answer, which depends on the command alone.
HUX_STATUS _HuxZantorBaseDriverWriteNvmConfig(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count,
                                              BOOLEAN Field) {
    const HUX_STATUS owned = _HuxZantorAcquireFlashOwnership(Handle, TRUE);
    if (owned != 0)
        return owned;
    const zantor_status_code chip =
        zantor_aq_write_nvm_config(_HuxZantorHw(Handle), Field ? 1 : 0, Data, Size, Count, nullptr);
    (void)_HuxZantorReleaseFlashOwnership(Handle);
    return chip == ZANTOR_SUCCESS ? HUX_SUCCESS : kAqCommandFailed;
}

HUX_STATUS _HuxZantorBaseDriverReadNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT32 FieldId, UINT8* Data,
                                                      UINT16 Size, UINT16* Count) {
    return _HuxZantorBaseDriverReadNvmConfig(Handle, FieldId, Data, Size, Count, TRUE);
}

HUX_STATUS _HuxZantorBaseDriverWriteNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size,
                                                       UINT16 Count) {
    return _HuxZantorBaseDriverWriteNvmConfig(Handle, Data, Size, Count, TRUE);
}

HUX_STATUS _HuxZantorBaseDriverReadNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT32 FeatureId, UINT8* Data,
                                                    UINT16 Size, UINT16* Count) {
    return _HuxZantorBaseDriverReadNvmConfig(Handle, FeatureId, Data, Size, Count, FALSE);
}

HUX_STATUS _HuxZantorBaseDriverWriteNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size,
                                                     UINT16 Count) {
    return _HuxZantorBaseDriverWriteNvmConfig(Handle, Data, Size, Count, FALSE);
}

// ---- the alternate-NVM items ------------------------------------------------------------------------
// Always on the chipset-integrated MAC, never on MAC types but the first;
// on the first, only devices 0x1583-0x1585 whose NVM points at the
// feature-configuration section (0x49), and at the sections of words 0x4D
// and 0x4E.
BOOLEAN _HuxZantorIsHulvaneSupported(HUX_ADAPTER_HANDLE Handle) {
    if (Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET)
        return TRUE;
    if (Handle->HuxMacType != HUX_ZANTOR_MAC_TYPE_FIRST)
        return FALSE;
    UINT16 features = 0, second = 0, third = 0;
    // All three words are read before the device is checked, so an unreadable one answers FALSE
    // for any device of this MAC type.
    if (HuxReadEeprom16(Handle, kFeaturePointerWord, &features) != 0 || HuxReadEeprom16(Handle, 0x4D, &second) != 0 ||
        HuxReadEeprom16(Handle, 0x4E, &third) != 0)
        return FALSE;
    const UINT16 device = Handle->VendorInfo.Device;
    if (device < 0x1583 || device > 0x1585)
        return FALSE;
    // These are the two values SectionOffset takes for no section: all ones, with or without bit
    // 15. A word of 0 counts as present.
    auto empty = [](UINT16 word) { return word == 0xFFFF || word == 0x7FFF; };
    if (empty(third) || empty(second) || empty(features))
        return FALSE;
    return TRUE;
}
