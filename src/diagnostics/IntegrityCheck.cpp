// TOSAssert and the link check of one record against the two indexes.
#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "index/ChainLinks.h"

namespace {

// What is reported when a record's links in one index disagree with it.
struct LinkMessages {
  const char* badPrevious_;  // the previous record hashes to another chain
  const char* notHead_;      // no previous record, yet not the head entry
  const char* badNext_;      // the next record hashes to another chain
};

const LinkMessages kUuidMessages = {"_PrevInUuidCell Link list corrupted",
                                    "_FirstInUuidCell should point to record",
                                    "_NextInUuidCell Link list corrupted"};
const LinkMessages kHistoMessages = {"_PrevInHistoUuidCell Link list corrupted",
                                     "_FirstInHistoUuidCell should point to record",
                                     "_NextInHistoUuidCell Link list corrupted"};

// The record's neighbours in one index hash to its own chain, and a record
// without a previous link is that chain's head entry.
template <class Links>
void CheckLinks(const QELPDMTOSManager& iManager, const QELPDMTOSRecord& iRecord,
                const LinkMessages& iMessages) {
  typedef qelpdmtos::Chain<Links> Chain;
  const int h = Chain::Hash(iManager, Chain::Key(iRecord));
  if (const QELPDMTOSRecord* prev = Chain::Prev(iRecord)) {
    if (Chain::Hash(iManager, Chain::Key(*prev)) != h)
      qelpdmtos::host::IntegrityLog(iMessages.badPrevious_);
  } else if (Chain::Head(iManager, h) != &iRecord) {
    qelpdmtos::host::IntegrityLog(iMessages.notHead_);
  }
  const QELPDMTOSRecord* next = Chain::Next(iRecord);
  if (next && Chain::Hash(iManager, Chain::Key(*next)) != h)
    qelpdmtos::host::IntegrityLog(iMessages.badNext_);
}

}  // namespace

void QELPDMTOSManager::TOSAssert(char* iMessage, const QELPDMTOSRecord*) const {
  qelpdmtos::host::IntegrityLog(iMessage);
}

void QELPDMTOSManager::CheckRecordIntegrity(const QELPDMTOSRecord* iRecord) const {
  if (!iRecord) return;
  CheckLinks<qelpdmtos::UuidLinks>(*this, *iRecord, kUuidMessages);
  CheckLinks<qelpdmtos::HistoLinks>(*this, *iRecord, kHistoMessages);
}
