// The replaceable message box. Hosts with a user interface install their own; the
// default is the system's (module/default_message_box*.cpp).
#include "module/module.h"

#include <kestrix/base.h>

#include <cstdio>
#include <utility>

namespace kestrix::detail {

void WriteMessageLine(const std::wstring& text) {
    std::string line;
    try {
        line = kestrix::ToUtf8(text);
    } catch (const BcStXmlError&) {
        line = "(text that is not valid Unicode)";
    }
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace kestrix::detail

namespace {

void DefaultMessageBox(const std::wstring& text) { kestrix::detail::ShowDefaultMessageBox(text); }

BcStMessageBoxHandler& Handler() {
    static BcStMessageBoxHandler handler = DefaultMessageBox;
    return handler;
}

}  // namespace

BcStMessageBoxHandler BcStSetMessageBox(BcStMessageBoxHandler fn) {
    if (!fn) fn = DefaultMessageBox;
    return std::exchange(Handler(), std::move(fn));
}

void BcStMessageBox(const std::wstring& text) {
    BcStMessageBoxHandler handler = Handler();
    handler(text);
}
