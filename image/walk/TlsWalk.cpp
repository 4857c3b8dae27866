/*
 * Reads the TLS directory of a PE image and walks its callback array. The directory is read in its
 * 32- or 64-bit form, chosen by pointer size, into one TlsDirectory record. Then the array is read
 * one pointer at a time from the RVA of AddressOfCallBacks, and each entry is handed to a caller's
 * function. The end field records why the walk stopped. The one-argument WalkTls wraps the walk,
 * keeping callbacks in a vector while the row budget allows.
 */
#include "walk/TlsWalk.h"

#include <iterator>

#include "format/DirectoryStructs.h"
#include "format/EnumText.h"
#include "walk/OutputBound.h"
#include "walk/RvaReader.h"

namespace {

// Copies the directory's fields into the shared record, widening the 32-bit form. It returns false
// when the reader cannot read a whole directory at the RVA.
template <class Dir>
bool ReadDirectory(const RvaReader& reader, uint32_t rva, TlsDirectory& out) {
  const auto d = reader.Value<Dir>(rva);
  if (!d) return false;
  out.StartAddressOfRawData = d->StartAddressOfRawData;
  out.EndAddressOfRawData = d->EndAddressOfRawData;
  out.AddressOfIndex = d->AddressOfIndex;
  out.AddressOfCallBacks = d->AddressOfCallBacks;
  out.SizeOfZeroFill = d->SizeOfZeroFill;
  out.Characteristics = d->Characteristics;
  return true;
}

}  // namespace

TlsDirectory WalkTls(const CPeParser& parser) {
  // Keeps each callback while the callbacks kept cost less than the output bound.
  std::vector<TlsCallback> kept;
  RowBudget budget(parser.Bytes());
  TlsDirectory tls = WalkTls(parser, [&](const TlsCallback& c) {
    // A refused callback returns false, so the walk ends as kBound and the count leaves that entry
    // out.
    if (!budget.Keep(c.section.size())) return false;
    kept.push_back(c);
    return true;
  });
  tls.callbacks = std::move(kept);
  return tls;
}

TlsDirectory WalkTls(const CPeParser& parser, const std::function<bool(const TlsCallback&)>& callback) {
  TlsDirectory tls;
  RvaReader reader(parser);
  const auto dir = reader.DirectoryStart(DirectoryIndex::kTls);
  // With no directory, or one that cannot be read, end stays kNone and the other fields stay zero.
  if (!dir) return tls;
  const bool read = reader.PointerSize() == 8 ? ReadDirectory<IMAGE_TLS_DIRECTORY64>(reader, dir->rva, tls)
                                              : ReadDirectory<IMAGE_TLS_DIRECTORY32>(reader, dir->rva, tls);
  if (!read) return tls;
  tls.directoryRva = dir->rva;
  tls.directorySize = dir->size;
  tls.fileOffset = dir->offset;
  if (tls.AddressOfCallBacks == 0) {
    tls.end = TlsDirectory::kNoCallbacks;
    return tls;
  }
  // The callback array needs an RVA that maps to a file offset. Otherwise nothing is walked.
  const auto first = reader.VaToRva(tls.AddressOfCallBacks);
  if (!first || !reader.Offset(*first)) {
    tls.end = TlsDirectory::kNotPlaced;
    return tls;
  }
  const uint64_t step = reader.PointerSize();
  // This is the most pointers the file could hold. For example, a 4096-byte PE64 file allows 512
  // entries. end is preset to kBudget, so running through every step leaves that reason.
  const uint64_t budget = parser.Bytes().size() / step;
  tls.end = TlsDirectory::kBudget;
  for (uint64_t k = 0; k < budget; ++k) {
    const uint64_t rva = uint64_t(*first) + k * step;
    const auto va = reader.Pointer(rva);
    if (!va) {
      tls.end = TlsDirectory::kPastFile;
      break;
    }
    if (*va == 0) {
      tls.end = TlsDirectory::kComplete;
      break;
    }
    TlsCallback c;
    c.va = *va;
    // The VA may not convert to an RVA, and the section is looked up only when it does.
    c.rva = reader.VaToRva(*va);
    if (c.rva) c.section = reader.SectionOf(*c.rva);
    if (!callback(c)) {
      tls.end = TlsDirectory::kBound;
      break;
    }
    // count grows only for callbacks the function accepted.
    ++tls.count;
  }
  return tls;
}

const char* TlsEndText(TlsDirectory::End end) {
  static constexpr const char* kTexts[] = {"none",      "no callbacks", "complete",      "not placed",
                                           "past file", "budget",       kOutputBoundText};
  // The texts follow the enum order, and the assert keeps their count equal to the number of End
  // values.
  static_assert(std::size(kTexts) == TlsDirectory::kBound + 1);
  return EnumText(end, kTexts);
}
