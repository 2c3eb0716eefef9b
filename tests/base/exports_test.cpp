// What a host finds in the shared library: the data-file check under its plain name, as
// a host that looks it up by name (GetProcAddress, dlsym) expects.
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using CheckFn = int (*)(const std::wstring&);

#if defined(_WIN32)
struct Library {
    HMODULE handle = nullptr;
    explicit Library(const char* path) {
        std::wstring wide(path, path + std::string(path).size());  // the build folder's path is ASCII
        handle = ::LoadLibraryW(wide.c_str());
    }
    ~Library() {
        if (handle) ::FreeLibrary(handle);
    }
    void* Find(const char* name) const { return reinterpret_cast<void*>(::GetProcAddress(handle, name)); }
};
#else
struct Library {
    void* handle = nullptr;
    explicit Library(const char* path) { handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL); }
    ~Library() {
        if (handle) ::dlclose(handle);
    }
    void* Find(const char* name) const { return ::dlsym(handle, name); }
};
#endif

}  // namespace

TEST(Exports, IsXmlFileValidHasItsPlainName) {
    Library lib(KESTRIX_SHARED_LIBRARY);
    ASSERT_NE(lib.handle, nullptr) << KESTRIX_SHARED_LIBRARY;
    auto check = reinterpret_cast<CheckFn>(lib.Find("IsXMLFileValid"));
    ASSERT_NE(check, nullptr) << "IsXMLFileValid is not exported under its plain name";
    EXPECT_EQ(check(L""), 0);
    EXPECT_EQ(check(L"no such file.xml"), 0);
}
