// The message box a host gets when it installs none.
#include <kestrix/base.h>

#include <gtest/gtest.h>

#include <string>

TEST(DefaultMessageBox, WritesOneUtf8LineToStandardError) {
#if defined(_WIN32)
    GTEST_SKIP() << "on Windows the default is a real MessageBoxW wherever a user could see it, "
                    "which would wait for a click";
#else
    // The previous handler is put back below, so that other tests keep theirs.
    BcStMessageBoxHandler previous = BcStSetMessageBox(nullptr);
    testing::internal::CaptureStderr();
    // Each break character becomes one blank: the \r\n after 3 gives two, the \n after zwei gives
    // one, so the message stays on one line.
    BcStMessageBox(L"个数：3\r\nzwei\nZeilen");
    BcStMessageBox(std::wstring(1, static_cast<wchar_t>(0xD800)));
    const std::string written = testing::internal::GetCapturedStderr();
    BcStSetMessageBox(previous);
    EXPECT_EQ(written, "\xE4\xB8\xAA\xE6\x95\xB0\xEF\xBC\x9A" "3  zwei Zeilen\n(text that is not valid Unicode)\n");
#endif
}
