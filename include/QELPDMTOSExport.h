// Export macro of the table library (QELPDMTOS).
//
// Windows: dllexport while the library itself is built, dllimport for users;
// users that link the library's static variant define QELPDMTOS_STATIC.
// Elsewhere symbols are hidden by default and the macro marks the exported
// classes and the marker function.
#ifndef QELPDMTOSExport_h
#define QELPDMTOSExport_h

#if defined(_WIN32)
#if defined(QELPDMTOS_BUILDING)
#define QELPDMTOS_API __declspec(dllexport)
#elif defined(QELPDMTOS_STATIC)
#define QELPDMTOS_API
#else
#define QELPDMTOS_API __declspec(dllimport)
#endif
#else
// Marks what the library exports: its two classes and its functions.
#define QELPDMTOS_API __attribute__((visibility("default")))
#endif

#endif
