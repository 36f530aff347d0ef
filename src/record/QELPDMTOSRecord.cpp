// The table record: filling, clearing, copying and the compressed type name.
#include "QELPDMTOSRecord.h"

#include <cstddef>
#include <cstring>

#include "host/Host.h"

namespace {

struct TypeCode {
  const char* fullName_;
  const char* code_;
};

// Order matters: compression and expansion both stop at the first match.
const TypeCode kTypeCodes[] = {
    {"ArvexReference", "1"},
    {"ArvexRoot", "2"},
    {"ArvexInstance", "3"},
    {"ArvexAR", "4"},
    {"ArvexGCO", "5"},
    {"ArvexConnectionInstance", "6"},
    {"ArvexConnectorInstance", "7"},
    {"ArvexConnectionReference", "8"},
    {"ArvexConnectorReference", "9"},
    {"ArvexConnectionRoot", "A"},
    {"ArvexSpecInstance", "B"},
    {"ArvexTempoInstance", "C"},
    {"PUBLICATION_", "D"},
};

// The code of a known full name, else the name itself.
const char* CodeOf(const char* iName) {
  for (const TypeCode& t : kTypeCodes) {
    if (std::strcmp(iName, t.fullName_) == 0) return t.code_;
  }
  return iName;
}

}  // namespace

// Records fill bucket arrays by the ten thousand: their size is the table's
// memory footprint and the stride of every chain walk.
static_assert(sizeof(QELPDMTOSRecord) <= 160, "a record takes at most 160 octets");

QELPDMTOSRecord::QELPDMTOSRecord()
    : _Object(nullptr),
      _PrevInUuidCell(nullptr),
      _NextInUuidCell(nullptr),
      _PrevInHistoUuidCell(nullptr),
      _NextInHistoUuidCell(nullptr),
      _Type("UNDEF") {}

QELPDMTOSRecord::QELPDMTOSRecord(const QELPDMTOSRecord& iOther)
    : _Object(iOther._Object),
      _PrevInUuidCell(iOther._PrevInUuidCell),
      _NextInUuidCell(iOther._NextInUuidCell),
      _PrevInHistoUuidCell(iOther._PrevInHistoUuidCell),
      _NextInHistoUuidCell(iOther._NextInHistoUuidCell),
      _Type(iOther._Type),
      _Uuid(iOther._Uuid),
      _HistoUuid(iOther._HistoUuid) {
  // Taken last: a member copy that throws leaves no reference behind.
  if (_Object) qelpdmtos::host::AddRef(_Object);
}

QELPDMTOSRecord& QELPDMTOSRecord::operator=(const QELPDMTOSRecord& iOther) {
  if (this == &iOther) return *this;
  // What can throw comes before any reference moves: a copy that fails
  // leaves this record as it was and every count untouched.
  _SEQUENCE_octet uuid(iOther._Uuid);
  _SEQUENCE_octet histo(iOther._HistoUuid);
  _Type = iOther._Type;
  _Uuid.swap(uuid);
  _HistoUuid.swap(histo);
  QELBaseUnknown* old = _Object;
  if (iOther._Object) qelpdmtos::host::AddRef(iOther._Object);
  _Object = iOther._Object;
  _PrevInUuidCell = iOther._PrevInUuidCell;
  _NextInUuidCell = iOther._NextInUuidCell;
  _PrevInHistoUuidCell = iOther._PrevInHistoUuidCell;
  _NextInHistoUuidCell = iOther._NextInHistoUuidCell;
  // Given back once the record is whole: a Release that throws leaves the
  // copy complete.
  if (old) qelpdmtos::host::Release(old);
  return *this;
}

// A destructor cannot fail: a Release that throws here is swallowed (the
// reference was given back all the same, and the record names it no more).
QELPDMTOSRecord::~QELPDMTOSRecord() {
  try {
    Clear();
  } catch (...) {
  }
}

QELUnicodeString QELPDMTOSRecord::GetType() const { return UncompressType(); }

void QELPDMTOSRecord::Dump() const {}

QELBaseUnknown* QELPDMTOSRecord::GetObject() const { return _Object; }
QELPDMTOSRecord* QELPDMTOSRecord::GetNextInUuidCell() const { return _NextInUuidCell; }
QELPDMTOSRecord* QELPDMTOSRecord::GetPrevInUuidCell() const { return _PrevInUuidCell; }
QELPDMTOSRecord* QELPDMTOSRecord::GetNextInHistoUuidCell() const { return _NextInHistoUuidCell; }
QELPDMTOSRecord* QELPDMTOSRecord::GetPrevInHistoUuidCell() const { return _PrevInHistoUuidCell; }
void QELPDMTOSRecord::SetNextInUuidCell(QELPDMTOSRecord* iRecord) { _NextInUuidCell = iRecord; }
void QELPDMTOSRecord::SetPrevInUuidCell(QELPDMTOSRecord* iRecord) { _PrevInUuidCell = iRecord; }
void QELPDMTOSRecord::SetNextInHistoUuidCell(QELPDMTOSRecord* iRecord) {
  _NextInHistoUuidCell = iRecord;
}
void QELPDMTOSRecord::SetPrevInHistoUuidCell(QELPDMTOSRecord* iRecord) {
  _PrevInHistoUuidCell = iRecord;
}

HRESULT QELPDMTOSRecord::Init(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                              QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject) return E_INVALIDARG;
  _Uuid = iUuid;
  _HistoUuid = iHistoUuid;
  // The reference is taken before the record names the object: an AddRef
  // that throws leaves no pointer behind for the undoing Clear to release.
  qelpdmtos::host::TakeReference(iObject);
  _Object = iObject;
  // Coded before it is stored: a long full name never passes through _Type,
  // where it would leave the record holding a heap block for good.
  _Type = CodeOf(iType.ConvertToChar());
  return S_OK;
}

void QELPDMTOSRecord::Clear() {
  // A free record keeps no heap room: a registration undone after its long
  // keys were copied in leaves nothing of itself behind.
  _SEQUENCE_octet().swap(_Uuid);
  _SEQUENCE_octet().swap(_HistoUuid);
  // The record is free before the object hears of it: a Release that throws
  // finds it emptied, with nothing left to give back twice.
  QELBaseUnknown* object = _Object;
  _Object = nullptr;
  _Type = "DELETED";
  _PrevInUuidCell = nullptr;
  _NextInUuidCell = nullptr;
  _PrevInHistoUuidCell = nullptr;
  _NextInHistoUuidCell = nullptr;
  if (object) qelpdmtos::host::GiveReference(object);
}

void QELPDMTOSRecord::CompressType() {
  const char* stored = _Type.CastToCharPtr();
  const char* code = CodeOf(stored);
  if (code != stored) _Type = code;
}

const char* QELPDMTOSRecord::TypeText() const {
  const char* stored = _Type.CastToCharPtr();
  for (const TypeCode& t : kTypeCodes) {
    if (std::strcmp(stored, t.code_) == 0) return t.fullName_;
  }
  return stored;
}

QELUnicodeString QELPDMTOSRecord::UncompressType() const { return QELUnicodeString(TypeText()); }
