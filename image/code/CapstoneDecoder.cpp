// ARM64 and Thumb-2 through Capstone, with the details that give a branch's
// destination and an ADR's address.
#include <capstone/capstone.h>

#include <cstring>

#include "code/InstructionDecoder.h"

namespace {

class CapstoneInstructionDecoder final : public InstructionDecoder {
 public:
  // Opens ARM64 in its ARM mode, or 32-bit ARM in Thumb mode. If opening fails, the handle stays 0
  // and no instruction buffer is allocated, so every Decode returns false.
  explicit CapstoneInstructionDecoder(bool arm64) : m_arm64(arm64) {
    if (cs_open(arm64 ? CS_ARCH_ARM64 : CS_ARCH_ARM, arm64 ? CS_MODE_ARM : CS_MODE_THUMB, &m_handle) != CS_ERR_OK) {
      m_handle = 0;
      return;
    }
    // The detail (groups, operands, condition code) is what Decode reads for branch targets and
    // data addresses.
    cs_option(m_handle, CS_OPT_DETAIL, CS_OPT_ON);
    m_insn = cs_malloc(m_handle);
  }
  ~CapstoneInstructionDecoder() override {
    if (m_insn) cs_free(m_insn, 1);
    if (m_handle) cs_close(&m_handle);
  }
  CapstoneInstructionDecoder(const CapstoneInstructionDecoder&) = delete;
  CapstoneInstructionDecoder& operator=(const CapstoneInstructionDecoder&) = delete;

  bool Decode(const uint8_t* p, size_t n, uint64_t va, DecodedInstruction& out) override {
    if (!m_insn) return false;
    const uint8_t* code = p;
    // At most 4 bytes are offered, the longest encoding, so one call decodes the single
    // instruction at p; fewer are offered when the input runs short.
    size_t size = n < 4 ? n : 4;
    uint64_t address = va;
    if (!cs_disasm_iter(m_handle, &code, &size, &address, m_insn)) return false;
    out.length = static_cast<uint8_t>(m_insn->size);
    out.mnemonic = m_insn->mnemonic;
    out.text = m_insn->mnemonic;
    if (m_insn->op_str[0] != '\0') {
      out.text += ' ';
      out.text += m_insn->op_str;
    }
    // out may be reused across calls, so every field Decode can set is cleared first.
    out.branch.reset();
    out.data.reset();
    out.dataIsMemory = false;
    out.isJump = false;
    const cs_detail* d = m_insn->detail;
    if (!d) return true;
    bool branches = false;
    // An instruction counts as a branch when any of its groups is jump or call.
    for (uint8_t g = 0; g < d->groups_count; ++g)
      branches = branches || d->groups[g] == CS_GRP_JUMP || d->groups[g] == CS_GRP_CALL;
    if (m_arm64) {
      for (uint8_t i = 0; i < d->arm64.op_count; ++i) {
        const cs_arm64_op& op = d->arm64.operands[i];
        if (op.type != ARM64_OP_IMM) continue;
        // For branches an immediate operand becomes the target; for ADR and LDR it becomes the
        // data address. If there are several immediates, the last one wins.
        if (branches)
          out.branch = static_cast<uint64_t>(op.imm);
        else if (m_insn->id == ARM64_INS_ADR || m_insn->id == ARM64_INS_LDR)
          out.data = static_cast<uint64_t>(op.imm);
      }
      // Only B without a condition code counts as a jump on ARM64.
      out.isJump = m_insn->id == ARM64_INS_B && d->arm64.cc == ARM64_CC_INVALID;
    } else {
      for (uint8_t i = 0; i < d->arm.op_count; ++i) {
        const cs_arm_op& op = d->arm.operands[i];
        if (op.type == ARM_OP_IMM && branches) out.branch = static_cast<uint32_t>(op.imm);
      }
      // Thumb immediates are cut to 32 bits; only B with condition AL counts as a jump.
      out.isJump = m_insn->id == ARM_INS_B && d->arm.cc == ARM_CC_AL;
    }
    return true;
  }

  // The step between instruction starts: 4 bytes on ARM64, 2 in Thumb.
  unsigned Unit() const override { return m_arm64 ? 4 : 2; }
  unsigned Longest() const override { return 4; }

 private:
  bool m_arm64;
  csh m_handle = 0;
  cs_insn* m_insn = nullptr;
};

}  // namespace

std::unique_ptr<InstructionDecoder> MakeCapstoneDecoder(bool arm64) {
  return std::make_unique<CapstoneInstructionDecoder>(arm64);
}
