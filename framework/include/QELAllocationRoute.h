// QELAllocationRoute: where the framework library takes its heap blocks from.
//
// On Windows every DLL has allocation functions of its own, so a program that
// replaces the global operator new does not see the blocks the framework DLL
// allocates (key copies, strings). There the framework's own operator new and
// delete, in every form but the over-aligned ones, forward to a route: by
// default malloc and free, or the program's, set with QELSetAllocationRoute.
// Elsewhere the program's replacements reach the shared library directly and
// the route is never taken.
//
// A route's Allocate gives a block or null (refused); Free takes any block
// the route or the default gave (both share the C runtime's heap, so blocks
// allocated before a route is set may be freed through it). Set it once, at
// program start-up, before the framework allocates on another thread.
#ifndef QELAllocationRoute_h
#define QELAllocationRoute_h

#include <cstddef>

#include "QELFrameworkExport.h"

// A program's allocation functions, as the framework's operator new and
// delete call them on Windows.
struct QELAllocationRoute {
  // A block of iSize octets (for new[] when iArray), or null when refused.
  void* (*_Allocate)(std::size_t iSize, bool iArray, bool iNothrow);
  // Frees a block of the route or of the default allocation.
  void (*_Free)(void* iBlock);
};

// iRoute must outlive the program's last allocation; null restores the default.
QELFW_API void QELSetAllocationRoute(const QELAllocationRoute* iRoute);

#endif
