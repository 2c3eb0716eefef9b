// Placeholder translation: the lists work replaces this with the reversible encoding.
#include <bcnuvo/bcnuvo.h>

#include <utility>

namespace {
BcNuvoTranslation& Installed() {
    static BcNuvoTranslation fn;
    return fn;
}
}  // namespace

std::wstring BcNuvoC4::DefaultTranslation(const std::wstring&, const std::wstring& name) { return name; }

std::wstring BcNuvoC4::DRK(std::wstring a, std::wstring b, std::wstring c, std::wstring d) {
    if (Installed()) return Installed()(a, b, c, d);
    return DefaultTranslation(a, b);
}

BcNuvoTranslation BcNuvoC4::SetTranslation(BcNuvoTranslation fn) {
    return std::exchange(Installed(), std::move(fn));
}
