// Title stamp values: what WriteDataToFile leaves in the file, what GetDataFromFile reads,
// and the list's own members.
#include "titleblock/helpers.h"

#include <climits>

namespace kestrix::test {
namespace {

// Each test fills a stamp list in memory, sends it through WriteDataToFile or reads one with
// GetDataFromFile, and compares the outcome with expected items or with the parsed XML. Init has
// to come before a read or write, since it gives the list its path, title and drawing guid; tests
// of copying or page lookup need no file at all. Written files are checked both by parsing them
// separately and by reading them into a second list, so a mistake shared by writer and reader
// would still show. Small builders make people and items, and one comparer checks two items field
// by field. Each test that touches the disk works in its own temporary folder.
BcStPerson Person(const std::wstring& code, const std::wstring& name, const std::wstring& profession) {
    BcStPerson p;
    p.code = code;
    p.name = name;
    p.profession = profession;
    return p;
}

// The defaults give a plain item: flag 0, no author number and no people. The flag and the people
// are set independently, so a test can build combinations that do not match, such as people with
// flag 0.
BcStTcValue Item(const std::wstring& item, const std::wstring& value, int isPersonInfo = 0,
                 const std::wstring& authorNo = L"", std::vector<BcStPerson> people = {}) {
    BcStTcValue v;
    v.item = item;
    v.value = value;
    v.isPersonInfo = isPersonInfo;
    v.authorNo = authorNo;
    for (const BcStPerson& p : people) v.persons.Add(p);
    return v;
}

void ExpectSameItem(const BcStTcValue& got, const BcStTcValue& want) {
    EXPECT_EQ(got.item, want.item);
    EXPECT_EQ(got.value, want.value);
    EXPECT_EQ(got.isPersonInfo, want.isPersonInfo);
    EXPECT_EQ(got.authorNo, want.authorNo);
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves just this
    // helper, so the calling test goes on to its next statement.
    ASSERT_EQ(got.persons.GetSize(), want.persons.GetSize());
    for (int j = 0; j < got.persons.GetSize(); ++j) {
        SCOPED_TRACE(testing::Message() << "person " << j);
        EXPECT_EQ(got.persons[j].code, want.persons[j].code);
        EXPECT_EQ(got.persons[j].name, want.persons[j].name);
        EXPECT_EQ(got.persons[j].profession, want.persons[j].profession);
    }
}

// Nothing is read or written here; the list is merely bound to the path. The middle item is the
// one with flag 1, an author number and two people, so tests that look at people use position 1.
BcStTc ThreeItems(const std::wstring& path) {
    BcStTc tc;
    tc.Init(path, kTitle, kGuidA);
    tc.Add(Item(L"图名", L"总平面图"));
    tc.Add(Item(L"设计", L"张三", 1, L"A-7", {Person(L"007", L"张三", L"结构"), Person(L"008", L"李四", L"建筑")}));
    tc.Add(Item(L"页次", L"1/12"));
    return tc;
}

TEST(Tc, ThreeItemsWithPeopleRoundTrip) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    BcStTc tc = ThreeItems(path);
    ASSERT_EQ(tc.WriteDataToFile(), 1);

    // The file is parsed afresh here, so these checks do not depend on GetDataFromFile.
    Loaded file(path);
    BcStDomXmlNode tktc = file.Tktc(kGuidA);
    ASSERT_TRUE(tktc.IsValid());
    EXPECT_EQ(AttrsOf(tktc), (Attrs{{L"name", L"图框图戳1"}, {L"fil_guid", kGuidA}}));
    EXPECT_EQ(AttrsOfAll(tktc, L"TCInfo/TcData"),
              (std::vector<Attrs>{{{L"Item", L"图名"}, {L"Value", L"总平面图"}, {L"IsPersonInfo", L"0"}},
                                  {{L"Item", L"设计"}, {L"Value", L"张三"}, {L"IsPersonInfo", L"1"}},
                                  {{L"Item", L"页次"}, {L"Value", L"1/12"}, {L"IsPersonInfo", L"0"}}}));
    // The path spans all three items, so a count of 1 also shows that the two items with flag 0
    // got no PersonInfo.
    EXPECT_EQ(Count(tktc, L"TCInfo/TcData/PersonInfo"), 1);
    EXPECT_EQ(AttrsOfAll(tktc, L"TCInfo/TcData/PersonInfo"), (std::vector<Attrs>{{{L"AuthorNo", L"A-7"}}}));
    EXPECT_EQ(AttrsOfAll(tktc, L"TCInfo/TcData/PersonInfo/Person"),
              (std::vector<Attrs>{{{L"Code", L"007"}, {L"Name", L"张三"}, {L"Profession", L"结构"}},
                                  {{L"Code", L"008"}, {L"Name", L"李四"}, {L"Profession", L"建筑"}}}));
    // The parsed queries above don't show where PersonInfo lies relative to the other items. The
    // raw text does: it must open after the first item and close before the third.
    const std::string bytes = ReadFile(dir.path("data.xml"));
    EXPECT_LT(Pos(bytes, "Item=\"图名\""), Pos(bytes, "<PersonInfo"));
    EXPECT_LT(Pos(bytes, "</PersonInfo>"), Pos(bytes, "Item=\"页次\""));

    // This list starts empty, so whatever it holds after the read came from the file.
    BcStTc back;
    back.Init(path, kTitle, kGuidA);
    ASSERT_EQ(back.GetDataFromFile(), 1);
    ASSERT_EQ(back.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        ExpectSameItem(back[i], tc[i]);
    }
    EXPECT_EQ(back.GetPageNumber(), L"1/12");
}

// Whether people are stored follows isPersonInfo alone.
TEST(Tc, PeopleAreStoredOnlyWithIsPersonInfo) {
    // item is what gets written, personInfos and persons are the element counts expected in the
    // file, and back is what a fresh list reads. With flag 0 the author number A-7 and the person
    // are both lost. Flags 2 and -1 store PersonInfo just as 1 does, so the test is for nonzero,
    // not for 1 or for positive.
    struct {
        const char* name;
        BcStTcValue item;
        int personInfos, persons;
        BcStTcValue back;
    } cases[] = {
        {"flag 0 with people", Item(L"设计", L"张三", 0, L"A-7", {Person(L"1", L"张三", L"结构")}), 0, 0,
         Item(L"设计", L"张三", 0)},
        {"flag 1 without people", Item(L"审核", L"王五", 1, L"B-2"), 1, 0, Item(L"审核", L"王五", 1, L"B-2")},
        {"flag 2 with one person", Item(L"审定", L"", 2, L"", {Person(L"", L"赵六", L"")}), 1, 1,
         Item(L"审定", L"", 2, L"", {Person(L"", L"赵六", L"")})},
        {"flag -1", Item(L"校对", L"x", -1, L"C"), 1, 0, Item(L"校对", L"x", -1, L"C")},
    };
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file, so each write also has to replace the item of the case before;
        // otherwise the size check of 1 below would fail.
        BcStTc tc;
        tc.Init(path, kTitle, kGuidA);
        tc.Add(c.item);
        ASSERT_EQ(tc.WriteDataToFile(), 1);
        Loaded file(path);
        BcStDomXmlNode tktc = file.Tktc(kGuidA);
        EXPECT_EQ(Count(tktc, L"TCInfo/TcData/PersonInfo"), c.personInfos);
        EXPECT_EQ(Count(tktc, L"TCInfo/TcData/PersonInfo/Person"), c.persons);
        if (c.personInfos == 1) {
            EXPECT_EQ(AttrsOfAll(tktc, L"TCInfo/TcData/PersonInfo"),
                      (std::vector<Attrs>{{{L"AuthorNo", c.item.authorNo}}}));
        }

        BcStTc back;
        back.Init(path, kTitle, kGuidA);
        ASSERT_EQ(back.GetDataFromFile(), 1);
        ASSERT_EQ(back.GetSize(), 1);
        ExpectSameItem(back[0], c.back);
    }
}

TEST(Tc, ReadsIsPersonInfoAsANumber) {
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 3x" gives 3. Text without a leading number gives 0, and 99999999999 is held at INT_MAX
    // instead of wrapping. rewritten is the plain decimal form that a later write stores, so the
    // original spelling is not kept.
    struct {
        const char* text;
        int flag;
        const wchar_t* rewritten;
    } cases[] = {
        {"2", 2, L"2"}, {" 3x", 3, L"3"}, {"-1", -1, L"-1"}, {"abc", 0, L"0"},
        {"", 0, L"0"},  {"99999999999", INT_MAX, L"2147483647"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "IsPersonInfo \"" << c.text << "\"");
        std::wstring path = MakeDataFile(dir, "<TKTCS><TKTC fil_guid=\"" + ToUtf8(kGuidA) +
                                                  "\"><TCInfo><TcData Item=\"设计\" Value=\"v\" IsPersonInfo=\"" +
                                                  c.text + "\"/></TCInfo></TKTC></TKTCS>");
        BcStTc tc;
        tc.Init(path, kTitle, kGuidA);
        ASSERT_EQ(tc.GetDataFromFile(), 1);
        ASSERT_EQ(tc.GetSize(), 1);
        EXPECT_EQ(tc[0].isPersonInfo, c.flag);
        ASSERT_EQ(tc.WriteDataToFile(), 1);
        // Index 0 is the sole TcData and index 2 its third attribute, which relies on the written
        // order Item, Value, IsPersonInfo. The temporary Loaded lives until the whole comparison
        // is done.
        EXPECT_EQ(AttrsOfAll(Loaded(path).Tktc(kGuidA), L"TCInfo/TcData")[0][2].second, c.rewritten);
    }
}

TEST(Tc, EmptyListWritesEmptyTcInfoAndReadsBackEmpty) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    BcStTc tc = ThreeItems(path);
    ASSERT_EQ(tc.WriteDataToFile(), 1);
    // The file already holds three items at this point, so the second write must clear them and
    // still leave an empty TCInfo behind.
    tc.RemoveAll();
    ASSERT_EQ(tc.WriteDataToFile(), 1);
    Loaded file(path);
    BcStDomXmlNode tktc = file.Tktc(kGuidA);
    EXPECT_EQ(Count(tktc, L"TCInfo"), 1);
    EXPECT_EQ(Count(tktc, L"TCInfo/TcData"), 0);

    // Starting with three items tells an empty stamp from a missing one: an empty TCInfo returns 1
    // and clears the list, whereas a miss returns 0 and leaves it alone.
    BcStTc back = ThreeItems(path);
    ASSERT_EQ(back.GetDataFromFile(), 1);
    EXPECT_EQ(back.GetSize(), 0);
}

TEST(Tc, WriteDropsEarlierItems) {
    TempDir dir;
    std::wstring path = MakeEnvelopeFile(dir);
    BcStTc tc = ThreeItems(path);
    ASSERT_EQ(tc.WriteDataToFile(), 1);
    // The arguments are a start position and a count, so positions 0 and 1 go and the page item
    // remains.
    tc.RemoveAt(0, 2);
    ASSERT_EQ(tc.WriteDataToFile(), 1);
    Loaded file(path);
    BcStDomXmlNode tktc = file.Tktc(kGuidA);
    // A count of 1 shows that the second write replaced the TCInfo content and did not append
    // another element.
    EXPECT_EQ(Count(tktc, L"TCInfo"), 1);
    EXPECT_EQ(AttrsOfAll(tktc, L"TCInfo/TcData"),
              (std::vector<Attrs>{{{L"Item", L"页次"}, {L"Value", L"1/12"}, {L"IsPersonInfo", L"0"}}}));
}

// A rewrite with fewer people on an item leaves only those in the file.
TEST(Tc, RewriteWithFewerPeopleDropsTheOthers) {
    for (int keep : {1, 0}) {
        SCOPED_TRACE(testing::Message() << keep << " kept of 2");
        TempDir dir;
        std::wstring path = MakeEnvelopeFile(dir);
        BcStTc tc = ThreeItems(path);
        ASSERT_EQ(tc.WriteDataToFile(), 1);
        // With keep 1 this is RemoveAt(1, 1), which drops the second person; with keep 0 it is
        // RemoveAt(0, 2), which drops both. The flag stays 1, so the author number must still come
        // back even when no person is left.
        tc[1].persons.RemoveAt(keep, 2 - keep);
        ASSERT_EQ(tc.WriteDataToFile(), 1);
        Loaded file(path);
        EXPECT_EQ(Count(file.Tktc(kGuidA), L"TCInfo/TcData/PersonInfo/Person"), keep);
        BcStTc back;
        back.Init(path, kTitle, kGuidA);
        ASSERT_EQ(back.GetDataFromFile(), 1);
        ASSERT_EQ(back.GetSize(), 3);
        ExpectSameItem(back[1], tc[1]);
    }
}

// The file's three items over a list of five: positions 3 and 4 go, and people stay where
// the file gives an item none.
TEST(Tc, ReadingThreeItemsIntoFive) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "three_tcdata.xml");
    BcStTc tc;
    tc.Init(path, kTitle, kGuidA);
    // Every old item has its own author number and person, numbered by position, so anything left
    // over after the read can be traced to the place it came from.
    for (int i = 0; i < 5; ++i)
        tc.Add(Item(L"old" + std::to_wstring(i), L"old", 1, L"old-" + std::to_wstring(i),
                    {Person(L"c" + std::to_wstring(i), L"老" + std::to_wstring(i), L"p")}));
    ASSERT_EQ(tc.GetDataFromFile(), 1);
    ASSERT_EQ(tc.GetSize(), 3);
    ExpectSameItem(tc[0], Item(L"设计", L"张三", 1, L"A-7", {Person(L"007", L"张三", L"结构")}));
    // The item, value and flag are overwritten in place, but the author number old-1 and person c1
    // survive although the flag is now 0. Position 2 keeps its old author and person in the same
    // way with flag 1.
    ExpectSameItem(tc[1], Item(L"页次", L"3/12", 0, L"old-1", {Person(L"c1", L"老1", L"p")}));
    ExpectSameItem(tc[2], Item(L"审核", L"", 1, L"old-2", {Person(L"c2", L"老2", L"p")}));
}

TEST(Tc, ReadingThreeItemsIntoOne) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "three_tcdata.xml");
    BcStTc tc;
    tc.Init(path, kTitle, kGuidA);
    // Two people are put in where the file gives one, so the read has to shorten the people of an
    // existing item as well as lengthen the item list.
    tc.Add(Item(L"old", L"old", 1, L"old", {Person(L"c", L"n", L"p"), Person(L"c2", L"n2", L"p2")}));
    ASSERT_EQ(tc.GetDataFromFile(), 1);
    ASSERT_EQ(tc.GetSize(), 3);
    ExpectSameItem(tc[0], Item(L"设计", L"张三", 1, L"A-7", {Person(L"007", L"张三", L"结构")}));
    // Positions 1 and 2 are new, so there is no earlier author or person to survive, unlike when
    // reading into a longer list.
    ExpectSameItem(tc[1], Item(L"页次", L"3/12", 0));
    ExpectSameItem(tc[2], Item(L"审核", L"", 1));
    EXPECT_EQ(tc.GetPageNumber(), L"3/12");
}

TEST(Tc, ElementsWithoutAttributesReadAsEmptyItems) {
    TempDir dir;
    std::wstring path = MakeDataFile(dir, "<TKTCS><TKTC fil_guid=\"" + ToUtf8(kGuidA) +
                                              "\"><TCInfo><TcData/><TcData IsPersonInfo=\"1\"><PersonInfo>"
                                              "<Person/></PersonInfo></TcData></TCInfo></TKTC></TKTCS>");
    BcStTc tc;
    tc.Init(path, kTitle, kGuidA);
    ASSERT_EQ(tc.GetDataFromFile(), 1);
    ASSERT_EQ(tc.GetSize(), 2);
    // A missing attribute reads as an empty string, and a missing IsPersonInfo as 0. The element
    // itself still counts: a bare TcData makes an item and a bare Person makes a person.
    ExpectSameItem(tc[0], Item(L"", L""));
    ExpectSameItem(tc[1], Item(L"", L"", 1, L"", {Person(L"", L"", L"")}));
}

// Where the stamp is looked for; a miss leaves the list as it was.
TEST(Tc, WhereTheStampIsFound) {
    const std::string g = ToUtf8(kGuidA);
    // size is the length of the list after the read, which starts at 2. A result of 0 therefore
    // goes with 2, while an empty TCInfo gives 1 and size 0. In the last case the first TCInfo
    // holds one TcData and the second three, so a size of 1 rules out both taking the second and
    // joining them.
    struct {
        const char* name;
        std::string sgt;
        int result;
        int size;
    } cases[] = {
        {"no TKTCS", "<folio/>", 0, 2},
        {"no TKTC of this drawing", "<TKTCS><TKTC fil_guid=\"{other}\"><TCInfo/></TKTC></TKTCS>", 0, 2},
        {"no TCInfo", "<TKTCS><TKTC fil_guid=\"" + g + "\"><TKInfo/></TKTC></TKTCS>", 0, 2},
        {"TcData not under TCInfo", "<TKTCS><TKTC fil_guid=\"" + g + "\"><TcData/><TCInfo/></TKTC></TKTCS>", 1, 0},
        {"first TCInfo counts", "<TKTCS><TKTC fil_guid=\"" + g + "\"><TCInfo><TcData/></TCInfo><TCInfo><TcData/>"
                                "<TcData/><TcData/></TCInfo></TKTC></TKTCS>",
         1, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = MakeDataFile(dir, c.sgt);
        BcStTc tc = ThreeItems(path);
        tc.RemoveAt(2);
        EXPECT_EQ(tc.GetDataFromFile(), c.result);
        EXPECT_EQ(tc.GetSize(), c.size);
    }
}

TEST(Tc, FirstOfTwoDrawingsWithOneGuidIsUsed) {
    TempDir dir;
    std::wstring path = CopyFixture(dir, "duplicate_tktc.xml");
    // The second drawing's text is taken before the write, so that the last check can show it is
    // unchanged character for character.
    const std::string second = TktcText(ReadFile(dir.path("data.xml")), "name=\"second\"");
    BcStTc tc = ThreeItems(path);
    // The first has no TCInfo; the second's is not taken instead.
    EXPECT_EQ(tc.GetDataFromFile(), 0);
    EXPECT_EQ(tc.GetSize(), 3);
    // The write goes to the same first drawing and creates the TCInfo it lacked.
    ASSERT_EQ(tc.WriteDataToFile(), 1);
    Loaded file(path);
    EXPECT_EQ(Count(file.Tktc(kGuidA), L"TCInfo/TcData"), 3);
    EXPECT_EQ(TktcText(ReadFile(dir.path("data.xml")), "name=\"second\""), second);
}

TEST(Tc, GetPageNumberTakesTheFirstPageItem) {
    // The name must match in full, so 页 alone is passed over. The first match decides even when
    // its value is empty, which means an empty result can stand for no page item or for a blank
    // one.
    struct {
        const char* name;
        std::vector<BcStTcValue> items;
        const wchar_t* page;
    } cases[] = {
        {"no items", {}, L""},
        {"no page item", {Item(L"设计", L"张三"), Item(L"页", L"3")}, L""},
        {"one page item", {Item(L"设计", L"张三"), Item(L"页次", L"2/9")}, L"2/9"},
        {"two page items", {Item(L"页次", L"first"), Item(L"页次", L"second")}, L"first"},
        {"empty page value first", {Item(L"页次", L""), Item(L"页次", L"second")}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BcStTc tc;
        for (const BcStTcValue& v : c.items) tc.Add(v);
        EXPECT_EQ(tc.GetPageNumber(), c.page);
        EXPECT_EQ(tc.GetSize(), static_cast<int>(c.items.size()));
    }
}

TEST(Tc, CopyingLeavesOwnerEmpty) {
    BcStTc tc = ThreeItems(L"/data/set.xml");
    auto* entry = reinterpret_cast<BcStFtInfo*>(&tc);  // any address: the stamp never follows it
    tc.owner = entry;

    BcStTc copy(tc);
    EXPECT_EQ(copy.owner, nullptr);
    EXPECT_EQ(copy.fileGuid, kGuidA);
    EXPECT_EQ(copy.dataFilePath, L"/data/set.xml");
    EXPECT_EQ(copy.drawingTitle, kTitle);
    ASSERT_EQ(copy.GetSize(), 3);
    for (int i = 0; i < 3; ++i) ExpectSameItem(copy[i], tc[i]);
    // People are copied, not shared.
    copy[1].persons[0].name = L"改";
    EXPECT_EQ(tc[1].persons[0].name, L"张三");

    // The target starts with an owner and five items, so the checks show that assignment clears
    // the owner and drops the surplus items, leaving three.
    BcStTc assigned;
    assigned.owner = entry;
    for (int i = 0; i < 5; ++i) assigned.Add(Item(L"x", L"y"));
    assigned = tc;
    EXPECT_EQ(assigned.owner, nullptr);
    EXPECT_EQ(assigned.fileGuid, kGuidA);
    ASSERT_EQ(assigned.GetSize(), 3);
    for (int i = 0; i < 3; ++i) ExpectSameItem(assigned[i], tc[i]);

    // Assigning a list to itself must change nothing. Unlike a copy from another list, it keeps
    // the owner, and the items must not be cleared before they are copied.
    BcStTc& self = tc;
    tc = self;
    EXPECT_EQ(tc.owner, entry);
    EXPECT_EQ(tc.GetSize(), 3);
}

TEST(Tc, PersonSAndTcValueCopyByValue) {
    BcStPersonS people;
    people.Add(Person(L"1", L"甲", L"结构"));
    BcStPersonS copy(people);
    copy[0].name = L"乙";
    EXPECT_EQ(people[0].name, L"甲");
    BcStPersonS& self = people;
    people = self;
    ASSERT_EQ(people.GetSize(), 1);
    EXPECT_EQ(people[0].name, L"甲");

    BcStTcValue v = Item(L"设计", L"张三", 1, L"A", {Person(L"1", L"甲", L"")});
    BcStTcValue w;
    w = v;
    ExpectSameItem(w, v);
    // Emptying the copy's people must not reach the original, which still has its one person.
    w.persons.RemoveAll();
    EXPECT_EQ(v.persons.GetSize(), 1);
    // With one person the valid position is 0, so 1 is the first position past the end and is
    // refused by an exception, not ignored.
    EXPECT_THROW(people.RemoveAt(1), std::invalid_argument);
}

TEST(Tc, TextXmlCannotCarryIsRefusedAndTheFileKept) {
    // XML 1.0 does not allow these characters, not even as character references. The cases put one
    // in each kind of text: item name, value, person and author number. The last two need flag 1,
    // since with flag 0 neither people nor author number would be written.
    struct {
        const char* name;
        BcStTcValue item;
    } cases[] = {
        {"control character in a value", Item(L"设计", std::wstring(L"张") + L'\x02')},
        {"U+FFFF in an item name", Item(L"设\xFFFF", L"x")},
        {"vertical tab in a person's name", Item(L"设计", L"x", 1, L"A", {Person(L"1", L"张\x0B", L"")})},
        {"lone surrogate in the author number", Item(L"设计", L"x", 1, std::wstring(1, static_cast<wchar_t>(0xDC00)))},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = CopyFixture(dir, "other_drawings.xml");
        const std::string before = ReadFile(dir.path("data.xml"));
        BcStTc tc;
        tc.Init(path, kTitle, kGuidA);
        // A valid item comes first, so the failure arises with good data already in the list, and
        // the file must still be byte for byte what it was.
        tc.Add(Item(L"页次", L"1/1"));
        tc.Add(c.item);
        ExpectRaises(BcStXmlError::kInvalidArgument, [&] { tc.WriteDataToFile(); });
        EXPECT_EQ(ReadFile(dir.path("data.xml")), before);
    }
}

}  // namespace
}  // namespace kestrix::test
