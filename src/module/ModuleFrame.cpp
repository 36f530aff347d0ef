// The library as a module: its customer trace, its marker function and, on
// Windows, its entry point.
#include "QELPDMTOSMarker.h"
#include "host/Host.h"
#include "module/CustomerTrace.h"

namespace {
// The framework's constructor takes the description as char* const.
char kCustomerTraceDescription[] = "Traces for customer";
}  // namespace

// The library's only dynamic initialiser; its destruction is registered in the
// library's exit list and runs when the library is unloaded.
QELPDMCustTrace CustomerTrace("ARVEXDMTraces", kCustomerTraceDescription, 0, "STDERR", 1024);

void qelpdmtos::TraceCustomerLine(const char* iPrefix, QELBaseUnknown* iObject) {
  namespace host = qelpdmtos::host;
  if (!host::IsActive(CustomerTrace)) return;
  // The name is asked for first: a query that throws leaves no half line.
  QELUnicodeString name;
  host::PSName(iObject, name);
  host::Put(CustomerTrace, iPrefix);
  host::PutLine(CustomerTrace, name.ConvertToChar());
}

int HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS() { return 1; }

#if defined(_WIN32)
#include <windows.h>

// The runtime's start-up has built CustomerTrace before this runs (the
// runtime's own entry point calls it); at process detach the runtime runs the
// exit list after it returns.
extern "C" BOOL WINAPI DllMain(HINSTANCE iInstance, DWORD iReason, LPVOID) {
  if (iReason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(iInstance);
  return TRUE;
}
#else
// ELF loaders call no entry point with attach or detach reasons and send a
// library no thread notifications, so there is nothing to switch off: the
// dynamic initialiser above runs at load, and the exit list it registers
// (per library, run by dlclose or at exit) destroys CustomerTrace at unload.
#endif
