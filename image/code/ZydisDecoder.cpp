// i386 and AMD64 through Zydis, formatted in Intel syntax with addresses as
// absolute values.
#include <Zydis/Zydis.h>

#include "code/InstructionDecoder.h"

namespace {

// Holds one Zydis decoder and one Intel-syntax formatter set up for 32- or 64-bit mode; each
// Decode reports the text and any branch or data address as a VA.
class ZydisInstructionDecoder final : public InstructionDecoder {
 public:
  explicit ZydisInstructionDecoder(bool amd64) : m_amd64(amd64) {
    ZydisDecoderInit(&m_decoder, amd64 ? ZYDIS_MACHINE_MODE_LONG_64 : ZYDIS_MACHINE_MODE_LEGACY_32,
                     amd64 ? ZYDIS_STACK_WIDTH_64 : ZYDIS_STACK_WIDTH_32);
    ZydisFormatterInit(&m_formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    ZydisFormatterSetProperty(&m_formatter, ZYDIS_FORMATTER_PROP_HEX_UPPERCASE, ZYAN_FALSE);
    ZydisFormatterSetProperty(&m_formatter, ZYDIS_FORMATTER_PROP_ADDR_PADDING_ABSOLUTE, ZYDIS_PADDING_DISABLED);
    // "qword ptr" on every memory operand, as objdump and most listings write it.
    ZydisFormatterSetProperty(&m_formatter, ZYDIS_FORMATTER_PROP_FORCE_SIZE, ZYAN_TRUE);
  }

  bool Decode(const uint8_t* p, size_t n, uint64_t va, DecodedInstruction& out) override {
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
    // Invalid or cut-off bytes fail here, and the caller turns them into a db line.
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&m_decoder, p, n, &insn, ops))) return false;
    char text[256];
    if (!ZYAN_SUCCESS(ZydisFormatterFormatInstruction(&m_formatter, &insn, ops, insn.operand_count_visible, text,
                                                      sizeof text, va, nullptr)))
      return false;
    out.length = insn.length;
    out.text = text;
    const char* mnemonic = ZydisMnemonicGetString(insn.mnemonic);
    out.mnemonic = mnemonic ? mnemonic : "";
    out.branch.reset();
    out.data.reset();
    out.dataIsMemory = false;
    out.isJump = insn.meta.category == ZYDIS_CATEGORY_UNCOND_BR;
    // In 32-bit mode addresses wrap at 32 bits, so 0xFFFFFFF0 plus 0x20 gives 0x10.
    const uint64_t mask = m_amd64 ? ~uint64_t{0} : 0xFFFFFFFFu;
    // Relative immediates become branch targets only for calls and branches; in any other
    // instruction they become data.
    const bool branches = insn.meta.category == ZYDIS_CATEGORY_CALL || insn.meta.category == ZYDIS_CATEGORY_COND_BR ||
                          insn.meta.category == ZYDIS_CATEGORY_UNCOND_BR;
    for (uint8_t i = 0; i < insn.operand_count_visible; ++i) {
      const ZydisDecodedOperand& op = ops[i];
      if (op.type == ZYDIS_OPERAND_TYPE_IMMEDIATE) {
        ZyanU64 at = 0;
        if (op.imm.is_relative) {
          if (ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&insn, &op, va, &at))) (branches ? out.branch : out.data) = at & mask;
        } else if (!out.data) {
          // An immediate may be an address (push offset text); the caller
          // keeps it only when it lies in the image.
          out.data = op.imm.value.u & mask;
        }
      } else if (op.type == ZYDIS_OPERAND_TYPE_MEMORY && (op.mem.type == ZYDIS_MEMOP_TYPE_MEM || op.mem.type == ZYDIS_MEMOP_TYPE_AGEN)) {
        // EIP- and RIP-relative addresses are computed from va and the instruction's length.
        const bool ipRelative = op.mem.base == ZYDIS_REGISTER_RIP || op.mem.base == ZYDIS_REGISTER_EIP;
        if (op.mem.segment != ZYDIS_REGISTER_DS && op.mem.segment != ZYDIS_REGISTER_SS &&
            op.mem.segment != ZYDIS_REGISTER_NONE && !ipRelative)
          continue;  // fs:/gs: (the TEB), not the image
        ZyanU64 at = 0;
        if (ipRelative) {
          if (!ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&insn, &op, va, &at))) continue;
        } else if (op.mem.base == ZYDIS_REGISTER_NONE && op.mem.disp.has_displacement) {
          // An absolute address, or the start of a table an index selects in.
          at = static_cast<uint64_t>(op.mem.disp.value);
        } else {
          continue;
        }
        out.data = at & mask;
        // An address generation (lea) reports its address but leaves dataIsMemory false, so NameOf
        // never takes it for a jump through an import slot.
        out.dataIsMemory = op.mem.type == ZYDIS_MEMOP_TYPE_MEM;
      }
    }
    return true;
  }

  unsigned Unit() const override { return 1; }
  unsigned Longest() const override { return ZYDIS_MAX_INSTRUCTION_LENGTH; }

 private:
  bool m_amd64;
  ZydisDecoder m_decoder{};
  ZydisFormatter m_formatter{};
};

}  // namespace

std::unique_ptr<InstructionDecoder> MakeZydisDecoder(bool amd64) {
  return std::make_unique<ZydisInstructionDecoder>(amd64);
}
