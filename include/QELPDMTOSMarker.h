// The library's exported marker: a function with an undecorated name that a
// loader or a tool looks up to tell that this module is the table of objects
// in session. It answers 1 and does nothing else; any thread may call it.
#ifndef QELPDMTOSMarker_h
#define QELPDMTOSMarker_h

#include "QELPDMTOSExport.h"

// Answers 1: the module is the table of objects in session.
extern "C" QELPDMTOS_API int HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS();

#endif
