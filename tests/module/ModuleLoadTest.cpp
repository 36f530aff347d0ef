// The library as a module: loading it builds its one customer trace with the
// arguments it is given, its marker answers under its undecorated name, and
// unloading it destroys the trace.
//
// This program links the framework only, never the table library: the
// library is loaded and unloaded here at run time, from the path the build
// gives (QELPDMTOS_LIBRARY_PATH), so that its load and unload can be watched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QELTrace.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

const char kCustomerTrace[] = "ARVEXDMTraces";
const char kMarker[] = "HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS";

typedef int (*MarkerFunction)();

// The loader, as this platform offers it.
class Library {
 public:
#if defined(_WIN32)
  typedef HMODULE Handle;
  static Handle Load() { return LoadLibraryA(QELPDMTOS_LIBRARY_PATH); }
  static bool Unload(Handle iHandle) { return FreeLibrary(iHandle) != 0; }
  static bool IsLoaded() { return GetModuleHandleA(QELPDMTOS_LIBRARY_NAME) != nullptr; }
  static MarkerFunction Marker(Handle iHandle) {
    // Through the generic function type: FARPROC's own return type differs.
    return reinterpret_cast<MarkerFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(iHandle, kMarker)));
  }
  static bool Exports(Handle iHandle, const char* iName) {
    return GetProcAddress(iHandle, iName) != nullptr;
  }
  static std::string LastError() { return "error " + std::to_string(GetLastError()); }
#else
  typedef void* Handle;
  static Handle Load() { return dlopen(QELPDMTOS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
  static bool Unload(Handle iHandle) { return dlclose(iHandle) == 0; }
  static bool IsLoaded() {
    Handle h = dlopen(QELPDMTOS_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  static MarkerFunction Marker(Handle iHandle) {
    return reinterpret_cast<MarkerFunction>(dlsym(iHandle, kMarker));
  }
  static bool Exports(Handle iHandle, const char* iName) {
    return dlsym(iHandle, iName) != nullptr;
  }
  static std::string LastError() {
    const char* text = dlerror();
    return text ? text : "no loader error";
  }
#endif
};

TEST(ModuleLoadTest, LoadBuildsTheCustomerTraceAndUnloadDestroysIt) {
  ASSERT_FALSE(Library::IsLoaded()) << "this program must not link " << QELPDMTOS_LIBRARY_PATH;
  ASSERT_EQ(QELPDMCustTrace::CountAlive(kCustomerTrace), 0);
  const int activeBefore = QELTraceControl::IsActive(kCustomerTrace);

  // Twice: every load builds one trace afresh, every unload takes it away.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    Library::Handle library = Library::Load();
    ASSERT_NE(library, nullptr) << QELPDMTOS_LIBRARY_PATH << ": " << Library::LastError();

    EXPECT_EQ(QELPDMCustTrace::CountAlive(kCustomerTrace), 1);
    const QELPDMCustTrace* trace = QELPDMCustTrace::Find(kCustomerTrace);
    ASSERT_NE(trace, nullptr);
    EXPECT_STREQ(trace->GetName(), kCustomerTrace);
    EXPECT_STREQ(trace->GetDescription(), "Traces for customer");
    EXPECT_EQ(trace->GetMode(), 0);
    EXPECT_STREQ(trace->GetOutput(), "STDERR");
    EXPECT_EQ(trace->GetSetting(), 1024);
    EXPECT_EQ(QELTraceControl::IsActive(kCustomerTrace), activeBefore)
        << "whether the trace is on is the framework's business";

    const MarkerFunction marker = Library::Marker(library);
    ASSERT_NE(marker, nullptr) << kMarker << ": " << Library::LastError();
    EXPECT_EQ(marker(), 1);
    EXPECT_EQ(marker(), 1);
    EXPECT_FALSE(Library::Exports(library, "CustomerTrace")) << "the trace is the library's own";

    ASSERT_TRUE(Library::Unload(library)) << Library::LastError();
    // glibc keeps a library that defines STB_GNU_UNIQUE symbols (readelf -Ws
    // shows them as UNIQUE) mapped until the process ends.
    EXPECT_FALSE(Library::IsLoaded()) << "the loader kept the library mapped";
    EXPECT_EQ(QELPDMCustTrace::CountAlive(kCustomerTrace), 0);
    EXPECT_EQ(QELPDMCustTrace::Find(kCustomerTrace), nullptr);
  }
}

}  // namespace
