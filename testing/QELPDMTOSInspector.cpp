#include "QELPDMTOSInspector.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(QELPDMTOS_INSPECT_MODULE)
#include "record/BucketCounter.h"
std::uint16_t& QELPDMTOSInspector::BucketCounterRef() { return BucketCounter; }
#endif

QELPDMTOSInspector::ManagerOffsets QELPDMTOSInspector::ManagerFieldOffsets() {
  static_assert(std::is_standard_layout<Manager>::value, "offsetof needs a standard layout");
  return {offsetof(Manager, _HashSize), offsetof(Manager, _FirstInUuidCell),
          offsetof(Manager, _FirstInHistoUuidCell), offsetof(Manager, _FirstBucket),
          offsetof(Manager, _FirstFreeRecord)};
}

std::size_t QELPDMTOSInspector::RecordFieldOffset(const std::string& iField) {
  static_assert(std::is_standard_layout<Record>::value, "offsetof needs a standard layout");
  static const std::pair<const char*, std::size_t> kFields[] = {
      {"_Object", offsetof(Record, _Object)},
      {"_PrevInUuidCell", offsetof(Record, _PrevInUuidCell)},
      {"_NextInUuidCell", offsetof(Record, _NextInUuidCell)},
      {"_PrevInHistoUuidCell", offsetof(Record, _PrevInHistoUuidCell)},
      {"_NextInHistoUuidCell", offsetof(Record, _NextInHistoUuidCell)},
      {"_Type", offsetof(Record, _Type)},
      {"_Uuid", offsetof(Record, _Uuid)},
      {"_HistoUuid", offsetof(Record, _HistoUuid)},
  };
  for (const auto& f : kFields)
    if (iField == f.first) return f.second;
  return std::string::npos;
}

int QELPDMTOSInspector::BucketCount(const Manager& iM) {
  int n = 0;
  for (const QELPDMTOSBucket* b = iM._FirstBucket; b; b = b->_Next) ++n;
  return n;
}

long long QELPDMTOSInspector::FreeListLength(const Manager& iM) {
  long long n = 0;
  for (const Record* r = iM._FirstFreeRecord; r; r = r->_NextInUuidCell) ++n;
  return n;
}

long long QELPDMTOSInspector::CheckAllRecords(const Manager& iM) {
  long long n = 0;
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (Record* r = iM.GetNextTOSRecord(bucket, index, 0); r;
       r = iM.GetNextTOSRecord(bucket, index, 0)) {
    iM.CheckRecordIntegrity(r);
    ++n;
  }
  return n;
}
