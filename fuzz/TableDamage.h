// TableDamage: one fault put by hand into a sound table, for the whole-table
// checker and the statistics to meet, and taken out again exactly.
//
// Each damage writes a few fields of the manager, its buckets, its records or
// the indexes beside its chains (through the test-only inspector, or the
// indexes' own fields), and notes in an Undo how to write each back; Undo::Run
// restores them in the reverse order, so that the table is again what the
// model describes, octet for octet. A damage that cannot be made on the table
// as it is (no such record, no indexes) does nothing and says so.
//
// The faults are of the kinds the checker names: bucket list, bucket sizes,
// chain links (to no record, astray, cycles), free records chained, keys that
// hash elsewhere or do not reduce, the free list (cycles, live records, records
// left off), free records that keep keys, links or a type, a head array
// missing; and for the indexes: directory, slots, counts, the UUID slot table
// naming another record, history-group links.
//
// Thread rules: one thread, the table's.
#ifndef TableDamage_h
#define TableDamage_h

#include <functional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"

namespace tablefuzz {

// Writes to undo, newest first.
class Undo {
 public:
  Undo() = default;
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() { Run(); }

  // Field iField given iValue, its value kept for Run.
  template <class T, class U>
  void Set(T& ioField, const U& iValue) {
    T kept = ioField;
    restore_.push_back([&ioField, kept] { ioField = kept; });
    ioField = iValue;
  }
  // iDo now, iUndo at Run.
  void Do(const std::function<void()>& iDo, std::function<void()> iUndo) {
    iDo();
    restore_.push_back(std::move(iUndo));
  }
  bool Empty() const { return restore_.empty(); }
  void Run() {
    while (!restore_.empty()) {
      restore_.back()();
      restore_.pop_back();
    }
  }

 private:
  std::vector<std::function<void()>> restore_;
};

// What a damage made, and what may read the table while it lasts.
struct Damage {
  bool done_ = false;       // a fault was put in (else nothing was changed)
  bool indexes_ = false;    // in the indexes beside the chains: the checker's "acceleration:" lines
  bool statistics_ = true;  // the statistics may measure the damaged table
  bool dump_ = false;       // the dump may run (it follows the bucket list and the free list)
  bool freeListOff_ = false;  // the dump reports the free list's count as wrong
  std::string expect_;        // a piece of a line the checker must print for it (or none)
};

typedef Damage (*DamageMaker)(QELPDMTOSManager& ioTable, unsigned iKind, Reader& ioInput,
                              Undo& oUndo);

// Damage of the manager's own structure: iKind picks the kind, the input its
// record and variant.
Damage DamageTable(QELPDMTOSManager& ioTable, unsigned iKind, Reader& ioInput, Undo& oUndo);
// Damage of the indexes beside the chains (none: nothing done).
Damage DamageIndexes(QELPDMTOSManager& ioTable, unsigned iKind, Reader& ioInput, Undo& oUndo);

// The indexes are left as they are but no longer describe the manager (as if
// its buckets or chain count had been changed by hand): the next chain step
// drops them, the next bucket builds them again. False when it has none.
bool UnsettleIndexes(QELPDMTOSManager& ioTable, unsigned iHow);

// Whether the table keeps indexes beside its chains that describe it now.
bool IndexesUsable(const QELPDMTOSManager& iTable);

// The last record of the chain (iHistory: of the history index) of a live
// record chosen by iPick led on to iTo, or, for a null iTo, back to that
// record: a cycle, whose walk never ends. False when the table has no live
// record.
bool LeadChainTo(QELPDMTOSManager& ioTable, bool iHistory, unsigned iPick, QELPDMTOSRecord* iTo,
                 Undo& oUndo);
// iForeign, a record of no bucket, linked by hand behind the last record of
// iLive's UUID chain (iBoth: and of its history chain).
bool LinkBehind(QELPDMTOSRecord& iLive, QELPDMTOSRecord& ioForeign, bool iBoth, Undo& oUndo);
// The UUID slot table told that keys may repeat (as a private re-key tells it): a
// record leaving it hands its entry to the next record of its key. False
// without a usable UUID slot table.
bool MayRepeat(QELPDMTOSManager& ioTable, Undo& oUndo);
// The previous link of a live record past the head of its chain cut: a walk
// back from the chain's end stops there. False when no record has one.
bool CutPrevious(QELPDMTOSManager& ioTable, bool iHistory, unsigned iPick, Undo& oUndo);

}  // namespace tablefuzz

#endif
