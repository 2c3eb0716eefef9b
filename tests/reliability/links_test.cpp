// Links that another user planted in a shared folder (sticky and writable by all, as /tmp):
// a save follows a link only where the system's protection of such links would, so that
// nobody can make a write land in someone else's file or folder. Run with that protection
// on and off where it can be set: the library's answer is the same either way.
#include "reliability/reliability.h"

#include "files/atomic_save.h"
#include "files/file_io.h"

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kestrix::test;

namespace {

using Names = std::vector<std::string>;

#if !defined(_WIN32)

constexpr const char* kPlanter = "kxplanter";
constexpr const char* kProtection = "/proc/sys/fs/protected_symlinks";

// The id of a user of its own that plants the links, made once; -1 when there is none.
int PlanterId() {
    static const int id = [] {
        if (::geteuid() != 0) return -1;
        if (struct passwd* pw = ::getpwnam(kPlanter)) return static_cast<int>(pw->pw_uid);
        if (std::system("useradd --no-create-home --shell /usr/sbin/nologin kxplanter >/dev/null 2>&1") != 0) return -1;
        struct passwd* pw = ::getpwnam(kPlanter);
        return pw ? static_cast<int>(pw->pw_uid) : -1;
    }();
    return id;
}

// The system's protection of links in shared folders, "0" or "1"; empty when unknown.
std::string Protection() {
    std::ifstream in(kProtection);
    std::string v;
    in >> v;
    return v;
}

bool SetProtection(const std::string& v) {
    std::ofstream out(kProtection);
    out << v << "\n";
    out.close();
    return out.good() && Protection() == v;
}

// Puts the protection back as it was.
class ProtectionAsItWas {
public:
    ProtectionAsItWas() : was_(Protection()) {}
    ~ProtectionAsItWas() {
        if (!was_.empty()) SetProtection(was_);
    }
    ProtectionAsItWas(const ProtectionAsItWas&) = delete;
    ProtectionAsItWas& operator=(const ProtectionAsItWas&) = delete;

private:
    std::string was_;
};

#endif

class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        TempDir scratch;
        ASSERT_EQ(FolioA(scratch.wpath("d.xml"), 2).WriteDataToFile(), 1);
        victim_ = ReadFile(scratch.path("d.xml"));
    }
    std::string victim_;
};

}  // namespace

#if defined(_WIN32)
TEST_F(PlantedLinks, AreNotFollowed) { GTEST_SKIP() << "links in shared folders are a POSIX matter"; }
#else

TEST_F(PlantedLinks, ALinkAnotherUserPlantedInASharedFolderIsNotWrittenThrough) {
    const int planter = PlanterId();
    if (planter < 0) GTEST_SKIP() << "no other user can be made here (not root, or no useradd)";
    const uid_t me = ::geteuid();

    struct Case {
        const char* name;
        bool shared;      // the folder of the link is sticky and writable by all
        bool folderMine;  // the folder is the caller's (else the planter's)
        bool linkMine;    // the link is the caller's (else the planter's)
        bool dangling;    // the link names a file that is not there yet
        bool unloadable;  // the file it names is not well-formed (a save keeps its bytes first)
        bool followed;    // what the kernel's protection does with it
    } cases[] = {
        {"planted in a shared folder", true, true, false, false, false, false},
        {"planted in a shared folder, naming a new file", true, true, false, true, false, false},
        {"planted in a shared folder, naming a file that does not load", true, true, false, false, true, false},
        {"the caller's own link in a shared folder", true, true, true, false, false, true},
        {"the caller's own link, naming a file that does not load", true, true, true, false, true, true},
        {"the folder owner's link in his shared folder", true, false, false, false, false, true},
        {"another user's link in a folder that is not shared", false, true, false, false, false, true},
        {"another user's link, naming a new file, in a folder that is not shared", false, true, false, true, false, true},
    };
    const std::string unloadable = "<a>the victim's secret</a><b/>";

    ProtectionAsItWas restore;
    std::vector<std::string> settings = {"as it is"};
    if (SetProtection("0") && SetProtection("1")) settings = {"0", "1"};
    else std::printf("[ links    ] fs.protected_symlinks cannot be set here; run as it is (%s)\n", Protection().c_str());

    int refused = 0;
    for (const std::string& setting : settings) {
        if (setting != "as it is") {
            ASSERT_TRUE(SetProtection(setting));
        }
        SCOPED_TRACE("fs.protected_symlinks " + Protection());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TempDir dir;
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            const std::string shared = dir.path("shared"), home = dir.path("home");
            ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.shared ? 01777 : 0755), 0);
            if (!c.folderMine) {
                ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(planter), static_cast<gid_t>(planter)), 0);
            }
            const std::string before = c.unloadable ? unloadable : victim_;
            if (!c.dangling) WriteFile(home + "/d.xml", before);
            const std::string link = shared + "/out.xml";
            ASSERT_EQ(::symlink((home + "/d.xml").c_str(), link.c_str()), 0);
            if (!c.linkMine) {
                ASSERT_EQ(::lchown(link.c_str(), static_cast<uid_t>(planter), static_cast<gid_t>(planter)), 0);
            }
            ASSERT_EQ(me, 0u);

            const std::wstring wlink = kestrix::FromUtf8(link);
            // A host's own load and save of the path: a file that does not load is kept
            // before it is replaced, which must not copy a refused link's target either.
            BcStDomXmlDocument doc;
            const int loaded = doc.Load(wlink);
            if (!loaded && !c.followed) {
                doc.AppendChild(doc.CreateElement(L"x"));
                EXPECT_EQ(doc.Save(wlink), 0);
                EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kPathRefused) << kestrix::ToUtf8(BcStGetLastError().message);
            }
            const int folio = FolioB(wlink, 2).WriteDataToFile();
            const bool saved = kestrix::detail::SaveFileAtomically(link, "<x/>");
            EXPECT_EQ(kestrix::detail::LinkRefused(link), !c.followed);
            if (c.followed) {
                EXPECT_EQ(folio, 1);
                EXPECT_TRUE(saved);
                EXPECT_EQ(ReadFile(home + "/d.xml"), "<x/>");
            } else {
                ++refused;
                EXPECT_EQ(folio, 0);
                EXPECT_FALSE(saved);
                if (c.dangling) EXPECT_EQ(ListFolder(home), Names{}) << "a file was made in the victim's folder";
                else EXPECT_TRUE(ReadFile(home + "/d.xml") == before) << "the victim's file changed";
                EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kPathRefused)
                    << kestrix::ToUtf8(BcStGetLastError().message);
            }
            // The link itself stays as it was, and nothing is left beside it but, where the
            // link was followed, the copy of the file that did not load.
            struct stat st{};
            ASSERT_EQ(::lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            Names left = ListFolder(shared);
            if (c.followed && c.unloadable) {
                ASSERT_EQ(left.size(), 2u);
                EXPECT_EQ(left[1].rfind("out.xml.unreadable-", 0), 0u) << left[1];
                EXPECT_EQ(ReadFile(shared + "/" + left[1]), unloadable);
                left.pop_back();
            }
            EXPECT_EQ(left, Names{"out.xml"}) << "a refused link's target was copied";
        }
    }
    std::printf("[ links    ] %d planted links refused over %zu setting(s) of the protection\n", refused, settings.size());
}

#endif
