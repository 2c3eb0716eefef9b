// BcStEqpMSelItem, BcStPersonSelItem, BcStPrjCodeSelItem, BcStDocTypeSelItem,
// BcStPBSSelItem, BcStSpecSelItem, BcStDeptSelItem: the selection item records, plain
// member-by-member copies of their texts.
#include <kestrix/selection.h>

BcStEqpMSelItem::BcStEqpMSelItem() = default;

// Default-constructs the texts first and then assigns, so that the list of members to copy exists
// in one place only, operator=.
BcStEqpMSelItem::BcStEqpMSelItem(const BcStEqpMSelItem& other) : BcStEqpMSelItem() {
    *this = other;
}

BcStEqpMSelItem::~BcStEqpMSelItem() = default;

// Both copy construction and assignment end up here. A member added to the record must be added to
// this list too, or copies will silently keep its default value.
BcStEqpMSelItem& BcStEqpMSelItem::operator=(const BcStEqpMSelItem& other) {
    // Self-assignment has nothing to copy, so it returns before touching the members.
    if (this == &other) return *this;
    pbsGuid = other.pbsGuid;
    itemGuid = other.itemGuid;
    code = other.code;
    name = other.name;
    // The count is a text like the other members, copied as written and not converted to a number.
    count = other.count;
    return *this;
}

// This record and those below use the compiler's memberwise copy, so a new member is copied
// without any change here, unlike in BcStEqpMSelItem.
BcStPersonSelItem::BcStPersonSelItem() = default;
BcStPersonSelItem::BcStPersonSelItem(const BcStPersonSelItem& other) = default;
BcStPersonSelItem::~BcStPersonSelItem() = default;
BcStPersonSelItem& BcStPersonSelItem::operator=(const BcStPersonSelItem& other) = default;

BcStPrjCodeSelItem::BcStPrjCodeSelItem() = default;
BcStPrjCodeSelItem::BcStPrjCodeSelItem(const BcStPrjCodeSelItem& other) = default;
BcStPrjCodeSelItem::~BcStPrjCodeSelItem() = default;
BcStPrjCodeSelItem& BcStPrjCodeSelItem::operator=(const BcStPrjCodeSelItem& other) = default;

BcStDocTypeSelItem::BcStDocTypeSelItem() = default;
BcStDocTypeSelItem::BcStDocTypeSelItem(const BcStDocTypeSelItem& other) = default;
BcStDocTypeSelItem::~BcStDocTypeSelItem() = default;
BcStDocTypeSelItem& BcStDocTypeSelItem::operator=(const BcStDocTypeSelItem& other) = default;

BcStPBSSelItem::BcStPBSSelItem() = default;
BcStPBSSelItem::BcStPBSSelItem(const BcStPBSSelItem& other) = default;
BcStPBSSelItem::~BcStPBSSelItem() = default;
BcStPBSSelItem& BcStPBSSelItem::operator=(const BcStPBSSelItem& other) = default;

BcStSpecSelItem::BcStSpecSelItem() = default;
BcStSpecSelItem::BcStSpecSelItem(const BcStSpecSelItem& other) = default;
BcStSpecSelItem::~BcStSpecSelItem() = default;
BcStSpecSelItem& BcStSpecSelItem::operator=(const BcStSpecSelItem& other) = default;

BcStDeptSelItem::BcStDeptSelItem() = default;
BcStDeptSelItem::BcStDeptSelItem(const BcStDeptSelItem& other) = default;
BcStDeptSelItem::~BcStDeptSelItem() = default;
BcStDeptSelItem& BcStDeptSelItem::operator=(const BcStDeptSelItem& other) = default;
