// The PBS and material-item records under a node the caller holds, in both spellings of
// their property list.
#include "lists/helpers.h"

#include <kestrix/lists.h>

#include <gtest/gtest.h>

using namespace kestrix::test;

namespace {

BcStPbsInfo SamplePbs() {
    BcStPbsInfo p;
    // The written record has four keys and none for this path, so a record read back into a new
    // object leaves it empty.
    p.dataFilePath = L"not stored";
    p.inSideId = L"in";
    p.pbsTopWlId = L"top";
    // An empty text is still written, as a key with an empty value, so reading it back must clear
    // what the field held before.
    p.structType = L"";
    p.structName = L"名 字";
    return p;
}

// Eight different digits, so two fields or keys that were swapped would show in the comparisons.
BcStWlInfo SampleWl() {
    BcStWlInfo w;
    w.wlId = L"1";
    w.wlName = L"2";
    w.wlDesc = L"3";
    w.factory = L"4";
    w.userWlStyle = L"5";
    w.wlStyleId = L"6";
    w.wlType = L"7";
    w.parentWlStyleId = L"8";
    return w;
}

// Leaves out dataFilePath, which is not stored in the file; the tests that care check it
// separately.
std::vector<std::wstring> PbsFields(const BcStPbsInfo& p) { return {p.inSideId, p.pbsTopWlId, p.structType, p.structName}; }

std::vector<std::wstring> WlFields(const BcStWlInfo& w) {
    return {w.wlId, w.wlName, w.wlDesc, w.factory, w.userWlStyle, w.wlStyleId, w.wlType, w.parentWlStyleId};
}

// The (key, value) pairs of the one property list under parent's record elements.
std::vector<Attrs> Written(const BcStDomXmlNode& parent, const std::wstring& record) {
    std::vector<Attrs> out;
    for (const BcStDomXmlNode& element : Children(parent, record)) {
        // These checks are EXPECT and not ASSERT because the function returns a value. They pin
        // the layout: a bare record element with a single properties child that holds all the
        // data.
        EXPECT_EQ(element.GetAttributeCount(), 0);
        EXPECT_EQ(Children(element, L"properties").size(), 1u);
        Attrs pairs;
        for (const BcStDomXmlNode& p : Children(element, L"properties/property")) {
            EXPECT_EQ(p.GetAttributeCount(), 2);
            // Pairs are kept in document order, so comparing them also checks the order in which
            // the keys were written.
            pairs.emplace_back(p.GetAttribute(L"key"), p.GetAttribute(L"value"));
        }
        out.push_back(pairs);
    }
    return out;
}

TEST(ItemRecords, WritingAppendsOneRecordPerCallWithEveryKeyInOrder) {
    MemoryDoc m;
    const BcStPbsInfo pbs = SamplePbs();
    const BcStWlInfo wl = SampleWl();
    ASSERT_EQ(pbs.WriteDataToFile(m.doc, m.root), 1);
    ASSERT_EQ(wl.WriteDataToFile(m.doc, m.root), 1);
    // A second write of the same record must append a new element and not update the first, even
    // with a WlInfo between them.
    ASSERT_EQ(pbs.WriteDataToFile(m.doc, m.root), 1);

    const Attrs pbsPairs{{L"InSideID", L"in"}, {L"PBSTopWlID", L"top"}, {L"StructType", L""}, {L"StructName", L"名 字"}};
    EXPECT_EQ(Written(m.root, L"PBSInfo"), (std::vector<Attrs>{pbsPairs, pbsPairs}));
    const Attrs wlPairs{{L"WlID", L"1"},        {L"WlName", L"2"},    {L"WlDesc", L"3"}, {L"Factory", L"4"},
                        {L"UserWlStyle", L"5"}, {L"WlStyleID", L"6"}, {L"WlType", L"7"}, {L"ParentWlStyleID", L"8"}};
    EXPECT_EQ(Written(m.root, L"WlInfo"), std::vector<Attrs>{wlPairs});
}

// What WriteDataToFile writes, GetDataFromFile reads.
TEST(ItemRecords, ARecordWrittenReadsBack) {
    MemoryDoc m;
    ASSERT_EQ(SamplePbs().WriteDataToFile(m.doc, m.root), 1);
    ASSERT_EQ(SampleWl().WriteDataToFile(m.doc, m.root), 1);
    BcStPbsInfo pbs;
    // Preset so that the empty StructType in the file has to overwrite something; a read that
    // skipped empty values would leave this text.
    pbs.structType = L"overwritten with the empty text";
    BcStWlInfo wl;
    ASSERT_EQ(pbs.GetDataFromFile(m.doc, m.root), 1);
    ASSERT_EQ(wl.GetDataFromFile(m.doc, m.root), 1);
    EXPECT_EQ(PbsFields(pbs), PbsFields(SamplePbs()));
    EXPECT_EQ(pbs.dataFilePath, L"");
    EXPECT_EQ(WlFields(wl), WlFields(SampleWl()));
}

class ItemRecordsFixture : public ::testing::Test {
protected:
    // If the load fails here, the test body does not run, so the tests can take the document as
    // loaded.
    void SetUp() override { ASSERT_EQ(doc.Load(WDataPath("lists/records.xml")), 1); }
    BcStDomXmlNode Parent(const std::wstring& name) { return BcStDomXmlNode(doc.SelectSingleNode(L"Records/" + name), 1); }
    BcStDomXmlDocument doc;
};

TEST_F(ItemRecordsFixture, PbsRecordsInEitherSpelling) {
    // Marks each field before the read. One that still holds it afterwards was not set, which is
    // how keys absent from the record are told from keys with a value.
    const std::wstring p = L"prev";
    struct Case {
        const wchar_t* parent;
        // Tells whether a property list was found, not whether a field changed: Empty gives 1 with
        // all four fields untouched, NoList gives 0.
        int result;
        std::vector<std::wstring> fields;  // inSideId, pbsTopWlId, structType, structName
    } cases[] = {
        {L"Capital", 1, {L"in-1", L"top-1", p, L"later name"}},
        {L"Lower", 1, {p, p, L"type-2", p}},
        {L"Both", 1, {p, p, L"capital", p}},
        {L"Empty", 1, {p, p, p, p}},
        {L"NoList", 0, {p, p, p, p}},
        {L"", 0, {p, p, p, p}},  // the root holds no record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.parent));
        BcStPbsInfo pbs;
        pbs.inSideId = pbs.pbsTopWlId = pbs.structType = pbs.structName = p;
        // The empty name stands for the document element itself. The records sit deeper, under its
        // children, so the expected 0 shows that the read does not search further down.
        BcStDomXmlNode parent = *c.parent ? Parent(c.parent) : BcStDomXmlNode(doc.GetDocumentElement(), 1);
        // Checked first because an invalid node also makes the read return 0, and that would hide
        // a wrong node name.
        ASSERT_EQ(parent.IsValid(), 1);
        EXPECT_EQ(pbs.GetDataFromFile(doc, parent), c.result);
        EXPECT_EQ(PbsFields(pbs), c.fields);
    }
}

TEST_F(ItemRecordsFixture, MaterialRecordsInEitherSpelling) {
    const std::wstring p = L"prev";
    struct Case {
        const wchar_t* parent;
        int result;
        // Eight values in the order of WlFields. In the Capital case just the first and the last
        // are read; the six between keep their mark.
        std::vector<std::wstring> fields;  // wlId .. parentWlStyleId
    } cases[] = {
        {L"Capital", 1, {L"w-1", p, p, p, p, p, p, L"parent-1"}},
        {L"Lower", 1, {p, p, p, L"factory-2", p, p, p, p}},
        {L"Both", 1, {p, p, p, p, p, p, L"capital", p}},
        {L"Empty", 1, {p, p, p, p, p, p, p, p}},
        {L"NoList", 0, {p, p, p, p, p, p, p, p}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.parent));
        BcStWlInfo wl;
        wl.wlId = wl.wlName = wl.wlDesc = wl.factory = wl.userWlStyle = wl.wlStyleId = wl.wlType = wl.parentWlStyleId = p;
        BcStDomXmlNode parent = Parent(c.parent);
        EXPECT_EQ(wl.GetDataFromFile(doc, parent), c.result);
        EXPECT_EQ(WlFields(wl), c.fields);
    }
}

TEST(ItemRecords, InvalidDocumentOrNodeChangesNothing) {
    MemoryDoc m;
    // One record of each kind is there beforehand, so a read that wrongly went ahead would find
    // data and a wrong write would raise the counts below.
    ASSERT_EQ(SampleWl().WriteDataToFile(m.doc, m.root), 1);
    ASSERT_EQ(SamplePbs().WriteDataToFile(m.doc, m.root), 1);
    BadTargets bad(m);
    for (const BadTargets::Target& c : bad.targets) {
        SCOPED_TRACE(c.name);
        BcStPbsInfo pbs;
        BcStWlInfo wl;
        EXPECT_EQ(pbs.WriteDataToFile(*c.doc, *c.node), 0);
        EXPECT_EQ(wl.WriteDataToFile(*c.doc, *c.node), 0);
        EXPECT_EQ(pbs.GetDataFromFile(*c.doc, *c.node), 0);
        EXPECT_EQ(wl.GetDataFromFile(*c.doc, *c.node), 0);
        // A refused read must leave the new object equal to a default one.
        EXPECT_EQ(PbsFields(pbs), PbsFields(BcStPbsInfo()));
        EXPECT_EQ(WlFields(wl), WlFields(BcStWlInfo()));
        EXPECT_EQ(Children(m.root, L"PBSInfo").size(), 1u);
        EXPECT_EQ(Children(m.root, L"WlInfo").size(), 1u);
    }
}

TEST(ItemRecords, CopiesCarryEveryField) {
    BcStPbsInfo pbs = SamplePbs();
    // Sets the one field that PbsFields does not list, so the copies are checked for it on its
    // own.
    pbs.Init(L"set by Init");
    BcStPbsInfo pbsCopy(pbs);
    BcStPbsInfo pbsAssigned;
    pbsAssigned = pbs;
    for (const BcStPbsInfo* c : {&pbsCopy, &pbsAssigned}) {
        EXPECT_EQ(PbsFields(*c), PbsFields(pbs));
        EXPECT_EQ(c->dataFilePath, L"set by Init");
    }
    BcStWlInfo wl = SampleWl();
    BcStWlInfo wlAssigned;
    wlAssigned = wl;
    EXPECT_EQ(WlFields(BcStWlInfo(wl)), WlFields(wl));
    EXPECT_EQ(WlFields(wlAssigned), WlFields(wl));
}

}  // namespace
