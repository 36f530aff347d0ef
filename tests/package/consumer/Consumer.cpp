// Registers one object, finds it by a composite name, reads its type, removes
// it, and checks that the table gave back every reference it took; checks that
// the library it runs with has the version of the headers it was compiled
// with and of the package that found them (QELPDMTOS_PACKAGE_VERSION, which
// the build defines).
#include <cstdio>
#include <cstring>

#include "QELPDMTOSManager.h"
#include "QELPDMTOSVersion.h"
#include "QELSequenceOctet.h"

#ifndef QELPDMTOS_PACKAGE_VERSION
#error "QELPDMTOS_PACKAGE_VERSION: the version the package (CMake, pkg-config) gave"
#endif

namespace {

class Counted final : public QELBaseUnknown {
 public:
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override {
    *oPPV = iIID == IID_QELBaseUnknown ? this : nullptr;
    if (!*oPPV) return E_NOINTERFACE;
    ++refs_;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  ULONG refs_ = 1;
};

bool Check(bool iOk, const char* iWhat) {
  if (!iOk) std::printf("consumer: %s failed\n", iWhat);
  return iOk;
}

}  // namespace

int main() {
  const unsigned char octets[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const _SEQUENCE_octet uuid(octets, 16);
  _SEQUENCE_octet name;
  QELBuildName_B(uuid, _SEQUENCE_octet(), _SEQUENCE_octet(), _SEQUENCE_octet(), name);

  bool ok = true;
  int major = -1;
  const char* version = QELPDMTOSGetVersion(&major, nullptr, nullptr);
  std::printf("consumer: QELPDMTOS %s, compiled with %s, package %s\n", version,
              QELPDMTOS_VERSION_STRING, QELPDMTOS_PACKAGE_VERSION);
  ok &=
      Check(std::strcmp(version, QELPDMTOS_VERSION_STRING) == 0 && major == QELPDMTOS_VERSION_MAJOR,
            "library version against the headers");
  ok &= Check(std::strcmp(version, QELPDMTOS_PACKAGE_VERSION) == 0,
              "library version against the package");

  Counted object;
  {
    QELPDMTOSManager table;
    ok &= Check(table.Append(uuid, uuid, &object, "ArvexReference") == S_OK, "Append");
    QELBaseUnknown* found = nullptr;
    ok &= Check(table.Locate(name, found) == S_OK && found == &object, "Locate");
    if (found) found->Release();
    QELUnicodeString type;
    ok &= Check(table.GetType(uuid, type) == S_OK && type == "ArvexReference", "GetType");
    ok &= Check(table.Remove(uuid) == S_OK, "Remove");
  }
  ok &= Check(object.refs_ == 1, "reference count");
  if (ok) std::printf("consumer: ok\n");
  return ok ? 0 : 1;
}
