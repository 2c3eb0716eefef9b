// The sibling classes carry no data: their assignments copy nothing.
#include <bcnuvo/bcnuvo.h>

BcNuvoC1& BcNuvoC1::operator=(const BcNuvoC1&) { return *this; }
BcNuvoC2& BcNuvoC2::operator=(const BcNuvoC2&) { return *this; }
BcNuvoC4& BcNuvoC4::operator=(const BcNuvoC4&) { return *this; }
