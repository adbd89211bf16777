// The operation tables of opened 40-gigabit adapters, slot by slot: every
// slot holds the routine its group gives for the adapter's flags, access
// mode, device and flash state (blank NVM, debug mode), and every other
// slot is empty. The slots of routines
// that come later (queues, transmit and receive, offloads, statistics,
// the virtual functions) are listed and must still be empty.
#include <cstddef>
#include <set>
#include <span>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/flash/huxflash_flsw.h"
#include "core/huxtxpool.h"
#include "module5_fixture.h"
#include "core/flash/huxphyflash.h"
#include "zantor_nvm_i.h"
#include "zantor_phy_i.h"

namespace module5_table_test {
namespace {

using module5_test::Module5MachineTest;

// Compares the function tables of an opened adapter, slot by slot, with a table built here from
// rows. Each row ties a slot to a routine and a group, and each case names the groups that its
// device, flags and flash state should bring in. ExpectTable lays the rows of those groups over an
// empty array in row order, so a later row wins, then compares the public and the private table
// with the result. Walk puts one board on the bus for each case, starts the driver once, and then
// opens, checks and releases the adapters one after another.
enum Group : unsigned {
    // The base layer: all cases list it, and several groups further down replace some of its
    // slots. With no other group, as in the "no flags" case, these rows are the whole expected
    // table.
    kAlways,      // A, E, I, K, N, P: every adapter
    // Replaces the two register accessors that kAlways gave and fills HuxFuncIsPciCsrSupported,
    // which is otherwise empty. Only the case with flags 0x60000002 lists it; the 0xF0000000 case
    // does not, since that value lacks the low bit 0x2.
    kConfigSpace, // B: registers through configuration space
    // Besides the queue routines, this group carries the NVM feature configuration, UDP tunnel and
    // alternate RAM rows, so all of those slots must be empty when an adapter is opened with flags
    // 0.
    kAdminQueue,  // C, M: init flags non-zero and the library's own driver
    // Also gates one row of the private table, _HuxFuncGetOriginalIpsomarIdOffset. A case that
    // lists this group must list exactly one of kNvmNormal and kNvmBlank as well, or two slots
    // would be expected empty.
    kNvmAccess,   // J: NVM access
    // Takes over the PHY flash ownership pair and the two LED slots from kAlways, and adds the PHY
    // flash routines and HuxFuncResetPhy. Its LED rows stand twice in kRows with the same routine,
    // so the second pair leaves the expectation as it was.
    kFlashPhy,    // F: an outside-vendor copper PHY with its own flash
    // Fills the same two slots as kNvmBlank: writing a MAC address by index and updating the
    // checksum. The two groups exclude each other; if a case listed both, these rows would win
    // because they come later in kRows.
    kNvmNormal,   // J-normal: NVM access, the NVM not blank
    kNvmBlank,    // J-blank: NVM access, a blank NVM
    // Holds reading, sizing, ownership and verification but no write or erase of the image.
    // Without kDirect or kDirectSpi a slot such as HuxFuncWriteFlash32 is therefore expected to be
    // empty, which is how the "tool flags" case checks that direct writing is not offered.
    kFlash,       // L: flash access
    // Ten rows: image erase and write, writes of 8, 16 and 32 bits, and the region routines. It
    // leaves HuxFuncGetFlashSize with the routine kFlash gave, unlike kDirectSpi.
    kDirect,      // L-direct: a blank NVM or debug mode, not the chipset MAC
    // Only four rows: flash size, image erase and the two image writers. The size row must follow
    // kFlash's row for the same slot to replace it. The narrow writes and region slots get nothing
    // from this group, so they are expected empty on a blank chipset MAC.
    kDirectSpi,   // L-direct: a blank NVM or debug mode on the chipset MAC
    // Listed by the blank cases too, because its slots survive from the earlier fill. Its row for
    // HuxFuncWriteSharedFlashImageEx comes after kDirect's, so in debug mode, where both groups
    // apply, the slot is expected to hold _HuxZantorWriteSharedFlashImageEx.
    kModules,     // L-modules: flash access, the NVM not blank (or not yet known blank)
    // One row that has to stay after the kModules rows. For the blank 0x1572 case the shared image
    // slot goes from _HuxZantorWriteFlashImageEx (kDirect) to _HuxZantorWriteSharedFlashImageEx
    // (kModules) and back to _HuxZantorWriteFlashImageEx here. The blank chipset MAC case omits
    // this group and keeps the kModules routine.
    kBlankShared, // a blank NVM's shared image slot, not the chipset MAC
    // Replaces the 16-bit PHY register accessors, the PHY address and the PHY firmware version
    // from kAlways, and adds the PHY EEPROM routines. Five of those EEPROM slots are also filled
    // by kKordane, so a case should list only one of the two groups.
    kI2cPhy,      // G: an outside-vendor PHY with an I2C EEPROM
    // Two slots that no other group fills. Both 0x37D0 and 0x37D3 list it, the second together
    // with kI2cPhy, so the sideband is checked with and without an I2C PHY.
    kSideband,    // H: the chipset-integrated MAC's sideband
    // Replaces the line loopback routine of kAlways and fills the PHY reset, firmware upload,
    // thermal, FEC and EEPROM slots. It has no row for HuxFuncErasePhyEeprom, so that slot must be
    // empty on the 25-gigabit PHY although the I2C PHY has it.
    kKordane,     // O: the 25-gigabit PHY
};

// One expectation. Its position in the array matters as much as its content, because ExpectTable
// simply overwrites: moving a row above another one for the same slot changes what is expected.
struct Row {
    // An index counted in pointers, not a byte offset, so it can index the expected array
    // directly. Public and private rows count from zero in their own tables, so the same number
    // means different slots in the two.
    size_t slot;
    // The routine's address with its signature dropped, so routines of different types fit in one
    // array. It is only compared for identity and never called through this pointer.
    const void* routine;
    Group group;
};

// Turns a member name into its slot index. With 8-byte pointers, byte offset 1104 gives 1104 / 8 =
// 138. This holds only while the members before it are all pointer-sized with no padding between
// them. Going by name means that a renamed or removed member breaks the build instead of silently
// checking the wrong slot.
#define SLOT(name) (offsetof(HUX_NDI_FUNCTION_TABLE, name) / sizeof(void*))
// The macro takes the routine itself and applies the address operator, so callers pass a bare
// function name. The routine must be declared in one of the included headers and must not be an
// overloaded name, or the cast cannot pick an address.
#define ROW(name, routine, group)                                                                                      \
    { SLOT(name), reinterpret_cast<const void*>(&routine), group }

// In the order of the fill: a later row for the same slot replaces an
// earlier one.
const Row kRows[] = {
    ROW(HuxFuncInitializeAdapterFunctions, _HuxZantorInitAdapterFunctions, kAlways),
    ROW(HuxFuncInitializeAdapter, _HuxZantorInitializeAdapter, kAlways),
    ROW(HuxFuncReleaseAdapter, _HuxZantorReleaseAdapter, kAlways),
    ROW(HuxFuncStartAdapter, _HuxZantorStartAdapter, kAlways),
    ROW(HuxFuncStopAdapter, _HuxZantorStopAdapter, kAlways),
    ROW(HuxFuncResetAdapter, _HuxZantorResetAdapter, kAlways),
    ROW(HuxFuncGetAdapterFamily, _HuxZantorGetAdapterFamily, kAlways),
    ROW(HuxFuncGetRegisterSetAddress, _HuxZantorGetRegisterSetAddress, kAlways),
    ROW(HuxFuncReadMacRegister32, _HuxZantorReadMacRegister32, kAlways),
    ROW(HuxFuncWriteMacRegister32, _HuxZantorWriteMacRegister32, kAlways),
    ROW(HuxFuncGetFirmwareStatus, _HuxZantorGetFirmwareStatus, kAlways),
    ROW(HuxFuncGetFirmwareVersion, _HuxZantorGetFirmwareVersion, kAlways),
    ROW(HuxFuncGetMsixMemorySize, _HuxZantorGetMsixMemorySize, kAlways),
    ROW(HuxFuncReadMsixMemory32, _HuxGenericReadMsixMemory32, kAlways),
    ROW(HuxFuncWriteMsixMemory32, _HuxGenericWriteMsixMemory32, kAlways),
    ROW(HuxFuncWriteFlashStatusRegister, _HuxSerialFlashWriteStatusRegister, kAlways),
    ROW(HuxFuncToggleAdapterLed, _HuxZantorToggleAdapterLed, kAlways),
    ROW(HuxFuncBlinkAdapterLeds, _HuxZantorBlinkAdapterLeds, kAlways),
    ROW(HuxFuncBlinkAdapterLed, _HuxZantorBlinkAdapterLeds, kAlways),
    ROW(HuxFuncGetLanPort, _HuxZantorGetLanPort, kAlways),
    ROW(HuxFuncValidateImageForUpdate, _HuxZantorValidateImageForUpdate, kAlways),
    ROW(HuxFuncGetQueueFromRDTable, _HuxZantorGetQueueFromRDTable, kAlways),
    ROW(HuxFuncReadMacRegister32, _HuxGenericReadMacRegister32Pci, kConfigSpace),
    ROW(HuxFuncWriteMacRegister32, _HuxGenericWriteMacRegister32Pci, kConfigSpace),
    ROW(HuxFuncIsPciCsrSupported, _HuxZantorIsPciCsrSupported, kConfigSpace),
    ROW(HuxFuncHuxInitializeAdminQ, _HuxZantorInitializeAdminQ, kAdminQueue),
    ROW(HuxFuncHuxShutdownAdminQ, _HuxZantorShutdownAdminQ, kAdminQueue),
    ROW(HuxFuncHuxSendAdminQCmd, _HuxZantorSendAdminQCmd, kAdminQueue),
    ROW(HuxFuncHuxClearSendAdminQ, _HuxZantorClearSendAdminQ, kAdminQueue),
    ROW(HuxFuncHuxReceiveAdminQCmd, _HuxZantorReceiveAdminQCmd, kAdminQueue),
    ROW(HuxFuncWriteNvmFeatureConfig, _HuxZantorWriteNvmFeatureConfig, kAdminQueue),
    ROW(HuxFuncReadNvmFeatureConfig, _HuxZantorReadNvmFeatureConfig, kAdminQueue),
    ROW(HuxFuncWriteNvmImmediateFields, _HuxZantorWriteNvmImmediateFields, kAdminQueue),
    ROW(HuxFuncReadNvmImmediateFields, _HuxZantorReadNvmImmediateFields, kAdminQueue),
    ROW(HuxFuncRunOemPostUpdate, _HuxZantorRunOemPostUpdate, kAdminQueue),
    ROW(HuxFuncAddUdpTunnel, _HuxZantorAddUdpTunnel, kAdminQueue),
    ROW(HuxFuncDelUdpTunnel, _HuxZantorDelUdpTunnel, kAdminQueue),
    ROW(HuxFuncReadPhyRegister16, _HuxZantorReadPhyRegister16, kAlways),
    ROW(HuxFuncWritePhyRegister16, _HuxZantorWritePhyRegister16, kAlways),
    ROW(HuxFuncReadPhyRegister16Ex, _HuxZantorReadPhyRegister16Ex, kAlways),
    ROW(HuxFuncWritePhyRegister16Ex, _HuxZantorWritePhyRegister16Ex, kAlways),
    ROW(HuxFuncGetPhyId, _HuxZantorGetPhyId, kAlways),
    ROW(HuxFuncGetPhyAddress, _HuxZantorGetPhyAddress, kAlways),
    ROW(HuxFuncSetPhyAddress, _HuxZantorSetPhyAddress, kAlways),
    ROW(HuxFuncGetPhyFirmwareVersion, _HuxAquantiaGetExternalPhyFirmwareVersion, kAlways),
    ROW(HuxFuncReadI2CByte, _HuxZantorReadI2CByte, kAlways),
    ROW(HuxFuncReadI2CEeprom8, _HuxZantorReadI2CEeprom8, kAlways),
    ROW(HuxFuncWriteI2CByte, _HuxZantorWriteI2CByte, kAlways),
    ROW(HuxFuncWriteI2CEeprom8, _HuxZantorWriteI2CEeprom8, kAlways),
    ROW(HuxFuncReadI2CByteByMdioPort, _HuxZantorReadI2CByteByMdioPort, kAlways),
    ROW(HuxFuncReadI2CCombined, _HuxZantorReadI2CCombined, kAlways),
    ROW(HuxFuncWriteI2CCombined, _HuxZantorWriteI2CCombined, kAlways),
    ROW(HuxFuncGetSfpType, _HuxZantorGetSfpType, kAlways),
    ROW(HuxFuncAcquirePhyFlashOwnership, _HuxZantorAcquirePhyFlashOwnership, kAlways),
    ROW(HuxFuncReleasePhyFlashOwnership, _HuxZantorReleasePhyFlashOwnership, kAlways),
    ROW(HuxFuncWritePhyFlash8, _HuxZantorWritePhyFlash8, kFlashPhy),
    ROW(HuxFuncWritePhyFlash16, _HuxWritePhyFlash16, kFlashPhy),
    ROW(HuxFuncWritePhyFlash32, _HuxWritePhyFlash32, kFlashPhy),
    ROW(HuxFuncWritePhyFlashImage, _HuxZantorWritePhyFlashImage, kFlashPhy),
    ROW(HuxFuncReadPhyFlash8, _HuxZantorReadPhyFlash8, kFlashPhy),
    ROW(HuxFuncReadPhyFlash16, _HuxReadPhyFlash16, kFlashPhy),
    ROW(HuxFuncReadPhyFlash32, _HuxReadPhyFlash32, kFlashPhy),
    ROW(HuxFuncReadPhyFlashImage, _HuxZantorReadPhyFlashImage, kFlashPhy),
    ROW(HuxFuncErasePhyFlash, _HuxZantorErasePhyFlash, kFlashPhy),
    ROW(HuxFuncDetectPhyFlash, _HuxZantorDetectPhyFlash, kFlashPhy),
    ROW(HuxFuncAcquirePhyFlashOwnership, _HuxZantorAqantiaAcquirePhyFlashOwnership, kFlashPhy),
    ROW(HuxFuncReleasePhyFlashOwnership, _HuxZantorAqantiaReleasePhyFlashOwnership, kFlashPhy),
    ROW(HuxFuncBlinkAdapterLeds, _HuxZantorBlinkAdapterExternalPhyLed, kFlashPhy),
    ROW(HuxFuncBlinkAdapterLed, _HuxZantorBlinkAdapterExternalPhyLed, kFlashPhy),
    ROW(HuxFuncResetPhy, _HuxAquantiaResetPhy, kFlashPhy),
    ROW(HuxFuncWritePhyEeprom8, _HuxCortinaWritePhyEeprom8, kI2cPhy),
    ROW(HuxFuncWritePhyEepromImage, _HuxCortinaWritePhyEepromImage, kI2cPhy),
    ROW(HuxFuncReadPhyEeprom8, _HuxCortinaReadPhyEeprom8, kI2cPhy),
    ROW(HuxFuncReadPhyEepromImage, _HuxCortinaReadPhyEepromImage, kI2cPhy),
    ROW(HuxFuncErasePhyEeprom, _HuxCortinaErasePhyEeprom, kI2cPhy),
    ROW(HuxFuncDetectPhyEeprom, _HuxCortinaDetectI2CPhyEeprom, kI2cPhy),
    ROW(HuxFuncGetPhyAddress, _HuxCortinaGetI2CPhyAddress, kI2cPhy),
    ROW(HuxFuncGetPhyFirmwareVersion, _HuxCortinaGetPhyFirmwareVersion, kI2cPhy),
    ROW(HuxFuncReadPhyRegister16, _HuxCortinaReadI2CPhyRegister16, kI2cPhy),
    ROW(HuxFuncWritePhyRegister16, _HuxCortinaWriteI2CPhyRegister16, kI2cPhy),
    ROW(HuxFuncReadSideBandJessarilRegister32, _HuxZantorReadSBJessarilRegister32, kSideband),
    ROW(HuxFuncWriteSideBandJessarilRegister32, _HuxZantorWriteSBJessarilRegister32, kSideband),
    ROW(HuxFuncIsPhyIdNvmSupported, _HuxZantorIsPhyIdNvmSupported, kAlways),
    ROW(HuxFuncWritePhyIdNvm8, _HuxZantorWritePhyIdNvm8, kAlways),
    ROW(HuxFuncReadPhyIdNvm8, _HuxZantorReadPhyIdNvm8, kAlways),
    ROW(HuxFuncWritePhyIdNvmImage, _HuxZantorWritePhyIdNvmImage, kAlways),
    ROW(HuxFuncReadPhyIdNvmImage, _HuxZantorReadPhyIdNvmImage, kAlways),
    ROW(HuxFuncReadPartNumberString, _HuxZantorReadPartNumberString, kNvmAccess),
    ROW(HuxFuncGetEepromSize, _HuxZantorGetShadowRamSize, kNvmAccess),
    ROW(HuxFuncGetEepromVersion, _HuxZantorGetEepromVersion, kNvmAccess),
    ROW(HuxFuncReadMacAddressFromEeprom, _HuxZantorReadMacAddressFromEeprom, kNvmAccess),
    ROW(HuxFuncWriteMacAddressToEeprom, _HuxZantorWriteMacAddressToEeprom, kNvmAccess),
    ROW(HuxFuncReadIpsomarId, _HuxZantorReadIpsomarId, kNvmAccess),
    ROW(HuxFuncWriteIpsomarId, _HuxZantorWriteIpsomarId, kNvmAccess),
    ROW(HuxFuncWriteEeprom16, _HuxZantorWriteShadowRam16, kNvmAccess),
    ROW(HuxFuncReadEeprom16, _HuxZantorReadShadowRam16, kNvmAccess),
    ROW(HuxFuncReadEepromBuffer16, _HuxZantorReadShadowRamBuffer16, kNvmAccess),
    ROW(HuxFuncValidateEepromChecksum, _HuxZantorVerifyShadowRamSwChecksum, kNvmAccess),
    ROW(HuxFuncCalculateEepromChecksum, _HuxZantorCalculateShadowRamSwChecksum, kNvmAccess),
    ROW(HuxFuncReadMacAddressFromEepromByIndex, _HuxZantorReadMacAddressByIndex, kNvmAccess),
    ROW(HuxFuncIsEepromWordPointer, _HuxZantorIsShadowRamWordAPointer, kNvmAccess),
    ROW(HuxFuncWriteEepromImage, _HuxZantorWriteShadowRamImage, kNvmAccess),
    ROW(HuxFuncWriteEepromImageToBuffer, _HuxZantorWriteShadowRamImageToBuffer, kNvmAccess),
    ROW(HuxFuncWriteEepromImageKeepConfig, _HuxZantorWriteShadowRamImageKeepConfig, kNvmAccess),
    ROW(HuxFuncWriteSharedEepromImage, _HuxZantorWriteSharedShadowRamImage, kNvmAccess),
    ROW(HuxFuncWriteMacAddressToEepromByIndex, _HuxZantorBlankFlashWriteMacAddressByIndex, kNvmBlank),
    ROW(HuxFuncUpdateEepromChecksum, _HuxZantorBlankFlashUpdateChecksum, kNvmBlank),
    ROW(HuxFuncWriteMacAddressToEepromByIndex, _HuxZantorWriteMacAddressByIndex, kNvmNormal),
    ROW(HuxFuncUpdateEepromChecksum, _HuxZantorUpdateShadowRamSwChecksum, kNvmNormal),
    ROW(HuxFuncBlinkAdapterLeds, _HuxZantorBlinkAdapterExternalPhyLed, kFlashPhy),
    ROW(HuxFuncBlinkAdapterLed, _HuxZantorBlinkAdapterExternalPhyLed, kFlashPhy),
    ROW(HuxFuncGetFlashProgrammingMode, _HuxZantorGetFlashProgrammingMode, kAlways),
    ROW(HuxFuncReadFlash32, _HuxZantorReadFlash32, kFlash),
    ROW(HuxFuncReadFlash16, _HuxZantorReadFlash16, kFlash),
    ROW(HuxFuncReadFlash8, _HuxZantorReadFlash8, kFlash),
    ROW(HuxFuncReadFlashImage, _HuxZantorReadFlashImage, kFlash),
    ROW(HuxFuncGetFlashSize, _HuxZantorGetFlashSize, kFlash),
    ROW(HuxFuncGetFlashChipId, _HuxZantorGetFlashChipId, kFlash),
    ROW(HuxFuncGetFlashInfoStructure, _HuxZantorGetFlashInfoStructure, kFlash),
    ROW(HuxFuncFlashWriteEnable, _HuxFlswFlashWriteEnable, kFlash),
    ROW(HuxFuncFlashWriteDisable, _HuxFlswFlashWriteDisable, kFlash),
    ROW(HuxFuncAcquireFlashOwnership, _HuxZantorAcquireFlashOwnership, kFlash),
    ROW(HuxFuncReleaseFlashOwnership, _HuxZantorReleaseFlashOwnership, kFlash),
    ROW(HuxFuncVerifyFlash, _HuxVerifyFlash, kFlash),
    ROW(HuxFuncIsHulvaneSupported, _HuxZantorIsHulvaneSupported, kFlash),
    ROW(HuxFuncGetFlashSize, _HuxMistrovaGetFlashSize, kDirectSpi),
    ROW(HuxFuncEraseFlashImage, _HuxMistrovaEraseFlashImage, kDirectSpi),
    ROW(HuxFuncWriteFlashImage, _HuxMistrovaWriteFlashImage, kDirectSpi),
    ROW(HuxFuncWriteFlashImageEx, _HuxMistrovaWriteFlashImageEx, kDirectSpi),
    ROW(HuxFuncEraseFlashImage, _HuxZantorEraseFlashImage, kDirect),
    ROW(HuxFuncWriteFlashImage, _HuxZantorWriteFlashImage, kDirect),
    ROW(HuxFuncWriteFlashImageEx, _HuxZantorWriteFlashImageEx, kDirect),
    ROW(HuxFuncWriteSharedFlashImageEx, _HuxZantorWriteFlashImageEx, kDirect),
    ROW(HuxFuncWriteFlash32, _HuxZantorWriteFlash32, kDirect),
    ROW(HuxFuncWriteFlash16, _HuxZantorWriteFlash16, kDirect),
    ROW(HuxFuncWriteFlash8, _HuxZantorWriteFlash8, kDirect),
    ROW(HuxFuncEraseFlashRegion, _HuxSerialEraseFlashRegion, kDirect),
    ROW(HuxFuncWriteFlashRegion, HuxGenericWriteFlashRegion, kDirect),
    ROW(HuxFuncWriteFlashRegionEx, HuxGenericWriteFlashRegionEx, kDirect),
    ROW(HuxFuncIsFlashModuleSupported, _HuxZantorIsFlashModuleSupported, kModules),
    ROW(HuxFuncGetFlashModuleSize, _HuxZantorGetFlashModuleSize, kModules),
    ROW(HuxFuncGetFlashModuleSizeFromBuffer, _HuxZantorGetFlashModuleSizeFromBuffer, kModules),
    ROW(HuxFuncGetModuleFromComboImage, _HuxZantorGetModuleFromComboImage, kModules),
    ROW(HuxFuncGetFlashModulePointerOffset, _HuxZantorGetFlashModulePointerOffset, kModules),
    ROW(HuxFuncGetFlashModuleOffset, _HuxZantorGetFlashModuleOffset, kModules),
    ROW(HuxFuncReadFlashModule, _HuxZantorReadFlashModule, kModules),
    ROW(HuxFuncUpdateFlashModule, _HuxZantorUpdateFlashModule, kModules),
    ROW(HuxFuncWriteSharedFlashImageEx, _HuxZantorWriteSharedFlashImageEx, kModules),
    ROW(HuxFuncVerifyNvm, _HuxZantorVerifyNvm, kModules),
    ROW(HuxFuncVerifyNvmModule, _HuxGenericVerifyNvmModule, kModules),
    // The fill runs first before the NVM is known blank (the module slots
    // stay from that run) and again after, when L-direct gives slot 138
    // its blank-mode writer.
    ROW(HuxFuncWriteSharedFlashImageEx, _HuxZantorWriteFlashImageEx, kBlankShared),
    ROW(HuxFuncReadAltRam32, _HuxZantorReadAltRam32, kAdminQueue),
    ROW(HuxFuncReadAltRam, _HuxZantorReadAltRam, kAdminQueue),
    ROW(HuxFuncWriteAltRam32, _HuxZantorWriteAltRam32, kAdminQueue),
    ROW(HuxFuncWriteAltRam, _HuxZantorWriteAltRam, kAdminQueue),
    ROW(HuxFuncGetAltRamSize, _HuxZantorGetAltRamSize, kAdminQueue),
    ROW(HuxFuncReadAdapterMacAddress, _HuxZantorReadAdapterMacAddress, kAlways),
    ROW(HuxFuncGetLinkState, _HuxZantorGetLinkState, kAlways),
    ROW(HuxFuncGetMediaType, _HuxZantorGetMediaType, kAlways),
    ROW(HuxFuncGetLinkMode, _HuxZantorGetLinkMode, kAlways),
    ROW(HuxFuncGetLinkCapabilities, _HuxZantorGetLinkCapabilities, kAlways),
    ROW(HuxFuncResetLink, _HuxZantorResetLink, kAlways),
    ROW(HuxFuncSetLinkMode, _HuxZantorSetLinkMode, kAlways),
    ROW(HuxFuncGetSupportedLinkModes, _HuxZantorGetSupportedLinkMode, kAlways),
    ROW(HuxFuncGetLinkSettings, _HuxZantorGetLinkSettings, kAlways),
    ROW(HuxFuncHasLinkChanged, _HuxZantorHasLinkChanged, kAlways),
    ROW(HuxFuncGetSupportedPhysicalLayerType, _HuxZantorGetSupportedPhyLayerType, kAlways),
    ROW(HuxFuncSetLineLoopback, _HuxZantorSetLineLoopback, kAlways),
    ROW(HuxFuncSetStoreBadPacket, _HuxZantorSetStoreBadPacket, kAlways),
    ROW(HuxFuncAllocateTransmitResources, _HuxZantorAllocateTransmitResources, kAlways),
    ROW(HuxFuncAllocateReceiveResources, _HuxZantorAllocateReceiveResources, kAlways),
    ROW(HuxFuncFreeTransmitResources, _HuxZantorFreeTransmitResources, kAlways),
    ROW(HuxFuncFreeReceiveResources, _HuxZantorFreeReceiveResources, kAlways),
    ROW(HuxFuncReleaseReceiveResourcesPerQueue, _HuxZantorFreeReceiveResourcesPerQueue, kAlways),
    ROW(HuxFuncMoveAndSetupRxResourcesToQueue, _HuxZantorMoveAndSetupRxResourcesToQueue, kAlways),
    ROW(HuxFuncGetTxResourceAllocation, _HuxZantorGetTxResourceAllocationAmount, kAlways),
    ROW(HuxFuncGetRxResourceAllocation, _HuxZantorGetRxResourceAllocationAmount, kAlways),
    ROW(HuxFuncGetTransmitResourceCountOnQueue, _HuxGetTransmitResourceCountOnQueue, kAlways),
    ROW(HuxFuncGetReceiveResourceCountOnQueue, _HuxZantorGetReceiveResourceCountOnQueue, kAlways),
    ROW(HuxFuncGetTransmitDescriptorCountOnQueue, _HuxZantorGetTransmitDescriptorCountOnQueue, kAlways),
    ROW(HuxFuncGetTxQueueCount, _HuxZantorGetTxQueueCount, kAlways),
    ROW(HuxFuncGetRxQueueCount, _HuxZantorGetRxQueueCount, kAlways),
    ROW(HuxFuncGetCurrentTxQueue, _HuxZantorGetCurrentTxQueue, kAlways),
    ROW(HuxFuncGetCurrentRxQueue, _HuxZantorGetCurrentRxQueue, kAlways),
    ROW(HuxFuncSetCurrentTxQueue, _HuxZantorSetCurrentTxQueue, kAlways),
    ROW(HuxFuncSetCurrentRxQueue, _HuxZantorSetCurrentRxQueue, kAlways),
    ROW(HuxFuncDisableRxQueue, _HuxZantorDisableRxQueue, kAlways),
    ROW(HuxFuncIsQueueEnabled, _HuxZantorIsQueueEnabled, kAlways),
    ROW(HuxFuncGetTxControlStructure, _HuxZantorGetTxControlStructure, kAlways),
    ROW(HuxFuncGetRxControlStructure, _HuxZantorGetRxControlStructure, kAlways),
    ROW(HuxFuncGetTxControlStructureForQueue, _HuxZantorGetTxControlStructureForQueue, kAlways),
    ROW(HuxFuncGetRxControlStructureForQueue, _HuxZantorGetRxControlStructureForQueue, kAlways),
    ROW(HuxFuncLoadPackets, _HuxZantorLoadPackets, kAlways),
    ROW(HuxFuncTransmitPackets, _HuxZantorTransmitPackets, kAlways),
    ROW(HuxFuncTransmitDataOnQueue, _HuxZantorTransmitDataOnQueue, kAlways),
    ROW(HuxFuncTransmitDescriptorOnQueue, _HuxZantorTransmitDescriptorOnQueue, kAlways),
    ROW(HuxFuncTransmitDataOnQueueAndConfirm, _HuxZantorTransmitDataOnQueueAndConfirm, kAlways),
    ROW(HuxFuncTransmitDataAndDescriptorOnQueue, _HuxZantorTransmitDataAndDescriptorOnQueue, kAlways),
    ROW(HuxFuncTransmitDataAndDescOnQueueAndConfirm, _HuxZantorTransmitDataAndDescOnQueueAndConfirm, kAlways),
    ROW(HuxFuncReceiveDataOnQueue, _HuxZantorReceiveDataOnQueue, kAlways),
    ROW(HuxFuncReceiveDataAndDescriptorOnQueue, _HuxZantorReceiveDataAndDescriptorOnQueue, kAlways),
    ROW(HuxFuncSetRxDescriptorType, _HuxZantorSetRxDescriptorType, kAlways),
    ROW(HuxFuncGetRxDescriptorType, _HuxZantorGetRxDescriptorType, kAlways),
    ROW(HuxFuncGetSupportedResourceMethods, _HuxZantorGetSupportedResourceMethods, kAlways),
    ROW(HuxFuncSetResourceCalculationMethod, _HuxZantorSetResourceCalculationMethod, kAlways),
    ROW(HuxFuncSetPromiscuousMode, _HuxZantorSetPromiscuousMode, kAlways),
    ROW(HuxFuncSetMacAddress, _HuxZantorSetMacAddress, kAlways),
    ROW(HuxFuncGetAdapterStatistics, _HuxZantorGetAdapterStatistics, kAlways),
    ROW(HuxFuncUpdateTxRxStatistics, _HuxZantorUpdateTxRxStatistics, kAlways),
    ROW(HuxFuncClearAdapterStatistics, _HuxZantorClearAdapterStatistics, kAlways),
    ROW(HuxFuncGetHwStatFailures, _HuxZantorGetHwStatFailures, kAlways),
    ROW(HuxFuncCalculateMaxPacketSize, _HuxZantorCalculateMaxPacketSize, kAlways),
    ROW(HuxFuncIsVlanIdEnabled, _HuxZantorIsVlanIdEnabled, kAlways),
    ROW(HuxFuncSetupVlanFiltering, _HuxZantorSetupVlanFiltering, kAlways),
    ROW(HuxFuncUpdatePacketContextInfo, _HuxZantorUpdatePacketContextInfo, kAlways),
    ROW(HuxFuncSetOffloadMode, _HuxZantorSetOffloadMode, kAlways),
    ROW(HuxFuncInitializeOffloadCapabilities, _HuxZantorInitOffloadCapabilities, kAlways),
    ROW(HuxFuncIsRscCapable, _HuxZantorIsRscCapable, kAlways),
    ROW(HuxFuncGetRssHwSpecs, _HuxZantorGetRssHwSpecs, kAlways),
    ROW(HuxFuncConfigureRssForTest, _HuxZantorSetupRss, kAlways),
    ROW(HuxFuncEnableRxFcoeFiltering, _HuxZantorEnableRxFcoeFiltering, kAlways),
    ROW(HuxFuncSetWakeUpFilters, _HuxZantorSetWakeUpFilters, kAlways),
    ROW(HuxFuncClearWakeUpStatus, _HuxZantorClearWakeUpStatus, kAlways),
    ROW(HuxFuncGetWakeUpStatus, _HuxZantorGetWakeUpStatus, kAlways),
    ROW(HuxFuncTimesyncGetSystemTime, _HuxZantorTimesyncGetSystemTime, kAlways),
    ROW(HuxFuncTimesyncGetTxPacketTimestamp, _HuxZantorTimesyncGetTxPacketTimestamp, kAlways),
    ROW(HuxFuncTimesyncGetRxPacketTimestamp, _HuxZantorTimesyncGetRxPacketTimestamp, kAlways),
    ROW(HuxFuncTimesyncClearTxPacketTimestamp, _HuxZantorTimesyncClearTxPacketTimestamp, kAlways),
    ROW(HuxFuncTimesyncClearRxPacketTimestamp, _HuxZantorTimesyncClearRxPacketTimestamp, kAlways),
    ROW(HuxFuncTimesyncAdjustForClockRateError, _HuxZantorTimesyncAdjustForClockRateError, kAlways),
    ROW(HuxFuncTimesyncSetupSystemTimer, _HuxZantorTimesyncSetupSystemTimer, kAlways),
    ROW(HuxFuncTimesyncWriteTimeAdjustment, _HuxZantorTimesyncWriteTimeAdjustment, kAlways),
    ROW(HuxFuncSetTransmitUnit, _HuxZantorSetTransmitUnit, kAlways),
    ROW(HuxFuncSetReceiveUnit, _HuxZantorSetReceiveUnit, kAlways),
    ROW(HuxFuncGetFilterCount, _HuxZantorGetFilterCount, kAlways),
    ROW(HuxFuncEnableEth2FilterRx, _HuxZantorEnableEth2FilterRx, kAlways),
    ROW(HuxFuncGetMsiCapabilities, _HuxGenericGetMsiCapabilities, kAlways),
    ROW(HuxFuncGetMsiXCapabilities, _HuxGenericGetMsiXCapabilities, kAlways),
    ROW(HuxFuncGetAdapterMsiXInterruptMask, _HuxZantorGetAdapterMsiXInterruptMask, kAlways),
    ROW(HuxFuncSetHwDceArbiterConfiguration, _HuxZantorSetHwDcbArbiterConfiguration, kAlways),
    ROW(HuxFuncCheckOverheating, _HuxZantorCheckOverheating, kAlways),
    ROW(HuxFuncResetPhy, _HuxZantorKordaneResetPhy, kKordane),
    ROW(HuxFuncUploadPhyFirmwareModule, _HuxZantorKordaneUploadFirmwareModule, kKordane),
    ROW(HuxFuncReadThermalData, _HuxZantorKordaneReadThermalData, kKordane),
    ROW(HuxFuncSetLineLoopback, _HuxZantorKordaneSetLineLoopback, kKordane),
    ROW(HuxFuncGetFecMode, _HuxZantorKordaneGetFecMode, kKordane),
    ROW(HuxFuncSetFecMode, _HuxZantorKordaneSetFecMode, kKordane),
    ROW(HuxFuncDetectPhyEeprom, _HuxZantorKordaneDetectPhyEeprom, kKordane),
    ROW(HuxFuncReadPhyEeprom8, _HuxZantorKordaneReadPhyEeprom8, kKordane),
    ROW(HuxFuncWritePhyEeprom8, _HuxZantorKordaneWritePhyEeprom8, kKordane),
    ROW(HuxFuncReadPhyEepromImage, _HuxZantorKordaneReadPhyEepromImage, kKordane),
    ROW(HuxFuncWritePhyEepromImage, _HuxZantorKordaneWritePhyEepromImage, kKordane),
};

// The private table's slots, by group.
#define PRIVATE_ROW(name, routine, group)                                                                              \
    { offsetof(HUX_NDI_PRIVATE_FUNCTION_TABLE, name) / sizeof(void*), reinterpret_cast<const void*>(&routine), group }
// No slot appears twice here, so unlike in kRows the order has no effect on the result. A private
// slot without a row is expected to be empty; a routine newly added to that table needs a row here
// or the walk fails.
const Row kPrivateRows[] = {
    PRIVATE_ROW(_HuxFuncEnableQueue, _HuxZantorEnableQueue, kAlways),
    PRIVATE_ROW(_HuxFuncDisableQueue, _HuxZantorDisableQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfInitializeAdapter, _HuxZantorVfInitializeAdapter, kAlways),
    PRIVATE_ROW(_HuxFuncVfReleaseAdapter, _HuxZantorVfReleaseAdapter, kAlways),
    PRIVATE_ROW(_HuxFuncVfInitializeAdminQ, _HuxZantorVfInitializeAdminQ, kAlways),
    PRIVATE_ROW(_HuxFuncVfShutdownAdminQ, _HuxZantorVfShutdownAdminQ, kAlways),
    PRIVATE_ROW(_HuxFuncVfSendMessageToPf, _HuxZantorVfSendMessageToPf, kAlways),
    PRIVATE_ROW(_HuxFuncVfReceiveMessageFromVf, _HuxZantorVfReceiveMessageFromVf, kAlways),
    PRIVATE_ROW(_HuxFuncVfSendMessageToVf, _HuxZantorVfSendMessageToVf, kAlways),
    PRIVATE_ROW(_HuxFuncVfReceiveMessageFromPf, _HuxZantorVfReceiveMessageFromPf, kAlways),
    PRIVATE_ROW(_HuxFuncVfGetCurrentRxQueue, _HuxZantorVfGetCurrentRxQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfGetCurrentTxQueue, _HuxZantorVfGetCurrentTxQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfClearSendAdminQ, _HuxZantorVfClearSendAdminQ, kAlways),
    PRIVATE_ROW(_HuxFuncVfReset, _HuxZantorVfReset, kAlways),
    PRIVATE_ROW(_HuxFuncVfEnableQueue, _HuxZantorVfEnableQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfDisableQueue, _HuxZantorVfDisableQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfAllocateTransmitResources, _HuxZantorVfAllocateTransmitResources, kAlways),
    PRIVATE_ROW(_HuxFuncVfAllocateTransmitResourcesPerQueue, _HuxZantorVfAllocateTransmitResourcesPerQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfAllocateReceiveResources, _HuxZantorVfAllocateReceiveResources, kAlways),
    PRIVATE_ROW(_HuxFuncVfAllocateReceiveResourcesPerQueue, _HuxZantorVfAllocateReceiveResourcesPerQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfFreeTransmitResources, _HuxZantorVfFreeTransmitResources, kAlways),
    PRIVATE_ROW(_HuxFuncVfFreeTransmitResourcesPerQueue, _HuxZantorVfFreeTransmitResourcesPerQueue, kAlways),
    PRIVATE_ROW(_HuxFuncVfFreeReceiveResources, _HuxZantorVfFreeReceiveResources, kAlways),
    PRIVATE_ROW(_HuxFuncVfFreeReceiveResourcesPerQueue, _HuxZantorVfFreeReceiveResourcesPerQueue, kAlways),
    PRIVATE_ROW(_HuxFuncGetOriginalIpsomarIdOffset, _HuxZantorGetOriginalIpsomarIdOffset, kNvmAccess),
    PRIVATE_ROW(_HuxFuncPreserveFeatureConfig, _HuxZantorPreserveFeatureConfig, kAlways),
};

// Slots whose routines come later; empty until then (a slot a row above
// fills is checked by its row). The queue, transmit, receive,
// statistics, offload, RSS, VLAN and wake-up slots of group N, the tunnels
// of group C, and the private table's VF slots.
const size_t kLater[] = {
    151, 152, 158, 159, 160, 161, 204, 215, 216, 217, 218, 225, 236, 243, 244, 247, 248, 249, 254, 275, 276, 277,
};

// One board to build and open, with what its tables must then hold. The cases are filled by
// position, so a new field belongs at the end with a default, or the existing initializers would
// shift.
struct Case {
    const char* name;
    UINT16 device;
    // Passed unchanged to the open. Together with the device it decides which groups apply, but
    // nothing here derives the groups from it.
    UINT32 flags;
    // Written out by hand for each case, so a change to a case's flags or device needs a matching
    // change here. The order inside the braces is irrelevant: it is a set, and kRows alone settles
    // which row wins.
    std::set<Group> groups;
    // The value PhyInfo.NvmType must have after the open. It is 2 for the PHY with its own flash,
    // 1 for the I2C and 25-gigabit PHYs, and 0 for the other cases.
    HUX_PHY_NVM_TYPE nvm_type;
    // Sets up the simulated board before the open; it does not change the expectation by itself. A
    // blank case must also swap kNvmNormal for kNvmBlank and add the direct group that fits its
    // MAC.
    bool blank = false;
    // Comes after blank, so a debug case has to spell out false for blank before its own true.
    bool debug = false;
};

// The core's own fallbacks are not the module's: the rows the core fills
// and the slots the module leaves empty are both walked.
void ExpectTable(HUX_ADAPTER_HANDLE handle, const Case& c) {
    // Starts as all null pointers. A slot that no chosen row touches keeps null, and that is what
    // makes an unexpectedly filled slot fail.
    const void* expected[HUX_NDI_FUNCTION_COUNT] = {};
    // Runs in array order without stopping at a first match. In the configuration space case
    // HuxFuncReadMacRegister32 first gets _HuxZantorReadMacRegister32 and is then overwritten with
    // _HuxGenericReadMacRegister32Pci, which is what the comparison sees.
    for (const Row& row : kRows)
        if (c.groups.count(row.group) != 0)
            expected[row.slot] = row.routine;
    // Views the table structure as a plain array of pointers, using the same layout assumption as
    // SLOT. The table must span at least HUX_NDI_FUNCTION_COUNT pointers, or the loop would read
    // past it.
    const auto* slots = reinterpret_cast<const void* const*>(&handle->NdiFunctions);
    const std::set<size_t> later(std::begin(kLater), std::end(kLater));
    // Goes over all slot numbers rather than over the rows, since a walk of the rows would miss a
    // routine put into a slot that has none.
    for (size_t slot = 0; slot < HUX_NDI_FUNCTION_COUNT; ++slot) {
        // Adds the slot number to a failure message, which would otherwise show only two
        // addresses. The checks are EXPECT, so one run reports all wrong slots of an adapter.
        SCOPED_TRACE(slot);
        EXPECT_EQ(slots[slot], expected[slot]);
        if (later.count(slot) != 0 && expected[slot] == nullptr) {
            EXPECT_EQ(slots[slot], nullptr);
        }
    }
    // The private table gets its own empty array and the same selection by group. With flags 0 the
    // kNvmAccess row is skipped, so its slot stays null while the kAlways rows are still expected.
    const void* expected_private[HUX_NDI_PRIVATE_FUNCTION_COUNT] = {};
    for (const Row& row : kPrivateRows)
        if (c.groups.count(row.group) != 0)
            expected_private[row.slot] = row.routine;
    // Follows the handle's Private pointer without a check, so this function may only be called
    // for an adapter that was opened successfully. Walk ensures that with its ASSERT.
    const auto* private_slots = reinterpret_cast<const void* const*>(&handle->Private->PrivateFunctions);
    // The slot is streamed into the message here because the trace of the public loop ended with
    // that loop.
    for (size_t slot = 0; slot < HUX_NDI_PRIVATE_FUNCTION_COUNT; ++slot)
        EXPECT_EQ(private_slots[slot], expected_private[slot]) << slot;
    EXPECT_EQ(handle->PhyInfo.NvmType, c.nvm_type);
}

// Every case's board on one bus (each open scans the whole bus), then each
// opened and its table walked.
class SlotWalkTest : public Module5MachineTest {
  protected:
    // Case i sits on bus 5 + i in both loops, so the two address expressions must stay alike or a
    // case would be checked against another case's board. The cast to 8 bits limits a list to 251
    // cases, as 5 + 250 = 255 is the last bus number that fits.
    void Walk(std::span<const Case> cases) {
        for (size_t i = 0; i < cases.size(); ++i) {
            // A fresh configuration for each board, so a blank NVM or debug mode set for one case
            // cannot carry over to the next.
            sim::FortygigBoardConfig config;
            config.device_id = cases[i].device;
            config.blank_nvm = cases[i].blank;
            config.debug_mode = cases[i].debug;
            std::shared_ptr<sim::FortygigBoard> board =
                AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config);
            // The configuration window answers the access check.
            board->set_reg(0x1C0AB4, 0x00010001u);
        }
        // Stands between the loops: all boards are on the bus before the driver starts, and no
        // adapter is opened before it has.
        StartWithDriver();
        for (size_t i = 0; i < cases.size(); ++i) {
            // Names the case in any failure below it, including those in ExpectTable, where the
            // slot number is added to it.
            SCOPED_TRACE(cases[i].name);
            HUX_ADAPTER_HANDLE handle = nullptr;
            // An ASSERT because the handle is of no use after a failed open: it leaves Walk at
            // once, and the remaining cases are not run. The checks that follow are EXPECTs, so a
            // wrong table in one case does not hide the results of later ones.
            ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle, cases[i].flags), 0u);
            ExpectTable(handle, cases[i]);
            // Released after the tables have been read and before the next open, so a walk has
            // just one adapter open at a time.
            EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        }
    }
};

// Varies device and flags with a normal flash state, using "tool flags" as the baseline. "every
// flag" sets two more high bits than the baseline (0xF0000000 against 0x60000000) and expects the
// same groups, so those bits must not change the table.
TEST_F(SlotWalkTest, SlotWalksOfOpenedAdapters) {
    const HUX_PHY_NVM_TYPE none = static_cast<HUX_PHY_NVM_TYPE>(0);
    // Most cases differ from the first in one respect, which points to the cause when a single
    // case fails. For 0x1589 the added kFlashPhy changes, among others,
    // HuxFuncAcquirePhyFlashOwnership from _HuxZantorAcquirePhyFlashOwnership to
    // _HuxZantorAqantiaAcquirePhyFlashOwnership.
    const Case cases[] = {
        {"tool flags", 0x1572, 0x60000000, {kAlways, kAdminQueue, kNvmAccess, kNvmNormal, kFlash, kModules}, none},
        {"every flag", 0x1572, 0xF0000000, {kAlways, kAdminQueue, kNvmAccess, kNvmNormal, kFlash, kModules}, none},
        {"configuration space",
         0x1572,
         0x60000002,
         {kAlways, kConfigSpace, kAdminQueue, kNvmAccess, kNvmNormal, kFlash, kModules},
         none},
        {"no flags", 0x1572, 0, {kAlways}, none},
        {"outside-vendor copper PHY",
         0x1589,
         0x60000000,
         {kAlways, kAdminQueue, kNvmAccess, kNvmNormal, kFlashPhy, kFlash, kModules},
         static_cast<HUX_PHY_NVM_TYPE>(2)},
        {"I2C PHY EEPROM",
         0x37D3,
         0x60000000,
         {kAlways, kAdminQueue, kNvmAccess, kNvmNormal, kI2cPhy, kSideband, kFlash, kModules},
         static_cast<HUX_PHY_NVM_TYPE>(1)},
        {"25-gigabit PHY",
         0x158A,
         0x60000000,
         {kAlways, kAdminQueue, kNvmAccess, kNvmNormal, kFlash, kModules, kKordane},
         static_cast<HUX_PHY_NVM_TYPE>(1)},
        {"chipset MAC",
         0x37D0,
         0x60000000,
         {kAlways, kAdminQueue, kNvmAccess, kNvmNormal, kSideband, kFlash, kModules},
         none},
    };
    // Eight cases, so the boards take buses 5 to 12.
    Walk(cases);
}

// The flash states: a blank NVM (the fill's first run, before the NVM is
// known blank, leaves the module slots) on both MAC types, and debug mode.
TEST_F(SlotWalkTest, SlotWalksByFlashState) {
    const HUX_PHY_NVM_TYPE none = static_cast<HUX_PHY_NVM_TYPE>(0);
    // Debug mode differs from the blank state in two ways: the NVM is readable, so kNvmNormal
    // applies, and kBlankShared is absent, so the shared image slot keeps the module writer. On
    // the blank chipset MAC, kDirectSpi stands in for kDirect and HuxFuncGetFlashSize becomes
    // _HuxMistrovaGetFlashSize.
    const Case cases[] = {
        {"blank NVM",
         0x1572,
         0x60000000,
         {kAlways, kAdminQueue, kNvmAccess, kNvmBlank, kFlash, kDirect, kModules, kBlankShared},
         none,
         true},
        {"blank NVM, chipset MAC",
         0x37D0,
         0x60000000,
         {kAlways, kAdminQueue, kNvmAccess, kNvmBlank, kSideband, kFlash, kDirectSpi, kModules},
         none,
         true},
        {"debug mode",
         0x1572,
         0x60000000,
         {kAlways, kAdminQueue, kNvmAccess, kNvmNormal, kFlash, kDirect, kModules},
         none,
         false,
         true},
    };
    // GoogleTest builds a new fixture object for each test, so the buses are counted from 5 again
    // and these three boards take 5 to 7.
    Walk(cases);
}

} // namespace
} // namespace module5_table_test
