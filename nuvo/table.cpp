/*
 * Keeps string rows in order in one vector. Each add stores a copy of the caller's row and returns
 * the new row count, and rows are read back by zero-based index.
 */
#include <bcnuvo/bcnuvo.h>

#include <stdexcept>

BcNuvoC3::BcNuvoC3() = default;
BcNuvoC3::~BcNuvoC3() = default;

void BcNuvoC3::SCA() { rows_.clear(); }

int BcNuvoC3::JZR(BcStStringArray& row) {
    rows_.push_back(row);
    return static_cast<int>(rows_.size());
}

// A position outside the current rows appends instead of failing: with 3 rows, 1 inserts before
// the second, while -1 and 3 both append.
int BcNuvoC3::CZR(BcStStringArray& row, int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= rows_.size())
        rows_.push_back(row);
    else
        rows_.insert(rows_.begin() + position, row);
    return static_cast<int>(rows_.size());
}

int BcNuvoC3::QTLCD() { return static_cast<int>(rows_.size()); }

int BcNuvoC3::GetRowCount() const { return static_cast<int>(rows_.size()); }

// The reference points into rows_, so adding or clearing rows can invalidate it.
const BcStStringArray& BcNuvoC3::GetRow(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size())
        throw std::out_of_range("BcNuvoC3::GetRow: no such row");
    return rows_[static_cast<std::size_t>(index)];
}
