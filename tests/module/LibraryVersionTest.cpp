// The library's version as a program sees it: the generated header it is
// compiled with, the function of the library it has loaded (also found by its
// undecorated name, as a program that loads the library itself would), and on
// Windows each DLL's version resource, read with the system's version API as
// Windows tools read it. All must name the project's one version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QELPDMTOSVersion.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using GetVersionFunction = const char* (*)(int*, int*, int*);

TEST(LibraryVersionTest, FunctionAndHeaderAgree) {
  int major = -1, minor = -1, patch = -1;
  const char* version = QELPDMTOSGetVersion(&major, &minor, &patch);
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, QELPDMTOS_VERSION_STRING);
  EXPECT_EQ(major, QELPDMTOS_VERSION_MAJOR);
  EXPECT_EQ(minor, QELPDMTOS_VERSION_MINOR);
  EXPECT_EQ(patch, QELPDMTOS_VERSION_PATCH);
  EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
            version);
  // Parts not asked for are not written.
  EXPECT_STREQ(QELPDMTOSGetVersion(nullptr, nullptr, nullptr), version);
}

TEST(LibraryVersionTest, FoundByItsUndecoratedName) {
#if defined(_WIN32)
  HMODULE library = GetModuleHandleW(L"QELPDMTOS.dll");
  ASSERT_NE(library, nullptr);
  // Through void (*)(): the one function type any other converts from without a warning.
  auto function = reinterpret_cast<GetVersionFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "QELPDMTOSGetVersion")));
#else
  auto function = reinterpret_cast<GetVersionFunction>(dlsym(RTLD_DEFAULT, "QELPDMTOSGetVersion"));
#endif
  ASSERT_NE(function, nullptr);
  EXPECT_STREQ(function(nullptr, nullptr, nullptr), QELPDMTOS_VERSION_STRING);
}

#if defined(_WIN32)
// One string of the resource's U.S. English, Unicode table; empty when absent.
std::string ResourceString(const std::vector<unsigned char>& iInfo, const wchar_t* iName) {
  std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + iName;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(iInfo.data(), path.c_str(), &value, &length) || !value) return {};
  std::string text;
  for (const wchar_t* c = static_cast<const wchar_t*>(value); *c; ++c) {
    text += static_cast<char>(*c);
  }
  return text;
}

TEST(LibraryVersionTest, DllVersionResourcesNameTheSameVersion) {
  const struct {
    const wchar_t* module;
    const char* file;
  } kCases[] = {
      {L"QELPDMTOS.dll", "QELPDMTOS.dll"},
      {L"QELFramework.dll", "QELFramework.dll"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    HMODULE module = GetModuleHandleW(c.module);
    ASSERT_NE(module, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_NE(size, 0u) << "no version resource";
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), QELPDMTOS_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), QELPDMTOS_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), QELPDMTOS_VERSION_PATCH);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    EXPECT_EQ(ResourceString(info, L"FileVersion"), QELPDMTOS_VERSION_STRING);
    EXPECT_EQ(ResourceString(info, L"ProductVersion"), QELPDMTOS_VERSION_STRING);
    EXPECT_EQ(ResourceString(info, L"ProductName"), "QELPDMTOS");
    EXPECT_EQ(ResourceString(info, L"OriginalFilename"), c.file);
  }
}
#endif

}  // namespace
