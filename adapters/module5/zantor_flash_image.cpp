// A whole NVM image (a byte copy of a flash) installed on a running
// 40-gigabit adapter module by module through the firmware: checked against
// the running NVM (free-area sizes, the signed modules' headers), an EMP
// transition image first where the image brings adaptive NVM, the shadow
// RAM written as the EEPROM image with the board's configuration carried
// over, every other module replaced, and the firmware's OEM post-update
// step last; and an image compared with the flash module by module.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/devicegen_i.h"
#include "module5.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

// Installs a complete NVM image on an adapter, or compares one with the flash.
// _HuxZantorWriteSharedFlashImageEx drives the update: a flat image goes to
// _HuxZantorWriteFlatFlashImage, while for the rest it validates, pre-updates the EMP image where
// that applies, writes the supported modules in ascending order and runs the OEM step. Modules are
// handed on as pointers into the caller's buffer, not as copies. A failure returns at once and
// leaves the modules already written as they are. _HuxZantorVerifyNvm cuts nothing over: it
// compares module by module and stops at the first difference.
constexpr UINT32 kImageMask = 0x80000;
constexpr UINT32 kUpdateControl = 0xB8180;
// Inclusive upper end of the module walk, so a module numbered above it is neither updated,
// validated nor verified by the loops here.
constexpr UINT32 kLastListedModule = 21;
constexpr UINT32 kEmpVersionAt = 0x3C8;
// Distance from a signed module's end back to its header. The fields in kHeaderFields must end
// within it; the furthest one ends at 646.
constexpr UINT32 kHeaderFromEnd = 660;
// Byte offsets in the transition image, 644 and 60, matching the device id and module id entries
// of kHeaderFields.
constexpr UINT32 kTransitionDeviceAt = 0x284, kTransitionModuleIdAt = 0x3C;
constexpr UINT16 kTransitionDeviceId = 0x154B;
// Compared with "greater than", so map version 0x2024 is the first that can count as adaptive.
constexpr UINT16 kAdaptiveMapVersion = 0x2023;

// Image-update flags.
constexpr UINT32 kWriteImageMacAddresses = 0x2, kSkipOptionRom = 0x4, kSkipFeatureConfig = 0x8, kSkipValidation = 0x20,
                 kSkipMfpConfig = 0x80000000u;
// Validation flags.
constexpr UINT32 kCheckSecurityRevision = 0x1, kCheckFreeAreaSizes = 0x2, kCheckModuleId = 0x4, kCheckModuleSize = 0x8,
                 kCheckDeviceId = 0x10, kCheckKeyBlock = 0x20, kCheckAll = 0x3F;

void Report(HUX_WRITE_FLASH_CALLBACK DisplayPercent, UINT32 Percent) {
    if (DisplayPercent != nullptr)
        DisplayPercent(Percent);
}

// Built byte by byte, so the source needs no alignment and the host's byte order does not matter.
UINT32 Le32(const UINT8* Bytes) {
    return static_cast<UINT32>(Bytes[0]) | static_cast<UINT32>(Bytes[1]) << 8 | static_cast<UINT32>(Bytes[2]) << 16 |
           static_cast<UINT32>(Bytes[3]) << 24;
}

// Register 0xB8180 written with 31 for the length of an image update and
// restored on every exit.
class UpdateControl {
  public:
    explicit UpdateControl(HUX_ADAPTER_HANDLE Handle) : handle_(Handle) {
        (void)HuxReadMacRegister32(Handle, kUpdateControl, &saved_);
        (void)HuxWriteMacRegister32(Handle, kUpdateControl, 31);
    }
    ~UpdateControl() { (void)HuxWriteMacRegister32(handle_, kUpdateControl, saved_); }
    // A copy would write the saved value back when it died, ending the update setting early while
    // the original still relied on it.
    UpdateControl(const UpdateControl&) = delete;
    UpdateControl& operator=(const UpdateControl&) = delete;

  private:
    HUX_ADAPTER_HANDLE handle_;
    UINT32 saved_ = 0;
};

// The supported members 0 to 21 in ascending order (the first from `From`).
std::vector<HUX_FLASH_MODULES> SupportedModules(HUX_ADAPTER_HANDLE Handle, UINT32 From) {
    // The order matters to the callers: modules are updated and verified in the order of this
    // list, and progress is worked out from its length.
    std::vector<HUX_FLASH_MODULES> modules;
    for (UINT32 m = From; m <= kLastListedModule; ++m)
        if (HuxIsFlashModuleSupported(Handle, static_cast<HUX_FLASH_MODULES>(m)))
            modules.push_back(static_cast<HUX_FLASH_MODULES>(m));
    return modules;
}

// The cut is a pointer into Image rather than a new buffer: it must not be freed, and it lasts as
// long as Image does.
HUX_STATUS CutModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Image, UINT32 ImageSize, UINT8** Cut,
                     UINT32* CutSize) {
    return HuxGetModuleFromComboImage(Handle, Module, Image, ImageSize, Cut, CutSize);
}

// The shadow RAM's words of a module cut out of an image (little-endian).
std::vector<UINT16> Words(const UINT8* Bytes, UINT32 Size) {
    // An odd last byte is dropped: 5 bytes give 2 words.
    std::vector<UINT16> words(Size / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<UINT16>(Bytes[2 * i] | Bytes[2 * i + 1] << 8);
    return words;
}

// One header field of a signed module: the image's bytes against the
// device's.
struct HeaderField {
    UINT32 flag;
    // Counted from the start of the header, which lies at a different place in the EMP image than
    // in the other signed modules.
    UINT32 at;
    // Must not exceed 260, the size of the buffer that receives the device's bytes during
    // validation.
    UINT32 bytes;
    // Both message formats take the status first and the module number second, so a new entry has
    // to keep that order.
    const char* unreadable;
    const char* mismatch;
};
// The fields are checked in this order and the first mismatch ends the validation. All are
// compared for equality except the security revision, which is compared as a number.
constexpr HeaderField kHeaderFields[] = {
    {kCheckModuleId, 60, 4, "ERROR 0x%X: Could not read LAD ModuleID for module %d\n",
     "ERROR 0x%X: LAD ModuleID for module %d do not match\n"},
    {kCheckModuleSize, 24, 4, "ERROR 0x%X: Could not read Module Size for module %d\n",
     "ERROR 0x%X: Module Size for module %d do not match\n"},
    {kCheckSecurityRevision, 40, 4, "ERROR 0x%X: Could not read module %d Security Revision\n",
     "ERROR 0x%X: Module %d has Security Revision lower than one in running NVM\n"},
    {kCheckDeviceId, 644, 2, "ERROR 0x%X: Could not read DeviceID for module %d\n",
     "ERROR 0x%X: Device ID for module %d do not match\n"},
    {kCheckKeyBlock, 128, 260, "ERROR 0x%X: Could not read module %d RSA Private Key\n",
     "ERROR 0x%X: RSA Private Key for module %d do not match\n"},
};

// The shadow RAM written as the EEPROM image with the board's MFP fields
// and feature configuration carried into it.
HUX_STATUS WriteShadowRam(HUX_ADAPTER_HANDLE Handle, const UINT8* Module, UINT32 ModuleSize, UINT32 Flags,
                          HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    Report(DisplayPercent, 5);
    // The board's settings are merged into this word copy, so the caller's image stays unchanged.
    std::vector<UINT16> image = Words(Module, ModuleSize);
    const auto words = static_cast<UINT32>(image.size());
    std::vector<UINT16> current(words);
    HUX_STATUS status = HUX_SUCCESS;
    // Runs unless its skip flag is set, and here a failure of any kind stops the write before the
    // EEPROM is touched.
    if ((Flags & kSkipMfpConfig) == 0) {
        status = _HuxZantorPreserveMfpConfig(Handle, image.data(), words);
        if (status != 0) {
            HuxMaskedDebugPrint(kImageMask, "ERROR: Can not update image to write");
            return status;
        }
    }
    if ((Flags & kSkipFeatureConfig) == 0) {
        status = _HuxZantorPreserveFeatureConfig(Handle, image.data(), words);
        // kFeatureNotEnabled means there is no feature configuration to carry over, so the write
        // goes on with the image's own.
        if (status != 0 && status != kFeatureNotEnabled) {
            HuxMaskedDebugPrint(kImageMask, "ERROR: Can not update image to write (preserve Feature Configuration)");
            return status;
        }
    }
    // The running contents are read at the same length as the image, since the EEPROM writer gets
    // both buffers with one word count.
    status = HuxReadEepromBuffer16(Handle, 0, words, current.data());
    if (status != 0)
        return status;
    return HuxWriteEepromImage(Handle, image.data(), words, (Flags & kWriteImageMacAddresses) != 0 ? TRUE : FALSE,
                               current.data());
}

} // namespace

// Updates two modules, the option ROM and then the NVM module. If the second fails, the option ROM
// has already been replaced.
HUX_STATUS _HuxZantorWriteFlatFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                         HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorWriteFlatFlashImage");
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    const HUX_FLASH_MODULES modules[] = {HUX_FLASH_MODULE_OPTION_ROM, HUX_FLASH_MODULE_NVM};
    for (UINT32 k = 0; k < 2; ++k) {
        const HUX_FLASH_MODULES module = modules[k];
        HuxMaskedDebugPrint(kImageMask, "Updating module 0x%X.\n", static_cast<UINT32>(module));
        // A skipped option ROM is not even cut from the image, so an image without one passes when
        // kSkipOptionRom is set. Progress still moves to 50.
        if (module != HUX_FLASH_MODULE_OPTION_ROM || (Flags & kSkipOptionRom) == 0) {
            UINT8* cut = nullptr;
            UINT32 size = 0;
            HUX_STATUS status = CutModule(Handle, module, Image, ImageSize, &cut, &size);
            if (status != 0) {
                HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get module %d from image\n", status,
                                    static_cast<int>(module));
                return status;
            }
            status = HuxUpdateFlashModule(Handle, module, cut, size);
            if (status != 0) {
                HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Failed updating module %d\n", status,
                                    static_cast<int>(module));
                return status;
            }
        }
        Report(DisplayPercent, 50 * (k + 1));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorWriteSharedFlashImageEx");
    // Declared before the hold, so it is destroyed after it: register 0xB8180 is restored once the
    // hold has ended, and also when the hold could not be had.
    UpdateControl control(Handle);
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    BOOLEAN device_flat = FALSE, image_flat = FALSE;
    // A null image of size 0 asks about the adapter's own NVM; the second call asks the same about
    // the image.
    HUX_STATUS status = _HuxZantorIsFlatNvmImage(Handle, &device_flat, nullptr, 0);
    if (status == 0)
        status = _HuxZantorIsFlatNvmImage(Handle, &image_flat, Image, ImageSize);
    if (status != 0)
        return status;
    if (device_flat && image_flat) {
        status = _HuxZantorWriteFlatFlashImage(Handle, Image, ImageSize, Flags, DisplayPercent);
        HuxMaskedDebugPrint(kImageMask, "Flat NVM Image Update completed (0x%X).\n", status);
        return status;
    }
    // One flat and one non-flat layout cannot be matched module by module, so the mix is refused
    // before a module is written.
    if (device_flat != image_flat) {
        HuxMaskedDebugPrint(kImageMask, "ERROR: Incompatible NVM images (one of the images is non-Flat NVM Image).\n");
        return HUX_INVALID_PARAMETER;
    }
    // Validation comes ahead of the first module write, so a rejected image leaves the flash
    // modules as they were. kSkipValidation drops the whole set of checks.
    if ((Flags & kSkipValidation) == 0) {
        status = HuxValidateImageForUpdate(Handle, kCheckAll, Image, ImageSize);
        if (status != 0)
            return status;
    }
    // Has to come before the module loop, which replaces the EMP image and the free area in their
    // normal turn. It also succeeds when no transition is needed.
    status = _HuxZantorPreUpdateEmpImage(Handle, Image, ImageSize);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot pre-update EMP Image to enable support for Adaptive NVM.\n",
                            status);
        return status;
    }
    const std::vector<HUX_FLASH_MODULES> modules = SupportedModules(Handle, 0);
    for (size_t k = 0; k < modules.size(); ++k) {
        const HUX_FLASH_MODULES module = modules[k];
        HuxMaskedDebugPrint(kImageMask, "Updating module 0x%X.\n", static_cast<UINT32>(module));
        UINT8* cut = nullptr;
        UINT32 size = 0;
        status = CutModule(Handle, module, Image, ImageSize, &cut, &size);
        // An image without the metadata module is accepted, and the status is cleared so that the
        // common check below does not end the update. For other modules a failed cut is fatal.
        if (status != 0 && module == HUX_FLASH_MODULE_CONFIG_METADATA) {
            HuxMaskedDebugPrint(kImageMask, "WARNING: None-HULVANE image skipping Metadata module update.\n");
            status = HUX_SUCCESS;
        } else if (status != 0) {
            HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get module %d from image\n", status,
                                static_cast<int>(module));
            return status;
        } else if (module == HUX_FLASH_MODULE_SHADOW_RAM) {
            status = WriteShadowRam(Handle, cut, size, Flags, DisplayPercent);
        } else if (module != HUX_FLASH_MODULE_OPTION_ROM || (Flags & kSkipOptionRom) == 0) {
            status = HuxUpdateFlashModule(Handle, module, cut, size);
        }
        // Shared by the shadow RAM and module branches. With the option ROM skipped, the status is
        // still the successful one from the cut.
        if (status != 0) {
            HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Failed updating module %d\n", status,
                                static_cast<int>(module));
            return status;
        }
        // With 5 modules the third reports 60. An empty list does not enter the loop, so there is
        // no division by zero.
        Report(DisplayPercent, static_cast<UINT32>(100 * (k + 1) / modules.size()));
    }
    // Runs after the last module is in place and is left out on the chipset MAC. An adapter
    // without such a step answers kNotImplemented, which counts as success; other failures are
    // returned although the modules are already written.
    if (Handle->HuxMacType != HUX_ZANTOR_MAC_TYPE_CHIPSET) {
        status = HuxRunOemPostUpdate(Handle);
        if (status != 0) {
            HuxMaskedDebugPrint(kImageMask, "ERROR: Can't run OEM post update flow\n");
            if (status != kNotImplemented)
                return status;
            HuxMaskedDebugPrint(kImageMask, "OEM post update is not implemented.\n");
            status = HUX_SUCCESS;
        }
    }
    return status;
}

// Compares the image with the running NVM and writes nothing to the flash. SecurityCheckFlags
// picks the checks; with kCheckAll, the free-area sizes come first, then the header fields of the
// signed modules.
HUX_STATUS _HuxZantorValidateImageForUpdate(HUX_ADAPTER_HANDLE Handle, UINT32 SecurityCheckFlags, UINT8* Image,
                                            UINT32 ImageSize) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorValidateImageForUpdate");
    UINT8* cut = nullptr;
    UINT32 size = 0;
    HUX_STATUS status = HUX_SUCCESS;
    if ((SecurityCheckFlags & kCheckFreeAreaSizes) != 0) {
        status = CutModule(Handle, HUX_FLASH_MODULE_SHADOW_RAM, Image, ImageSize, &cut, &size);
        if (status != 0) {
            HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get module %d from image\n", status, 0);
            return status;
        }
        // The word after an area's pointer holds its size, and it must be equal on both sides. A
        // smaller area in the image is refused as well as a larger one.
        for (HUX_FLASH_MODULES area : {HUX_FLASH_MODULE_FREE_AREA_1, HUX_FLASH_MODULE_FREE_AREA_2}) {
            UINT8 pointer = 0;
            status = HuxGetFlashModulePointerOffset(Handle, area, &pointer);
            if (status != 0) {
                HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get FPA module %d pointer offset\n", status,
                                    static_cast<int>(area));
                return status;
            }
            UINT16 device = 0;
            status = HuxReadEeprom16(Handle, pointer + 1u, &device);
            if (status != 0) {
                HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get FPA module %d size\n", status,
                                    static_cast<int>(area));
                return status;
            }
            // The pointer offset counts words and the image is indexed in bytes: pointer word 0x40
            // has its size in word 0x41, at bytes 0x82 and 0x83. When these lie past the image's
            // end the value becomes 0xFFFF.
            const UINT32 at = 2u * (pointer + 1u);
            const UINT16 image = at + 1 < ImageSize ? static_cast<UINT16>(Image[at] | Image[at + 1] << 8) : 0xFFFF;
            if (image != device) {
                HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: FPA Module %d size mismatch\n", kFlashImageBad,
                                    static_cast<int>(area));
                return kFlashImageBad;
            }
        }
    }
    // The capabilities matter to the security revision check alone, so they are fetched when that
    // check first runs and then kept for the remaining modules.
    bool capabilities_read = false;
    for (HUX_FLASH_MODULES module : SupportedModules(Handle, 0)) {
        if (!_HuxZantorIsFlashModuleSigned(Handle, module))
            continue;
        status = CutModule(Handle, module, Image, ImageSize, &cut, &size);
        if (status != 0) {
            HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get module %d from image\n", status,
                                static_cast<int>(module));
            return status;
        }
        // The EMP image's header leads it; every other signed module's
        // ends it.
        if (size < kHeaderFromEnd)
            return kFlashImageBad;
        // A module of 0x20000 bytes has its header at 131072 - 660 = 130412. The image's module
        // size sets this offset for both the image and the device read.
        const UINT32 header = module == HUX_FLASH_MODULE_EMP_IMAGE ? 0 : size - kHeaderFromEnd;
        for (const HeaderField& field : kHeaderFields) {
            if ((SecurityCheckFlags & field.flag) == 0)
                continue;
            if (field.flag == kCheckSecurityRevision && !capabilities_read) {
                status = _HuxZantorDiscoverCapabilities(Handle, TRUE);
                if (status != 0)
                    return status;
                capabilities_read = true;
            }
            UINT8 device[260] = {};
            status = HuxReadFlashModule(Handle, module, header + field.at, device, field.bytes);
            if (status != 0) {
                HuxMaskedDebugPrint(kImageMask, field.unreadable, status, static_cast<int>(module));
                return status;
            }
            const UINT8* image = cut + header + field.at;
            bool mismatch = std::memcmp(device, image, field.bytes) != 0;
            // The revision is a little-endian number, so a byte comparison cannot order it. An
            // equal or higher one passes: running 5 accepts 5 and 6 and refuses 4.
            if (field.flag == kCheckSecurityRevision) {
                const UINT32 running = Le32(device), offered = Le32(image);
                mismatch = offered < running;
                // Firmware that reports the revision check as disabled lets a lower revision
                // through; the two values are logged.
                if (mismatch && _HuxZantorHw(Handle)->dev_caps.sec_rev_disabled) {
                    HuxMaskedDebugPrint(kImageMask, "NvmImageFieleValue<NvmValue\n, %d, %d", offered, running);
                    mismatch = false;
                }
                HuxMaskedDebugPrint(kImageMask, _HuxZantorHw(Handle)->dev_caps.sec_rev_disabled
                                                    ? "FW disables sec_rev check\n"
                                                    : "FW enables sec_rev check\n");
            }
            if (mismatch) {
                HuxMaskedDebugPrint(kImageMask, field.mismatch, kFlashImageBad, static_cast<int>(module));
                return kFlashImageBad;
            }
        }
    }
    return HUX_SUCCESS;
}

// The transition image is the free area's first EMP-image-size bytes: the
// module update takes no more than the module holds.
HUX_STATUS _HuxZantorPreUpdateEmpImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize) {
    // Receives the free area that belongs to the EMP image; the starting value is just a
    // placeholder for the lookup.
    HUX_FLASH_MODULES area = HUX_FLASH_MODULE_EMP_IMAGE;
    HUX_STATUS status = _HuxZantorGetFlashModuleFpa(Handle, HUX_FLASH_MODULE_EMP_IMAGE, &area);
    UINT8* cut = nullptr;
    UINT32 size = 0;
    if (status == 0)
        status = CutModule(Handle, area, Image, ImageSize, &cut, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get ShadowRAM module from image\n", status);
        return status;
    }
    // The version field ends at 0x3C8 + 4 = 972 bytes, the furthest byte read from the cut, so
    // this one size test also covers the id fields at 0x284 and 0x3C.
    if (size < kEmpVersionAt + 4 ||
        static_cast<UINT16>(cut[kTransitionDeviceAt] | cut[kTransitionDeviceAt + 1] << 8) != kTransitionDeviceId) {
        HuxMaskedDebugPrint(kImageMask, "Double Update not applicable - DID not equal to 0x154B\n");
        return HUX_SUCCESS;
    }
    // The top two bits are masked off before the comparison, so 0x80000001 counts as module id 1
    // too.
    if ((Le32(cut + kTransitionModuleIdAt) & 0x3FFFFFFFu) != 1) {
        HuxMaskedDebugPrint(kImageMask, "Double Update not applicable - LAN Module ID not equal to 0x1\n");
        return HUX_SUCCESS;
    }
    UINT8 running[4] = {};
    status = HuxReadFlashModule(Handle, HUX_FLASH_MODULE_EMP_IMAGE, kEmpVersionAt, running, 4);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Could not read FW Version for module EMP Image\n", status);
        return status;
    }
    // The four version bytes must be identical. A different version, newer or older, skips the
    // pre-update with a warning.
    if (std::memcmp(running, cut + kEmpVersionAt, 4) != 0) {
        HuxMaskedDebugPrint(kImageMask, "WARNING: transition FW version do not match running FW version.\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(kImageMask,
                        "Upgrading from NVM Image without Adaptive NVM support to one with this support enabled.\n");
    // Each step runs if the one before it succeeded, so a failure to learn the size or cut the
    // area reaches the common message without an update being started.
    UINT32 emp = 0;
    status = HuxGetFlashModuleSize(Handle, HUX_FLASH_MODULE_EMP_IMAGE, &emp);
    if (status == 0)
        status = CutModule(Handle, area, Image, ImageSize, &cut, &size);
    if (status == 0)
        status = HuxUpdateFlashModule(Handle, HUX_FLASH_MODULE_EMP_IMAGE, cut, std::min(size, emp));
    if (status != 0)
        HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot pre-update (VAM418) EMP Image.\n", status);
    return status;
}

// Answers separately for the image and the flash. Adaptive NVM counts as enabled when the map
// version is above 0x2023 and words 77, 73 and 78 are all filled in. Both outputs are set to FALSE
// first, so on a later failure the flash answer stays FALSE.
HUX_STATUS _HuxZantorIsAdaptiveNvmEnabled(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                          BOOLEAN* EnabledInImage, BOOLEAN* EnabledInFlash) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorIsAdaptiveNvmEnabled");
    if (EnabledInImage == nullptr || EnabledInFlash == nullptr)
        return HUX_INVALID_PARAMETER;
    *EnabledInImage = FALSE;
    *EnabledInFlash = FALSE;
    UINT8* cut = nullptr;
    UINT32 size = 0;
    HUX_STATUS status = CutModule(Handle, HUX_FLASH_MODULE_SHADOW_RAM, Image, ImageSize, &cut, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Cannot get ShadowRAM module from image\n", status);
        return status;
    }
    // The top bit is ignored, so 0xFFFF and 0x7FFF both count as empty. Zero passes as filled in.
    auto valid = [](UINT16 word) { return (word & 0x7FFFu) != 0x7FFFu; };
    // The module size may reach past the buffer, so it is cut to the bytes that remain. A module
    // at 0x1000 of a 0x5000-byte image with size 0x10000 leaves 0x4000 bytes, or 0x2000 words.
    const UINT32 available = std::min<UINT64>(size, static_cast<UINT64>(Image + ImageSize - cut)) / 2;
    const std::vector<UINT16> words = Words(cut, available * 2);
    // Words beyond the available data read as 0xFFFF, which the pointer test treats as empty.
    auto image_word = [&](UINT32 index) -> UINT16 { return index < words.size() ? words[index] : 0xFFFF; };
    if (image_word(kSrMapVersion) > kAdaptiveMapVersion)
        *EnabledInImage = valid(image_word(77)) && valid(image_word(73)) && valid(image_word(78)) ? TRUE : FALSE;
    UINT16 map = 0;
    status = _HuxZantorGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "ERROR 0x%X: Failed to get NVM map version\n", status);
        return status;
    }
    // On an older map the three words are not read and the flash answer stays FALSE.
    if (map > kAdaptiveMapVersion) {
        UINT16 w77 = 0, w73 = 0, w78 = 0;
        status = HuxReadEeprom16(Handle, 77, &w77);
        if (status == 0)
            status = HuxReadEeprom16(Handle, 73, &w73);
        if (status == 0)
            status = HuxReadEeprom16(Handle, 78, &w78);
        if (status != 0)
            return status;
        *EnabledInFlash = valid(w77) && valid(w73) && valid(w78) ? TRUE : FALSE;
    }
    return HUX_SUCCESS;
}

// Compares the buffer with the flash and stops at the first module that differs. FailModule is
// written when a module comparison fails, not when an earlier step does, so it tells nothing
// unless the status comes from there.
HUX_STATUS _HuxZantorVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize,
                               HUX_FLASH_MODULES* FailModule, UINT32* FailOffset,
                               HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    static constexpr const char* kName = "_HuxZantorVerifyNvm";
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0) {
        HuxMaskedDebugPrint(kImageMask, "%s: Error: Unable to acquire admin queue \n", kName);
        return hold.status();
    }
    UINT16 map = 0;
    HUX_STATUS status = _HuxZantorGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kImageMask, "ERROR: Failed to get NVM map version\n");
        return status;
    }
    // Decides whether the manageability and EMP settings modules are compared. Map version 0x2011
    // includes them and 0x2010 does not, with 0x1016 as the one older version that does.
    const bool management = map > 0x2010 || map == 0x1016;
    std::vector<HUX_FLASH_MODULES> modules;
    // Starts at member 1, so member 0 takes no part in the comparison, unlike in the update loop.
    for (HUX_FLASH_MODULES module : SupportedModules(Handle, 1))
        if (management || (module != HUX_FLASH_MODULE_MANAGEABILITY && module != HUX_FLASH_MODULE_EMP_SETTINGS))
            modules.push_back(module);
    UINT32 offset = 0;
    // The module comparison gets a usable address even when the caller passes no FailOffset.
    UINT32* fail_offset = FailOffset != nullptr ? FailOffset : &offset;
    for (size_t k = 0; k < modules.size(); ++k) {
        const HUX_FLASH_MODULES module = modules[k];
        // The metadata module is compared when both sides have adaptive NVM. With neither it is
        // passed over, and with just one the image is refused, since there is nothing on the other
        // side to compare.
        if (module == HUX_FLASH_MODULE_CONFIG_METADATA) {
            BOOLEAN in_image = FALSE, in_flash = FALSE;
            status = _HuxZantorIsAdaptiveNvmEnabled(Handle, Buffer, BufferSize, &in_image, &in_flash);
            if (status != 0)
                return status;
            if (!in_image && !in_flash)
                continue;
            if (in_image != in_flash) {
                HuxMaskedDebugPrint(kImageMask,
                                    "%s: Error 0x%X - Adaptive NVM is not supported in both Image and Flash\n", kName,
                                    kFlashImageBad);
                return kFlashImageBad;
            }
        }
        status = _HuxGenericVerifyNvmModule(Handle, Buffer, BufferSize, module, fail_offset, nullptr);
        if (status != 0) {
            if (FailModule != nullptr)
                *FailModule = module;
            HuxMaskedDebugPrint(kImageMask, "%s: Error 0x%X - module %d verification failed\n", kName, status,
                                static_cast<int>(module));
            return status;
        }
        // The share is taken of the filtered list, so modules left out above do not hold the
        // figure back.
        Report(DisplayPercent, static_cast<UINT32>(100 * (k + 1) / modules.size()));
    }
    return HUX_SUCCESS;
}
