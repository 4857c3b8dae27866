// The table of part kinds: every part the directories view, the text dump
// and the fuzz target show, in the order of the view's tree and of the dump.
// A new part is a file of its own (its kind and functions) and a line here.
#include "parts/DirectoryParts.h"

extern const PartKind kTlsPart;
extern const PartKind kDebugPart;
extern const PartKind kLoadConfigPart;
extern const PartKind kDelayImportPart;
extern const PartKind kBoundImportPart;
extern const PartKind kExceptionPart;
extern const PartKind kClrPart;
extern const PartKind kCoffSymbolPart;
extern const PartKind kSignaturePart;
extern const PartKind kRichPart;
extern const PartKind kChecksumPart;
extern const PartKind kOverlayPart;
extern const PartKind kFindingsPart;

namespace {

constexpr const PartKind* kKinds[] = {
    &kTlsPart,       &kDebugPart,     &kLoadConfigPart, &kDelayImportPart, &kBoundImportPart,
    &kExceptionPart, &kClrPart,       &kCoffSymbolPart, &kSignaturePart,   &kRichPart,
    &kChecksumPart,  &kOverlayPart,   &kFindingsPart,
};

}  // namespace

std::span<const PartKind* const> PartKinds() { return kKinds; }
