// The well-formedness check reads most root elements over masks of 64 bytes; it must give the
// verdict of the byte-by-byte reading on every text: the same offset, reason, found section and
// depth. The texts: a document of rows long enough to pass through the window of masks several
// times, cut and edited at random, and documents that end at every place within a block.
#include "dom/byte_masks.h"
#include "dom/cpu_vectors.h"
#include "dom/vector_paths.h"
#include "dom/well_formed.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrix::detail;
using kestrix::test::OnVectorPath;
using kestrix::test::VectorPathName;
using kestrix::test::VectorPathsHere;

namespace {

const std::vector<std::string> kSection{"VORLA", "SGTS", "SGT"};

struct Verdict {
    std::size_t at;
    std::string reason;
    bool found;
    int deepest;
};

Verdict Judge(std::string_view text, bool masks, int maxDepth) {
    Verdict v{};
    v.at = masks ? CheckWellFormed(text, maxDepth, v.reason, &kSection, &v.found, "UTF-8", &v.deepest)
                 : CheckWellFormedByBytes(text, maxDepth, v.reason, &kSection, &v.found, "UTF-8", &v.deepest);
    return v;
}

// The verdict of the byte-by-byte reading without vectors, and of the masked one on every
// vector path this processor has; true when they all agree (the difference reported when not).
bool SameVerdict(const std::string& text, int maxDepth = 256) {
    Verdict b;
    {
        OnVectorPath plain(CpuVectors::kNone);
        b = Judge(text, false, maxDepth);
    }
    bool same = true;
    for (CpuVectors way : VectorPathsHere()) {
        if (way == CpuVectors::kNone) continue;  // the masks need vectors
        SCOPED_TRACE(VectorPathName(way));
        OnVectorPath on(way);
        const Verdict a = Judge(text, true, maxDepth);
        EXPECT_EQ(a.at, b.at);
        EXPECT_EQ(a.reason, b.reason);
        EXPECT_EQ(a.found, b.found);
        EXPECT_EQ(a.deepest, b.deepest);
        same = same && a.at == b.at && a.reason == b.reason && a.found == b.found && a.deepest == b.deepest;
    }
    return same;
}

// A data file's shape: rows of the same attributes (ASCII and ideographic names), nested
// entries, references, values in apostrophes, comments, character data sections, processing
// instructions and what another program put in with a namespace of its own.
std::string Rows(std::size_t rows) {
    std::string s = "<?xml version=\"1.0\"?>\n<!-- written by another program -->\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT>\n";
    for (std::size_t k = 0; k < rows; ++k) {
        const std::string n = std::to_string(k);
        s += "\t\t\t<EQP itm_guid=\"D2D986C8-" + n + "\" \xE5\x90\x8D\xE7\xA7\xB0=\"\xE7\xA6\xBB\xE5\xBF\x83\xE6\xB3\xB5 " + n +
             "\" \xE8\xA7\x84\xE6\xA0\xBC_x0028_mm_x0029_=\"DN50\xC3\x97" + n + "\" note=\"\"/>\n";
        switch (k % 9) {
        case 0: s += "\t\t\t<file localpath=\"D:\\a&amp;b\\" + n + ".dwg\" n='it&apos;s \"" + n + "\"'>\n"; break;
        case 1: s += "\t\t\t\t<properties><property key=\"dDocTitle\" value=\"&#x4E2D;&lt;" + n + "&gt;\" /></properties>\n"; break;
        case 2: s += "\t\t\t\t<!-- a comment with <tags> & \"quotes\" -->\n"; break;
        case 3: s += "\t\t\t\t<![CDATA[ <raw> & ]] ]> ]]>text ]] ] > &#65;\n"; break;
        case 4: s += "\t\t\t\t<?tool run it?><deep><deeper><deepest a = 'x' b\n=\"y\"\t/></deeper ></deep>\n"; break;
        case 5: s += "\t\t\t</file>\n"; break;
        case 6: s += "\t\t\t<EQP itm_guid=\"x\"/><EQP/><EQP note=\"1\" itm_guid=\"2\"/>\n"; break;
        case 7:
            s += "\t\t\t<x:ext xmlns:x=\"urn:x\" x:a=\"1\"><EQP x:b=\"2\" b=\"3\"/><x:in xmlns=\"urn:d\">t</x:in ></x:ext>\n";
            break;
        default: break;
        }
    }
    if (rows % 9 >= 1 && rows % 9 <= 5) s += "\t\t\t</file>\n";  // the last entry opened and not closed
    s += "\t\t</SGT>\n\t</SGTS>\n</VORLA>\n<!-- after -->\n";
    return s;
}

// What an edit puts in: the bytes markup is made of, and characters of several lengths.
const std::vector<std::string> kPieces = {"<", ">", "&", "\"", "'", "=", " ", "\t", "\n", "/", ":", "]", "!", "?", "-",
                                          "a", "0", "_", ".", "xmlns", "&amp;", "&#", "]]>", "<!--", "-->", "</",
                                          "\xE4\xB8\x80", "\xC3\x97", "\xF0\x9F\x98\x80", "\xEF\xBF\xBE", "\x01", "\xFF"};

}  // namespace

TEST(MaskedCheck, TheRowsDocumentIsWellFormedAndItsSectionFound) {
    const std::string doc = Rows(600);
    ASSERT_GT(doc.size(), 64u * 1024u);  // several times the window
    const Verdict v = Judge(doc, true, 256);
    EXPECT_EQ(v.at, kWellFormed) << v.reason;
    EXPECT_TRUE(v.found);
    EXPECT_EQ(v.deepest, 7);
    EXPECT_TRUE(SameVerdict(doc));
    // A depth bound the document passes, and one it does not.
    EXPECT_TRUE(SameVerdict(doc, 7));
    EXPECT_TRUE(SameVerdict(doc, 6));
}

// Small texts at the root's first tags, where the pass knows no names yet.
TEST(MaskedCheck, FirstTagsGiveTheSameVerdict) {
    for (const char* text : {"<>", "<></>", "<r><></></r>", "< r/>", "<r></r >", "<r/ >", "<r a='1' a='2'/>", "<r a=\"1\"b=\"2\"/>",
                             "<r><r a=\"1\"/><r a=\"1\" a=\"1\"/></r>", "<r><e/><e\xE4\xB8\x80/></r>", "<r><e/><e:x/></r>",
                             "<r><e/><e.x/><e/></r>", "<r>&amp;&#x1;</r>", "<r x=\"&lt;\" y=\"&#0;\"/>", "<r><![CDATA[x]]></r>",
                             "<r><!-- - --></r>", "<r><?pi x?></r>", "<r><?xml x?></r>", "<r>]]></r>", "<r xmlns:p=\"u\"><p:e/></r>"})
        EXPECT_TRUE(SameVerdict(text)) << text;
}

TEST(MaskedCheck, EditsAnywhereGiveTheSameVerdict) {
    const std::string doc = Rows(300);
    ASSERT_EQ(Judge(doc, false, 256).at, kWellFormed);
    std::mt19937 random(20270101);
    int failures = 0;
    for (int round = 0; round < 3000 && failures < 5; ++round) {
        std::string text = doc;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % text.size();
            const std::string& piece = kPieces[random() % kPieces.size()];
            switch (random() % 3) {
            case 0: text.insert(at, piece); break;
            case 1: text.replace(at, std::min<std::size_t>(piece.size(), text.size() - at), piece); break;
            default: text.erase(at, 1 + random() % 4); break;
            }
        }
        if (!SameVerdict(text)) {
            ++failures;
            ADD_FAILURE() << "round " << round;
        }
    }
}

// Namespaces deep in a long root: the tags that have them are read by the exact reading, and
// its faults are found there.
TEST(MaskedCheck, NamespacesDeepInTheRootGiveTheSameVerdict) {
    const std::string doc = Rows(300);
    const std::size_t at = doc.find("<x:ext", doc.size() / 2);
    ASSERT_NE(at, std::string::npos);
    const std::string middle = doc.substr(0, at), rest = doc.substr(at);
    for (const char* piece : {"<y:e/>", "<e y:a=\"1\"/>", "<e xmlns:y=\"\"/>", "<e xmlns:y=\"u\" y:a=\"1\" y:a=\"2\"/>",
                              "<e xmlns:y=\"u\" xmlns:z=\"u\" y:a=\"1\" z:a=\"2\"/>", "<e xmlns:xml=\"u\"/>",
                              "<e xmlns:xmlns=\"u\"/>", "<xmlns:e/>", "<e a:b:c=\"1\"/>", "<e :a=\"1\"/>",
                              "<y:e xmlns:y=\"u\"><f y:a=\"1\"/></y:e>", "<y:e xmlns:y=\"u\"></y:e >",
                              "<y:e xmlns:y=\"u\"></y:f>", "<e xmlns=\"u\"><f/></e>"}) {
        SCOPED_TRACE(piece);
        EXPECT_TRUE(SameVerdict(middle + piece + rest));
    }
    // A binding ends with its element.
    EXPECT_TRUE(SameVerdict(middle + "<e xmlns:y=\"u\"/><y:f/>" + rest));
    EXPECT_TRUE(SameVerdict(middle + "<e xmlns:y=\"u\"><f/></e><y:f/>" + rest));
}

// The last block of masks is short: documents that end at each place in a block, whole and cut.
TEST(MaskedCheck, EveryEndWithinABlockGivesTheSameVerdict) {
    const std::string doc = Rows(40);
    ASSERT_EQ(Judge(doc, false, 256).at, kWellFormed);
    const std::size_t close = doc.rfind("</VORLA>");
    for (std::size_t pad = 0; pad < 130; ++pad) {
        const std::string whole = doc.substr(0, close) + std::string(pad, ' ') + "</VORLA>";
        ASSERT_TRUE(SameVerdict(whole)) << pad;
        ASSERT_TRUE(SameVerdict(whole.substr(0, whole.size() - 1 - pad % 9))) << pad;
    }
    for (std::size_t cut = 1; cut < doc.size(); cut += 1 + cut / 64) ASSERT_TRUE(SameVerdict(doc.substr(0, cut))) << cut;
}

// The masked pass checks characters a chunk of masks at a time, and a chunk's end may cut a
// character: whole ones, broken ones and refused ones across each cut.
TEST(MaskedCheck, CharactersAcrossTheEndOfAChunkOfMasks) {
    const std::string kinds[] = {"\xE4\xB8\xAD", "\xE4\xB8", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\xC3", "\x80\x80"};
    for (const std::size_t cut : {std::size_t{8192}, std::size_t{16384}, std::size_t{3 * 8192}}) {
        for (const std::string& c : kinds) {
            for (std::size_t back = 0; back <= 4; ++back) {
                SCOPED_TRACE(cut - back);
                const std::string text = "<r>" + std::string(cut - back - 3, 'a') + c + "<e a=\"" + c + "\"/>" +
                                         std::string(9000, 'b') + "</r>";
                ASSERT_TRUE(SameVerdict(text));
            }
        }
    }
}

TEST(MaskedCheck, EveryWayOfMakingTheMasksAgreesWithTheByteLoop) {
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(64 * 257);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    for (std::size_t k = 0; k < 256; ++k) bytes[k] = static_cast<unsigned char>(k);  // every byte once
    const std::size_t blocks = bytes.size() / kMaskBlock;
    std::vector<BlockMasks> loop(blocks);
    ClassifyBlocksByBytes(bytes.data(), blocks, loop.data());
    for (const CpuVectors way : {CpuVectors::kAvx2, CpuVectors::kVbmi}) {
        SCOPED_TRACE(static_cast<int>(way));
        if (VectorsOfProcessor() < way) continue;
        std::vector<BlockMasks> vectors(blocks);
        ClassifyBlocksWith(way, bytes.data(), blocks, vectors.data());
        for (std::size_t b = 0; b < blocks; ++b) {
            SCOPED_TRACE(b);
            EXPECT_EQ(vectors[b].text, loop[b].text);
            EXPECT_EQ(vectors[b].value, loop[b].value);
            EXPECT_EQ(vectors[b].blank, loop[b].blank);
            EXPECT_EQ(vectors[b].name, loop[b].name);
        }
    }
}

// A text that ends inside a start tag is judged from its own bytes: nothing past its end is
// read (a heap copy of exactly its size, so that the sanitizers see a read beyond it).
TEST(MaskedCheck, ATextEndingInsideAStartTagIsNotReadPastItsEnd) {
    for (const std::string text : {"<SELP ", "<\xE5\x8D\x95\xE4\xBD\x8D ", "<r a='1' ", "<r ", "<r\t", "<r/", "<r a", "<r a=", "<r><e "}) {
        SCOPED_TRACE(text);
        const std::unique_ptr<char[]> copy(new char[text.size()]);
        std::memcpy(copy.get(), text.data(), text.size());
        const std::string_view exact(copy.get(), text.size());
        Verdict b;
        {
            OnVectorPath plain(CpuVectors::kNone);
            b = Judge(exact, false, 256);
        }
        EXPECT_NE(b.at, kWellFormed);
        for (CpuVectors way : VectorPathsHere()) {
            if (way == CpuVectors::kNone) continue;
            SCOPED_TRACE(VectorPathName(way));
            OnVectorPath on(way);
            const Verdict a = Judge(exact, true, 256);
            EXPECT_EQ(a.at, b.at);
            EXPECT_EQ(a.reason, b.reason);
        }
    }
}
