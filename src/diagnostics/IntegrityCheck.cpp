// TOSAssert and the link check of one record against the two indexes.
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"

void QELPDMTOSManager::TOSAssert(char* iMessage, const QELPDMTOSRecord*) const {
  QELSysLogAbend(iMessage);
}

void QELPDMTOSManager::CheckRecordIntegrity(const QELPDMTOSRecord* iRecord) const {
  if (!iRecord) return;
  const int h = HashFunction(iRecord->_Uuid);
  if (iRecord->_PrevInUuidCell) {
    if (HashFunction(iRecord->_PrevInUuidCell->_Uuid) != h)
      QELSysLogAbend("_PrevInUuidCell Link list corrupted");
  } else if (_FirstInUuidCell[h] != iRecord) {
    QELSysLogAbend("_FirstInUuidCell should point to record");
  }
  if (iRecord->_NextInUuidCell && HashFunction(iRecord->_NextInUuidCell->_Uuid) != h)
    QELSysLogAbend("_NextInUuidCell Link list corrupted");

  const int hh = FullHashFunction(iRecord->_HistoUuid);
  if (iRecord->_PrevInHistoUuidCell) {
    if (FullHashFunction(iRecord->_PrevInHistoUuidCell->_HistoUuid) != hh)
      QELSysLogAbend("_PrevInHistoUuidCell Link list corrupted");
  } else if (_FirstInHistoUuidCell[hh] != iRecord) {
    QELSysLogAbend("_FirstInHistoUuidCell should point to record");
  }
  if (iRecord->_NextInHistoUuidCell &&
      FullHashFunction(iRecord->_NextInHistoUuidCell->_HistoUuid) != hh)
    QELSysLogAbend("_NextInHistoUuidCell Link list corrupted");
}
