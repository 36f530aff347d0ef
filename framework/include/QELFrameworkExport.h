// Export macro of the framework stand-in library (QELFramework).
//
// On Windows the library is built as a DLL: its own sources see dllexport,
// users dllimport. Elsewhere symbols are hidden by default and the macro marks
// the ones that form the library's interface.
#ifndef QELFrameworkExport_h
#define QELFrameworkExport_h

#if defined(_WIN32)
#if defined(QELFRAMEWORK_BUILDING)
#define QELFW_API __declspec(dllexport)
#else
#define QELFW_API __declspec(dllimport)
#endif
#else
// Marks what the framework library exports.
#define QELFW_API __attribute__((visibility("default")))
#endif

#endif
