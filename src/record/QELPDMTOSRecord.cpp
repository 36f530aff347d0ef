// The table record: filling, clearing, copying and the compressed type name.
#include "QELPDMTOSRecord.h"

#include <cstddef>

namespace {

struct TypeCode {
  const char* _FullName;
  const char* _Code;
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

}  // namespace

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
  if (_Object) _Object->AddRef();
}

QELPDMTOSRecord& QELPDMTOSRecord::operator=(const QELPDMTOSRecord& iOther) {
  if (this == &iOther) return *this;
  // Copy what can throw first, so a failure leaves this record as it was.
  QELString type(iOther._Type);
  _SEQUENCE_octet uuid(iOther._Uuid);
  _SEQUENCE_octet histo(iOther._HistoUuid);
  QELBaseUnknown* old = _Object;
  if (iOther._Object) iOther._Object->AddRef();
  _Object = iOther._Object;
  if (old) old->Release();
  _PrevInUuidCell = iOther._PrevInUuidCell;
  _NextInUuidCell = iOther._NextInUuidCell;
  _PrevInHistoUuidCell = iOther._PrevInHistoUuidCell;
  _NextInHistoUuidCell = iOther._NextInHistoUuidCell;
  _Type = type;
  _Uuid = uuid;
  _HistoUuid = histo;
  return *this;
}

QELPDMTOSRecord::~QELPDMTOSRecord() {
  _Uuid.length(0);
  _HistoUuid.length(0);
  if (_Object) _Object->Release();
  _Object = nullptr;
  _PrevInUuidCell = _NextInUuidCell = nullptr;
  _PrevInHistoUuidCell = _NextInHistoUuidCell = nullptr;
}

QELUnicodeString QELPDMTOSRecord::GetType() const { return UncompressType(); }

void QELPDMTOSRecord::Dump() const {}

HRESULT QELPDMTOSRecord::Init(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                              QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject) return E_INVALIDARG;
  _Uuid = iUuid;
  _HistoUuid = iHistoUuid;
  _Object = iObject;
  _Object->AddRef();
  _Type = iType.ConvertToChar();
  CompressType();
  return S_OK;
}

void QELPDMTOSRecord::Clear() {
  _Uuid.length(0);
  _HistoUuid.length(0);
  if (_Object) _Object->Release();
  _Object = nullptr;
  _Type = "DELETED";
  _PrevInUuidCell = nullptr;
  _NextInUuidCell = nullptr;
  _PrevInHistoUuidCell = nullptr;
  _NextInHistoUuidCell = nullptr;
}

void QELPDMTOSRecord::CompressType() {
  for (const TypeCode& t : kTypeCodes) {
    if (_Type == t._FullName) {
      _Type = t._Code;
      return;
    }
  }
}

QELUnicodeString QELPDMTOSRecord::UncompressType() const {
  QELUnicodeString type(_Type.CastToCharPtr());
  for (const TypeCode& t : kTypeCodes) {
    if (type == t._Code) return QELUnicodeString(t._FullName);
  }
  return type;
}
