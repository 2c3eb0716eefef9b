// What a host finds in the shared library: the data-file check and the version calls under
// their plain names, as a host that looks them up by name (GetProcAddress, dlsym) expects, and
// the call that says why the last one answered 0.
#include <kestrix/version.h>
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

// The record is the shared library's own (this program links another copy of the library):
// looked up there under the name the compiler gives it.
TEST(Exports, TheLastErrorOfTheSharedLibraryTellsWhyItsCallAnsweredZero) {
    Library lib(KESTRIX_SHARED_LIBRARY);
    ASSERT_NE(lib.handle, nullptr) << KESTRIX_SHARED_LIBRARY;
    auto check = reinterpret_cast<CheckFn>(lib.Find("IsXMLFileValid"));
    auto why = reinterpret_cast<BcStLastError (*)()>(lib.Find("_Z16BcStGetLastErrorv"));
    ASSERT_NE(check, nullptr);
    ASSERT_NE(why, nullptr) << "BcStGetLastError is not exported";
    EXPECT_EQ(check(L"no such file.xml"), 0);
    BcStLastError e = why();
    EXPECT_EQ(static_cast<int>(e.failure), static_cast<int>(BcStFailure::kNoSuchFile));
    EXPECT_EQ(e.path, L"no such file.xml");
    EXPECT_EQ(check(L""), 0);
    EXPECT_EQ(static_cast<int>(why().failure), static_cast<int>(BcStFailure::kPathRefused));
}

// A host compares the loaded library's version with the headers it was built with; both come
// from the project's one version.
TEST(Exports, VersionCallsAnswerTheVersionOfTheBuild) {
    EXPECT_STREQ(KESTRIX_VERSION_STRING, KESTRIX_PROJECT_VERSION);
    const std::string joined = std::to_string(KESTRIX_VERSION_MAJOR) + "." + std::to_string(KESTRIX_VERSION_MINOR) +
                               "." + std::to_string(KESTRIX_VERSION_PATCH);
    EXPECT_EQ(joined, KESTRIX_PROJECT_VERSION);
    EXPECT_EQ(KESTRIX_VERSION_NUMBER,
              KESTRIX_VERSION_MAJOR * 10000 + KESTRIX_VERSION_MINOR * 100 + KESTRIX_VERSION_PATCH);

    Library lib(KESTRIX_SHARED_LIBRARY);
    ASSERT_NE(lib.handle, nullptr) << KESTRIX_SHARED_LIBRARY;
    auto text = reinterpret_cast<const char* (*)()>(lib.Find("KestrixVersionString"));
    auto number = reinterpret_cast<int (*)()>(lib.Find("KestrixVersionNumber"));
    ASSERT_NE(text, nullptr) << "KestrixVersionString is not exported under its plain name";
    ASSERT_NE(number, nullptr) << "KestrixVersionNumber is not exported under its plain name";
    EXPECT_STREQ(text(), KESTRIX_VERSION_STRING);
    EXPECT_EQ(number(), KESTRIX_VERSION_NUMBER);
    EXPECT_STREQ(KestrixVersionString(), KESTRIX_VERSION_STRING);
}
