// Everything the table uses of the framework, in one include.
#ifndef QELFramework_h
#define QELFramework_h

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"
#include "QELErrors.h"
#include "QELIContainer.h"
#include "QELIID.h"
#include "QELIPDMDataObject.h"
#include "QELIPDMEntitiesTOSMngt.h"
#include "QELIPSNamed.h"
#include "QELIPrdPublication.h"
#include "QELIProduct.h"
#include "QELISpecObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELSequenceObject.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"
#include "QELSysLog.h"
#include "QELTrace.h"

#endif
