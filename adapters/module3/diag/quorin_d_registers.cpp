// The 10-gigabit register tests: each generation writes two patterns into
// its registers and compares what comes back, through a register script the
// framework's script engine runs. Registers keep only their implemented
// bits, so the expected values of a pair say which bits a register has.
#include "quorin_d.h"

#include "diag/engines/brevengines.h"

#include "quorin_api.h"
#include "quorin_i.h"

namespace {

constexpr UINT32 kFirstPattern = 0xAAAAAAAAu;
constexpr UINT32 kSecondPattern = 0x55555555u;

// Appends the steps of a script, stopping at the first that fails.
class ScriptBuilder {
  public:
    explicit ScriptBuilder(BREV_ADAPTER_NODE* Node) : node_(Node) {}

    void Write(UINT32 Offset, UINT32 Value) { Add(BREV_SCRIPT_WRITE, Offset, Value, BREV_SCRIPT_NO_MASK); }
    void Compare(UINT32 Offset, UINT32 Value, UINT32 Mask = BREV_SCRIPT_NO_MASK) {
        Add(BREV_SCRIPT_COMPARE, Offset, Value, Mask);
    }
    // Writes two values and compares each under a mask.
    void Pair(UINT32 Offset, UINT32 First, UINT32 FirstExpected, UINT32 Second, UINT32 SecondExpected,
              UINT32 Mask = BREV_SCRIPT_NO_MASK) {
        Write(Offset, First);
        Compare(Offset, FirstExpected, Mask);
        Write(Offset, Second);
        Compare(Offset, SecondExpected, Mask);
    }
    // The two patterns, each expected back as written.
    void Patterns(UINT32 Offset) { Pair(Offset, kFirstPattern, kFirstPattern, kSecondPattern, kSecondPattern); }
    // The two patterns with the values they read back as.
    void Patterns(UINT32 Offset, UINT32 FirstExpected, UINT32 SecondExpected) {
        Pair(Offset, kFirstPattern, FirstExpected, kSecondPattern, SecondExpected);
    }
    HUX_STATUS Status() const { return status_; }

  private:
    void Add(UINT32 Operation, UINT32 Offset, UINT32 Value, UINT32 Mask) {
        if (status_ == HUX_SUCCESS)
            status_ = _BrevAddRegisterScriptNode(node_, Operation, BREV_SCRIPT_CSR, Offset, Value, Mask, 0);
    }

    BREV_ADAPTER_NODE* node_;
    HUX_STATUS status_ = HUX_SUCCESS;
};

// The flow-control timers 0x3200 to 0x320C.
void AddFlowControlTimers(ScriptBuilder& Script) {
    for (UINT32 offset = 0x3200; offset <= 0x320C; offset += 4)
        Script.Patterns(offset);
}

// A transmit ring's base address pair: high half, then the low half with
// its 128-byte alignment.
void AddTransmitBase(ScriptBuilder& Script, UINT32 Queue) {
    Script.Patterns(0x6004 + 0x40 * Queue);
    Script.Patterns(0x6000 + 0x40 * Queue, 0xAAAAAA80u, 0x55555500u);
}

// A receive ring's base pair from the second generation on: the low half
// written with values it keeps.
void AddReceiveBase(ScriptBuilder& Script, UINT32 Base) {
    Script.Patterns(Base + 4);
    Script.Pair(Base, 0xAAAAAA80u, 0xAAAAAA80u, 0x55555580u, 0x55555580u);
}

// The packet-buffer sizes of the second generation on: the transmit side
// compared without its low seven bits.
void AddPacketBufferSizes(ScriptBuilder& Script) {
    for (UINT32 n = 0; n < 8; ++n) {
        Script.Pair(0xCC00 + 4 * n, 0x000AAC00u, 0x000AAC00u, 0x00055C00u, 0x00055C00u, 0xFFFFFF80u);
        Script.Pair(0x3C00 + 4 * n, 0x000AAC00u, 0x000AAC00u, 0x00055C00u, 0x00055C00u);
    }
}

void AddFirstGeneration(ScriptBuilder& Script) {
    Script.Patterns(0x0200, 0x8A8A8AAAu, 0x45454545u);
    Script.Patterns(0x0810);
    AddFlowControlTimers(Script);
    Script.Patterns(0x5008, 0x00020AAAu, 0x00014555u);
    Script.Patterns(0x3D04);
    for (UINT32 n = 0; n < 32; ++n)
        AddTransmitBase(Script, n);
    for (UINT32 n = 0; n < 64; ++n) {
        Script.Patterns(0x1004 + 0x40 * n);
        Script.Patterns(0x1000 + 0x40 * n, 0xAAAAAA80u, 0x55555500u);
    }
    for (UINT32 n = 0; n < 8; ++n) {
        Script.Patterns(0xCC00 + 4 * n, 0x000AA800u, 0x00055400u);
        Script.Patterns(0x3C00 + 4 * n, 0x000AA800u, 0x00055400u);
    }
    Script.Patterns(0x4298);
    Script.Patterns(0x11010, 0xA800000Au, 0x50000005u);
}

void AddSecondGeneration(ScriptBuilder& Script) {
    Script.Patterns(0x0810);
    AddFlowControlTimers(Script);
    for (UINT32 n = 0; n < 32; ++n)
        AddTransmitBase(Script, n);
    for (UINT32 n = 0; n < 64; ++n)
        AddReceiveBase(Script, 0x1000 + 0x40 * n);
    AddPacketBufferSizes(Script);
    Script.Patterns(0x4298);
    Script.Patterns(0x11010, 0xA80000AAu, 0x50000055u);
}

void AddThirdGeneration(ScriptBuilder& Script, HUX_MAC_TYPE Mac) {
    Script.Patterns(0x0810);
    Script.Patterns(0x4330);
    Script.Patterns(0xF630);
    AddFlowControlTimers(Script);
    for (UINT32 n = 0; n < 128; ++n) {
        AddTransmitBase(Script, n);
        AddReceiveBase(Script, n < 64 ? 0x1000 + 0x40 * n : 0xD000 + 0x40 * (n - 64));
    }
    AddPacketBufferSizes(Script);
    if (Mac == hux_quorin::kMacPendrow)
        Script.Patterns(0x11010, 0xA80000AAu, 0x50000055u);
}

// Resets the chip, runs the script, frees it and resets again; the failing
// register goes to the caller.
template <class Build> HUX_STATUS RunRegisterScript(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, Build build) {
    quorin_hw* hw = &_HuxQuorinInterface(Node->AdapterHandle)->Shared;
    (void)quorin_reset_hw(hw);
    ScriptBuilder script(Node);
    build(script);
    UINT32 failing = 0;
    UINT32 value = 0;
    HUX_STATUS status = script.Status();
    if (status == HUX_SUCCESS)
        status = BrevTestRegistersFromScriptStructure(Node, &failing, &value, nullptr);
    if (FailingRegister != nullptr)
        *FailingRegister = failing;
    (void)_BrevFreeRegisterScriptStructure(Node);
    (void)quorin_reset_hw(hw);
    return status;
}

} // namespace

HUX_STATUS _BrevQuorinTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    (void)Stop;
    return RunRegisterScript(Node, FailingRegister, [](ScriptBuilder& script) { AddFirstGeneration(script); });
}

HUX_STATUS _BrevQuorinHalbrineTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    (void)Stop;
    return RunRegisterScript(Node, FailingRegister, [](ScriptBuilder& script) { AddSecondGeneration(script); });
}

HUX_STATUS _BrevQuorinPendrowTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    (void)Stop;
    const HUX_MAC_TYPE mac = HuxGetMacType(Node->AdapterHandle);
    return RunRegisterScript(Node, FailingRegister, [mac](ScriptBuilder& script) { AddThirdGeneration(script, mac); });
}
