// The findings: what is odd about the image, each with its id, severity and
// the place it concerns.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// The Findings part is always listed, even with no findings, and its label carries the count.
void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  out.Add(self, "Findings (" + Dec(d.findings.size()) + ")");
}

PartRows Rows(const PartQuery& q) {
  PartRows rows;
  for (const Finding& f : q.parts.findings)
    rows.push_back({f.id, SeverityName(f.severity), f.message, f.place == Finding::kOffset ? H64(f.at) : "",
                    f.place == Finding::kRva ? H64(f.at) : ""});
  return rows;
}

PartFields Summary(const PartQuery& q) { return {{"Findings", q.parts.FindingsLine()}}; }

PartFields Details(const PartQuery& q, size_t row) {
  // A row index past the findings yields no fields.
  if (row >= q.parts.findings.size()) return {};
  const Finding& f = q.parts.findings[row];
  PartFields out = {{"Id", f.id}, {"Severity", SeverityName(f.severity)}, {"Message", f.message}};
  if (f.place == Finding::kOffset) out.push_back({"Offset", H64(f.at)});
  if (f.place == Finding::kRva) out.push_back({"RVA", H64(f.at)});
  return out;
}

}  // namespace

extern const PartKind kFindingsPart{
    .columns = {"Id|Severity|Message|Offset|RVA", HexColumns({3, 4})},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .details = Details,
};
