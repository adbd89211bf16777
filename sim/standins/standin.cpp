// The stand-in adapters' shared base: the device check, the entry points
// every stand-in answers alike, the machine and the shared family slots.
#include "standin.h"

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "os/hwbus_i.h"
#include "testing/hux_test_support.h"

namespace sim::standin {
namespace {

// Gives the simulated adapters their common machine: a PCI bus with functions on it, a module
// installed in the library, and nodes opened and closed through the library. The order is
// construction, add_function, install, Open, and shut_down undoes the installation. ports_ and
// nodes_ are both indexed by function number. Slots maps a module number to its machine, so free
// functions that hold only that number can find their way back through InSlot.
std::map<UINT32, Machine*>& Slots() {
    static std::map<UINT32, Machine*> slots;
    return slots;
}

} // namespace

// The handles of the open functions of every machine (shared with the
// slots, standin_slots.cpp).
std::map<HUX_ADAPTER_HANDLE, Port*>& Handles();

BOOLEAN IsOurs(HUX_DEVICE_LOCATION* location, UINT16 vendor, UINT16 device, UINT32* function) {
    if (location == nullptr)
        return FALSE;
    UINT16 found_vendor = 0, found_device = 0;
    // A location may come in the library's own form or as a plain slot word, and each needs its
    // own lookup. For the plain form 16 bytes of configuration space are enough, as the two ids
    // are its first four bytes.
    if (HuxIsDeviceLocationAHuxDeviceLocation(location)) {
        HUX_DEVICE record{};
        if (HuxGetDeviceInformation(location, &record) != 0)
            return FALSE;
        found_vendor = record.VendorId;
        found_device = record.DeviceId;
    } else {
        PCI_DEVICE image{};
        if (HuxGetPciDeviceInformation(*location, &image, 16) != 0)
            return FALSE;
        found_vendor = image.VendorId;
        found_device = image.DeviceId;
    }
    // Written even when the ids turn out not to match, but not when a lookup fails.
    if (function != nullptr)
        *function = location->Pci.Function;
    return found_vendor == vendor && found_device == device ? TRUE : FALSE;
}

HUX_STATUS NoBranding(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return kNotOurs; }
HUX_STATUS NoBrandingFromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) { return kNotOurs; }
BOOLEAN AlwaysActive() { return TRUE; }
// Reports success without writing the count, so the caller's starting value stands.
HUX_STATUS NoVirtualFunctions(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS NoInformation(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return kNotOurs; }
BOOLEAN NoHulvane(HUX_DEVICE_LOCATION*) { return FALSE; }

// ---- a function's frame path helpers ----------------------------------------------------------------

Route Port::route(std::span<const uint8_t> frame) {
    // Loopback wins over a plugged cable. Nothing is delivered in that case, only the route is
    // named, whereas the cable branch sends the frame itself.
    if (internal_loopback())
        return Route::Loopback;
    if (cable != nullptr && link()) {
        cable->send(*this, frame);
        return Route::Cable;
    }
    return Route::Lost;
}

bool Port::addressed_to_us(std::span<const uint8_t> frame, bool any_group) const {
    if (frame.size() < 6)
        return false;
    if (std::memcmp(frame.data(), mac().data(), 6) == 0)
        return true;
    // The lowest bit of the first byte marks a group address. Broadcast has it set too, so
    // any_group accepts both; without it only FF in all six bytes passes.
    if (any_group)
        return (frame[0] & 1) != 0;
    return std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
}

// ---- the machine ------------------------------------------------------------------------------------

Machine::Machine(sim::SimHost& host, FunctionIdentity identity) : identity_(identity) {
    bus_ = std::make_unique<sim::PciBus>(host);
    bus_->add_function(sim::PciAddress::at(0, 0)).identity(0x8086, 0x3E10).class_code(0x06, 0x00);
}

Machine::~Machine() { shut_down(); }

void Machine::add_function(UINT32 function, UINT8 revision, bool multifunction, Port* port) {
    auto& added = bus_->add_function(sim::PciAddress::at(identity_.bus, 0, static_cast<uint8_t>(function)));
    // Each function gets a 0x20000-byte window right behind the one before: with a base of
    // 0xFE800000, function 1 sits at 0xFE820000.
    added.identity(identity_.vendor, identity_.device, identity_.vendor, identity_.subsystem, revision)
        .class_code(0x02, 0x00)
        .memory_bar32(0, identity_.bar_base + function * 0x20000u, 0x20000);
    if (multifunction)
        added.multifunction();
    // Functions may be added in any order, and gaps hold null: adding function 2 first leaves
    // entries 0 and 1 empty. The port is kept as a plain pointer and never deleted here, so its
    // owner must keep it alive.
    if (ports_.size() <= function)
        ports_.resize(function + 1, nullptr);
    ports_[function] = port;
    if (nodes_.size() <= function)
        nodes_.resize(function + 1, nullptr);
}

void Machine::install(sim::SimDriver& driver, UINT32 module, const HUX_MODULE_ENTRY_POINTS* entry_points,
                      BREV_DIAG_FAMILY* family_slot, BREV_DIAG_FAMILY family) {
    bus_->attach(driver);
    module_ = module;
    installed_ = true;
    // Registered before the module is installed, so InSlot already finds this machine when the
    // entry points can first be called.
    Slots()[module] = this;
    (void)_HuxInstallTestModule(module, entry_points);
    if (family_slot != nullptr) {
        family_slot_ = family_slot;
        // The previous family is kept so that shut_down can put it back.
        saved_family_ = *family_slot;
        *family_slot = family;
    }
}

void Machine::shut_down() {
    // Makes a second call harmless, which matters because a derived destructor and the base one
    // may both call this.
    if (!installed_)
        return;
    installed_ = false;
    // Nodes are released while the module and the family slot are still in place, so the release
    // runs against the same tables as the open.
    CloseAll();
    if (family_slot_ != nullptr)
        *family_slot_ = saved_family_;
    family_slot_ = nullptr;
    _HuxRemoveTestModules();
    // Removes only handles whose port belongs to this machine and leaves those of others. erase
    // returns the next entry, so the walk survives the removal.
    for (auto it = Handles().begin(); it != Handles().end();)
        it = std::find(ports_.begin(), ports_.end(), it->second) != ports_.end() ? Handles().erase(it) : std::next(it);
    // A later machine may have taken over the same module number; its entry must stay.
    if (const auto found = Slots().find(module_); found != Slots().end() && found->second == this)
        Slots().erase(found);
}

HUX_DEVICE_LOCATION Machine::LocationOn(UINT8 bus, UINT32 function) {
    // The library's own form of the location (the device signature in the
    // second word), which an open takes as it stands: a plain slot word is
    // looked up with two scans of the whole bus.
    HUX_DEVICE_LOCATION location{};
    location.Words[0] = sim::PciAddress::at(bus, 0, static_cast<uint8_t>(function)).slot_word();
    location.OsDeviceLocation.Signature = HUX_DEVICE_SIGNATURE;
    return location;
}

BREV_ADAPTER_NODE* Machine::Open(UINT32 function, UINT32 flags) {
    // An open function gives back its present node and the flags are ignored. A function number
    // beyond the table makes at() throw.
    if (nodes_.at(function) != nullptr)
        return nodes_[function];
    return OpenAt(function, flags, LocationOn(identity_.bus, function));
}

// Does not look for an existing node, so the function must have been added and be closed when this
// is called directly.
BREV_ADAPTER_NODE* Machine::OpenAt(UINT32 function, UINT32 flags, HUX_DEVICE_LOCATION location) {
    auto* node = static_cast<BREV_ADAPTER_NODE*>(HUX_ALLOC(sizeof(BREV_ADAPTER_NODE)));
    if (node == nullptr)
        return nullptr;
    // Cleared first because the failure path releases the node even if it was only partly filled.
    std::memset(node, 0, sizeof(*node));
    // Initialization runs only once the node was generated; a failure of either step ends in the
    // same cleanup, and nodes_ stays null so the open can be tried again.
    if (BrevGenerateAdapterNode(&location, node) != 0 || BrevInitializeAdapter(flags, node) != 0) {
        (void)BrevReleaseAdapter(node);
        HUX_FREE(node);
        return nullptr;
    }
    nodes_[function] = node;
    return node;
}

void Machine::Close(UINT32 function) {
    // A reference into the table, so setting it to null below marks the function closed. Closing a
    // closed function does nothing, which lets CloseAll visit all of them.
    BREV_ADAPTER_NODE*& node = nodes_.at(function);
    if (node == nullptr)
        return;
    (void)BrevReleaseAdapter(node);
    HUX_FREE(node);
    node = nullptr;
}

void Machine::CloseAll() {
    for (UINT32 f = 0; f < nodes_.size(); ++f)
        Close(f);
}

Port& Machine::member(UINT32 function) const { return *ports_.at(function); }

void Machine::Connect(sim::Cable& cable, UINT32 first, UINT32 second) {
    cable.plug(member(first), member(second));
    // Each port stores a plain pointer to the cable, so the cable has to outlive its use by the
    // ports.
    member(first).cable = &cable;
    member(second).cable = &cable;
}

void Machine::Connect(sim::Cable& cable, UINT32 function, sim::CableEnd& far_end) {
    cable.plug(member(function), far_end);
    // Only this machine's side is a Port with a cable pointer to set; the far end is known to the
    // cable alone.
    member(function).cable = &cable;
}

Machine* Machine::InSlot(UINT32 module) {
    const auto found = Slots().find(module);
    return found != Slots().end() ? found->second : nullptr;
}

Port* Machine::PortAt(HUX_DEVICE_LOCATION* location, UINT32* function) const {
    UINT32 f = 0;
    if (IsOurs(location, identity_.vendor, identity_.device, &f) != TRUE || f >= ports_.size())
        return nullptr;
    if (function != nullptr)
        *function = f;
    // Can still be null for a function added without a Port, although the function number has been
    // written by then.
    return ports_[f];
}

HUX_MAC_TYPE Machine::MacTypeIn(UINT32 module, HUX_DEVICE_LOCATION* location, HUX_MAC_TYPE fallback) {
    // The fallback covers three cases: no machine in the slot, a location that is not this
    // machine's, and a function without a Port.
    const Machine* machine = InSlot(module);
    const Port* port = machine != nullptr ? machine->PortAt(location) : nullptr;
    return port != nullptr ? port->mac_type() : fallback;
}

// ---- the family slots the stand-ins share -------------------------------------------------------------

HUX_STATUS DefaultLinkSettings(BREV_ADAPTER_NODE*, HUX_LINK_SETTINGS* settings) {
    settings->Size = sizeof(HUX_LINK_SETTINGS);
    settings->AutoNegEnabled = TRUE;
    settings->AutoNegAdvertisedSpeedDuplex = 0x2F;
    return 0;
}

HUX_STATUS LoopbackThenLockStep(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters,
                                const HUX_LINK_SETTINGS* start, HUX_LOOPBACK_MODE mode, UINT16 data_length, UINT8* data,
                                UINT32* stop) {
    HUX_LINK_SETTINGS settings{};
    if (start != nullptr)
        settings = *start;
    // Set after the copy so that the size and the requested mode override whatever the start
    // settings held. With no start settings the other fields stay zero.
    settings.Size = sizeof(settings);
    settings.LoopbackMode = mode;
    (void)HuxResetLink(node->AdapterHandle, &settings, nullptr);
    // The node's own permanent address is the destination, so the looped frames are addressed to
    // their sender.
    return _BrevGenericTestTransmitAndReceiveLockStep(node, parameters, node->PermanentNetAddress, data_length, data,
                                                      stop);
}

HUX_STATUS AnswerTestList(const UINT32* tests, UINT32 size, UINT32* count, UINT32* list) {
    // The count is the room on entry and the full number on return: room for 4 of 10 tests copies
    // 4 and answers 10. With room 0 nothing is copied, so a caller can ask for the size first.
    const UINT32 n = std::min(*count, size);
    if (n != 0)
        std::memcpy(list, tests, n * sizeof(UINT32));
    *count = size;
    return 0;
}

} // namespace sim::standin
