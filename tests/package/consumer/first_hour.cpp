// A host's first hour against the installed package: the ordinary calls, each followed by a
// look at the answer, at BcStGetLastError and at the file. Run with a scratch folder; prints
// one line per check and exits 1 when any fails.
#include <kestrix/kestrix.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Changed only by Check, which only the main thread calls, so a plain int is enough. The
// lock-holding thread in step 8 reports through an atomic flag instead.
int failures = 0;

// A failed check is counted and the run goes on, so one run reports the outcome of the later steps
// too.
void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

// A file that cannot be opened reads as an empty string, so a count over it gives 0 and a search
// finds nothing.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next call opens the file.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The same n gives the same GUID and number each time, which step 5 relies on for its duplicate.
// Keep n to one digit: it completes the twelve digits of the GUID's last group.
BcStFtInfo Drawing(int n) {
    BcStFtInfo e;
    e.fileGuid = L"{7E0C5A1B-0000-4000-8000-00000000000" + std::to_wstring(n) + L"}";
    e.fileNumber = L"KX2024-" + std::to_wstring(n);
    e.docTitle = L"平面图 " + std::to_wstring(n);
    e.localPath = L"KX2024-" + std::to_wstring(n) + L".dwg";
    return e;
}

// Another program's folio of two drawings in path.
void TwoDrawings(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"");
    f.number = L"KX2024";
    f.name = L"总图";
    f.files.Add(Drawing(1));
    f.files.Add(Drawing(2));
    f.WriteDataToFile();
}

}  // namespace

int main(int argc, char** argv) {
    // A missing folder argument exits with 2, apart from the 1 that means a check failed.
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    auto at = [&](const char* name) { return dir + "/" + name; };
    auto wide = [](const std::string& s) { return kestrix::FromUtf8(s); };

    // 1. A folio never read keeps the drawings in the file.
    {
        const std::string path = at("never-read.xml");
        TwoDrawings(wide(path));
        BcStTtInfo f;
        f.Init(wide(path), L"");
        f.name = L"新名";
        // f.files is still empty here while the file holds two drawings, so the write has to carry
        // over what it finds on disk.
        Check(f.WriteDataToFile() == 1, "a never-read folio's write answers 1");
        Check(Count(Bytes(path), "<file ") == 2 && Count(Bytes(path), "<TKTC ") == 2,
              "it keeps both drawings and their title blocks");
        // No WriteDataToFile follows: the count below shows that InsFt itself updates the file.
        Check(f.InsFt(kestrix::kInsertAtEnd, Drawing(3)) == 1, "InsFt on a never-read folio answers 1");
        Check(Count(Bytes(path), "<file ") == 3, "the file then holds the two drawings and the new one");
    }
    // 2. A new drawing at its default page is found by its number.
    {
        const std::string path = at("page.xml");
        TwoDrawings(wide(path));
        BcStTtInfo f;
        f.Init(wide(path), L"");
        f.GetDataFromFile();
        BcStFtInfo e = Drawing(5);
        f.InsFt(kestrix::kInsertAtEnd, e);
        BcStFtInfo* found = nullptr;
        Check(f.FindFt(found, L"KX2024-5") == 1, "FindFt finds the new drawing in memory");
        // A second object starts without the first one's memory, so what it finds must come from
        // the file.
        BcStTtInfo back;
        back.Init(wide(path), L"");
        back.GetDataFromFile();
        Check(back.FindFt(found, L"KX2024-5") == 1, "and after a fresh read");
        Check(Bytes(path).find("filenumber=\"KX2024-5-\"") == std::string::npos, "no trailing '-' is stored");
    }
    // 3. The folio's block-description table reads what it wrote, and the folio still writes.
    {
        const std::string path = at("table.xml");
        BcStTtInfo f;
        f.Init(wide(path), L"");
        f.dlTable.blockDesc = L"图块";
        Check(f.dlTable.WriteDataToFile() == 1, "the folio's table writes into a new data file");
        // Emptied first, so that the comparison below can only succeed with text taken from the
        // file.
        f.dlTable.blockDesc.clear();
        Check(f.dlTable.GetDataFromFile() == 1 && f.dlTable.blockDesc == L"图块", "and reads it back");
        f.number = L"KX2024";
        Check(f.WriteDataToFile() == 1, "the folio's write then answers 1");
    }
    // 4. A write over a file that is no XML says where the old bytes went.
    {
        const std::string path = at("not-xml.xml");
        // The blank after \x04 also ends the escape; a hex digit directly behind it would be read
        // as part of the same character.
        Put(path, "PK\x03\x04 a workbook, not a data file");
        BcStTtInfo f;
        f.Init(wide(path), L"");
        f.number = L"KX2024";
        Check(f.WriteDataToFile() == 1, "a write over a file that is no XML answers 1");
        const BcStLastError e = BcStGetLastError();
        const std::string message = kestrix::ToUtf8(e.message);
        const std::string kept = "its bytes are kept in ";
        // The path is whatever follows the phrase to the end of the message. The npos test must
        // come first, since the position is used in substr. rfind with position 0 asks whether the
        // copy starts with PK.
        Check(e.failure == BcStFailure::kReplacedUnreadable && message.find(kept) != std::string::npos &&
                  Bytes(message.substr(message.find(kept) + kept.size())).rfind("PK", 0) == 0,
              "BcStGetLastError names the copy that holds the old bytes");
    }
    // 5. Every 0 has a cause.
    {
        const std::string path = at("zeros.xml");
        TwoDrawings(wide(path));
        BcStTtInfo f;
        f.Init(wide(path), L"");
        f.GetDataFromFile();
        // Drawing(1) repeats the GUID of the first drawing just read. The && makes sure the error
        // is fetched after the insert has run.
        Check(f.InsFt(0, Drawing(1)) == 0 && BcStGetLastError().failure == BcStFailure::kDuplicateGuid,
              "InsFt of a GUID already there: kDuplicateGuid");
        Put(at("no-folio.xml"), "<VORLA><SGTS><SGT/></SGTS></VORLA>");
        BcStTtInfo g;
        g.Init(wide(at("no-folio.xml")), L"");
        Check(g.GetDataFromFile() == 0 && BcStGetLastError().failure == BcStFailure::kNoFolio,
              "a read of a data file without folio: kNoFolio");
    }
    // 6. A refused text names its field and drawing.
    {
        BcStTtInfo f;
        f.Init(wide(at("refused.xml")), L"");
        f.number = L"KX2024";
        BcStFtInfo e = Drawing(1);
        // XML 1.0 allows U+0001 neither directly nor as a character reference, so the text cannot
        // be stored by escaping it.
        e.docTitle += L'\x01';
        f.files.Add(e);
        // Stays empty when nothing is thrown, and then the check below fails.
        std::string what;
        try {
            f.WriteDataToFile();
        } catch (const BcStXmlError& x) {
            what = x.what();
        }
        Check(what.find("dDocTitle") != std::string::npos && what.find("KX2024-1") != std::string::npos &&
                  what.find("U+0001") != std::string::npos && what.find("0x80070057") != std::string::npos,
              "BcStXmlError names the field, the drawing, the character and the code");
    }
    // 7. UTF-16 declared as UCS-2 reads as the mark says.
    {
        const std::string path = at("ucs2.xml");
        const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UCS-2\"?><VORLA><SGTS><SGT>"
                                    u"<folio name=\"图册\" number=\"KX2024\"><properties/></folio></SGT></SGTS></VORLA>";
        // FF FE marks little-endian UTF-16, so each unit goes out low byte first: 图, U+56FE,
        // becomes FE 56. The two-character braces keep the zero high byte of ASCII characters as
        // content.
        std::string bytes = "\xFF\xFE";
        for (char16_t u : text) bytes += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        Put(path, bytes);
        BcStTtInfo f;
        f.Init(wide(path), L"");
        Check(f.GetDataFromFile() == 1 && f.name == L"图册", "a UTF-16 file declared UCS-2 reads");
    }
    // 8. A host sets the lock wait: 0 tries once.
    {
        const std::string path = at("locked.xml");
        TwoDrawings(wide(path));
        // The call returns the wait it replaces, kept here to be restored at the end of the step.
        const int before = BcStSetLockWait(0);
        Check(before == 30000, "the lock wait was 30 s");
        // The holder sets held before ready, so once ready is seen true, held has its final value.
        std::atomic<bool> ready{false}, held{false}, done{false};
        std::thread holder([&] {
            BcStDataFileLock lock(wide(path));
            held = lock.IsLocked() == 1;
            ready = true;
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Check(held, "another thread holds the file's lock");
        const auto start = std::chrono::steady_clock::now();
        BcStTtInfo f;
        f.Init(wide(path), L"");
        // Each outcome is stored at once, because the following write can replace the last error.
        const bool readGaveUp = f.GetDataFromFile() == 0 && BcStGetLastError().failure == BcStFailure::kLocked;
        f.number = L"KX2024";
        const bool writeGaveUp = f.WriteDataToFile() == 0 && BcStGetLastError().failure == BcStFailure::kLocked;
        const auto waited = std::chrono::steady_clock::now() - start;
        // The holder keeps its lock object in scope until done is set. The join must come before
        // the flags and the thread object go out of scope: destroying a joinable thread ends the
        // program.
        done = true;
        holder.join();
        Check(readGaveUp && writeGaveUp, "a read and a write of a held file answer 0, kLocked");
        // Five seconds leaves room for a slow machine and is still far below the default wait.
        Check(waited < std::chrono::seconds(5), "at once, without the 30 s wait");
        // The first call answers 0, the wait set above. The second also answers 0, which shows
        // that -1 changed nothing, and puts the 30000 back.
        Check(BcStSetLockWait(-1) == 0 && BcStSetLockWait(before) == 0, "a negative wait only tells the wait");
        Check(Count(Bytes(path), "<file ") == 2, "the held file is unchanged");
    }
    return failures ? 1 : 0;
}
