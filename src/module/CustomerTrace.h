// CustomerTrace: the library's customer trace channel, "ARVEXDMTraces".
//
// One QELPDMCustTrace with static storage duration, private to the library,
// shared by every manager. It is built by the library's only dynamic
// initialiser when the library is loaded and destroyed by its exit list when
// it is unloaded. Writers test its activity inline before building any text.
#ifndef CustomerTrace_h
#define CustomerTrace_h

#include "QELBaseUnknown.h"
#include "QELTrace.h"

extern QELPDMCustTrace CustomerTrace;

namespace qelpdmtos {

// Writes iPrefix (TraPut), then the object's product-structure name (TraPutLN)
// on CustomerTrace; nothing at all, not even the name lookup, while inactive.
void TraceCustomerLine(const char* iPrefix, QELBaseUnknown* iObject);

}  // namespace qelpdmtos

#endif
